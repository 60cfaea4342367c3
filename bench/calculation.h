// One calculation in memory for the benchmarks: the model, the swap file, the files and the
// console, and the phases in the run driver's order, each of which can be run alone.
#ifndef BENCH_CALCULATION_H_
#define BENCH_CALCULATION_H_

#include <memory>
#include <sstream>
#include <string>

#include "bench/memory_host.h"
#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/input/reader.h"
#include "calc/network/model_projection.h"
#include "calc/report/report.h"
#include "calc/results/results.h"
#include "calc/solve/balancing.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/loss_law.h"
#include "calc/solve/refinement.h"

namespace netcalc::bench {

enum class Phase { kRead, kAnalyse, kLoops, kFlows, kPipes, kBalance, kRefine, kReport, kEnd };

inline const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::kRead:
      return "read";
    case Phase::kAnalyse:
      return "analyse";
    case Phase::kLoops:
      return "loops";
    case Phase::kFlows:
      return "initialFlows";
    case Phase::kPipes:
      return "initialPipes";
    case Phase::kBalance:
      return "balance";
    case Phase::kRefine:
      return "refine";
    case Phase::kReport:
      return "report";
    case Phase::kEnd:
      break;
  }
  return "";
}

// One calculation's state: the model, the swap file and the host around it.
struct Calc {
  NetworkModel model;
  MemorySwapHost host;
  SwapStore store{host};
  MemoryFileSystem files;
  CountingConsole console;
  NullPrinter printer;
  std::ostringstream errors;
  std::string dataFileName;
  NetworkFile network;  // the data file as read, for the export copy of a design
  bool sizing = false;
  InitialFlowStats flowStats;
  InitialPipeStats pipeStats;
  RefinementStats refinementStats;
  BalanceStats balanceStats;

  // The blocks that balancing alone reads, loaded as refinement would load them.
  PipeReals innerDiameter{};
  SectionInts chosenPipe{};
  SourceInts sourceNode{};
  SourceReals sourcePressure{};
  LoopEntries loopSections{};
  LoopSizes loopSize{};

  SectionReals nodePressure{};

  void balanceAlone() {
    BalanceInputs inputs{innerDiameter, chosenPipe, sourceNode,     sourcePressure,
                         loopSections,  loopSize,   nodePressure[1]};
    balanceFlows(model, inputs, &balanceStats);
  }
  void loadBalanceInputs() {
    PipeReals outer;
    PipeReals wall;
    store.load<kSourceNodeBlock>(sourceNode);
    store.load<kSourcePressureBlock>(sourcePressure);
    store.load<kPipeOuterDiameterBlock>(outer);
    store.load<kPipeWallBlock>(wall);
    store.load<kChosenPipeBlock>(chosenPipe);
    store.load<kLoopSectionsBlock>(loopSections);
    store.load<kLoopSizeBlock>(loopSize);
    store.load<kNodePressureBlock>(nodePressure);
    computeInnerDiameters(outer, wall, model.pipeSizeCount, innerDiameter);
  }

  void runPhase(Phase phase, const std::string& text) {
    switch (phase) {
      case Phase::kRead:
        network = readNetworkFile(text, kModelLimits);
        projectToModel(network, model, store);
        break;
      case Phase::kAnalyse:
        analyseGraph(model, store);
        break;
      case Phase::kLoops:
        sizing = formLoops(model, store) != 0;
        break;
      case Phase::kFlows:
        if (sizing) distributeInitialFlows(model, store, &flowStats);
        break;
      case Phase::kPipes:
        if (sizing) chooseInitialPipes(model, store, &pipeStats);
        break;
      case Phase::kBalance:
        break;  // inside refinement; timed alone by its own benchmark
      case Phase::kRefine:
        refinementStats = RefinementStats{};
        refineDiameters(model, store, console, &refinementStats);
        break;
      case Phase::kReport: {
        ReportTarget target;
        std::string report;
        target.reportFile = std::make_unique<MemoryFileSystem::StringFile>("bench.out", report);
        target.files = &files;
        target.network = &network;
        target.console = &console;
        target.printer = &printer;
        target.errors = &errors;
        writeReport(gatherResults(model, store), store, target, dataFileName);
        break;
      }
      case Phase::kEnd:
        break;
    }
  }
};

}  // namespace netcalc::bench

#endif  // BENCH_CALCULATION_H_
