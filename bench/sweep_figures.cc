// The figures of the iterations for whole data files: how many sweeps the initial flow
// distribution, the least-metal sweeps and the balancings take, how many refinement passes,
// the seconds of each phase, and how the calculation ended (settled, or the fault's
// message). The termination bounds in the README are measured with it.
//   sweep_figures FILE.dat ...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/memory_host.h"
#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/host/dos_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/swap_store.h"
#include "calc/model/sweep_guard.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"

namespace {

using namespace netcalc;
using Clock = std::chrono::steady_clock;

// Progress lines of long iterations go to the standard error stream, one a line.
class ErrorStreamWatch : public SweepWatch {
 public:
  double seconds() override {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  }
  void show(std::string_view utf8) override {
    if (utf8.size() > 1 && utf8[1] != ' ')
      std::fprintf(stderr, "%.*s\n", static_cast<int>(utf8.size() - 1), utf8.data() + 1);
  }
};

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void figures(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static NetworkModel model;
  model = NetworkModel{};
  bench::MemorySwapHost host;
  SwapStore store(host);
  bench::CountingConsole console;
  InitialFlowStats flows;
  InitialPipeStats pipes;
  RefinementStats refinement;
  double flowSeconds = 0, refineSeconds = 0;
  std::string outcome = "settled";
  try {
    readNetworkText(model, store, decodeDosText(bytes));
    analyseGraph(model, store);
    if (formLoops(model, store) != 0) {
      const auto start = Clock::now();
      try {
        distributeInitialFlows(model, store, &flows);
      } catch (...) {
        flowSeconds = since(start);
        throw;
      }
      flowSeconds = since(start);
      chooseInitialPipes(model, store, &pipes);
    }
    const auto start = Clock::now();
    try {
      refineDiameters(model, store, console, &refinement);
    } catch (...) {
      refineSeconds = since(start);
      throw;
    }
    refineSeconds = since(start);
  } catch (const FatalError& fault) {
    outcome = fault.message();
    while (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
  }
  std::printf(
      "%s: sections %d, loops %d, sources %d; initial flows %d sweeps %.2f s; least-metal %d "
      "sweeps; refinement %d passes, %d balancings, %ld sweeps %.2f s; %s\n",
      path, model.lastSection - 1, model.lastSection - model.nodeCount, model.sourceCount,
      flows.sweeps, flowSeconds, pipes.sweeps, refinement.passes, refinement.balancing.balancings,
      refinement.balancing.sweeps, refineSeconds, outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  ErrorStreamWatch watch;
  setSweepWatch(&watch);
  for (int k = 1; k < argc; ++k) figures(argv[k]);
  return 0;
}
