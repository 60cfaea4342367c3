// Prints, for one data file, what the independent check (precise_check.py) compares: the
// exact calculation's final sizes, flows and pressures, and the precise steady state of those
// sizes, at full precision, in file order and file numbers. A tool of the tests, not of users.
//
// Usage: precise_solution DATAFILE [--precise]
//   section K START END SIZE EXACT_FLOW PRECISE_FLOW    (K = file position, flows m3/h)
//   node NUMBER EXACT PRECISE                           (held pressures)
//   squared 0|1, total FLOW, iterations N
#include <cstdio>
#include <iostream>
#include <string>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/host/console.h"
#include "calc/host/files_posix.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/network/model_network.h"
#include "calc/network/model_projection.h"
#include "calc/precise/model_design.h"
#include "calc/precise/model_steady_state.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"

namespace {

class SilentConsole : public netcalc::Console {
 public:
  void write(std::string_view) override {}
  bool readLine(std::string&) override { return false; }
  int readKey() override { return 27; }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace netcalc;
  if (argc < 2) {
    std::cerr << "usage: precise_solution DATAFILE [--precise]\n";
    return 2;
  }
  const bool precise = argc > 2 && std::string(argv[2]) == "--precise";
  try {
    SilentConsole console;
    PosixFileSystem files;
    auto swapHost = PosixSwapFileHost::forDrive('C');
    SwapStore store(*swapHost);
    auto model = std::make_unique<NetworkModel>();
    projectToModel(loadNetworkFile(console, files, argv[1], kModelLimits), *model, store);
    const NetworkRecords records = recordsAfterReading(*model, store);
    analyseGraph(*model, store);
    if (formLoops(*model, store) != 0) {
      distributeInitialFlows(*model, store);
      chooseInitialPipes(*model, store);
    }
    if (precise && model->minPressure != 0) {
      designModel(records, *model, store, console);
    } else if (precise) {
      PreciseFlowSolution solution(records, *model, store);
      refineDiameters(*model, store, console, nullptr, &solution);
    } else {
      refineDiameters(*model, store, console);
    }
    LinkedNetwork linked = linkNetwork(records, *model, store);
    SectionInts chosenPipe;
    SectionReals nodePressure;
    store.load<kChosenPipeBlock>(chosenPipe);
    store.load<kNodePressureBlock>(nodePressure);
    PipeNetwork& net = linked.network;
    takeModelSizes(linked.link, *model, chosenPipe, net);
    const std::vector<double> exactFlow = modelFlows(linked.link, *model, net);
    const std::vector<double> exactPressure =
        modelPressures(linked.link, *model, nodePressure, net);
    const SteadyState state = solveSteadyState(net);
    std::printf("squared %d\ntotal %.17g\niterations %d\n", net.squaredPressures ? 1 : 0,
                net.totalFlow, state.stats.iterations);
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      std::printf("section %d %d %d %d %.17g %.17g\n", s + 1, net.nodeNumber[net.sectionStart[s]],
                  net.nodeNumber[net.sectionEnd[s]], net.sectionPipe[s], exactFlow[s],
                  state.flow[s]);
    }
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      std::printf("node %d %.17g %.17g\n", net.nodeNumber[n], exactPressure[n], state.pressure[n]);
    }
    store.close();
    swapHost->removeSwapFile();
  } catch (const FatalError& fault) {
    std::cerr << fault.message();
    return fault.status();
  }
  return 0;
}
