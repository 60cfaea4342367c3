// The iterations end by their progress on whole networks (tests/data, made by
// tests/tools/mesh_network.py as its README says): one that settles only after more sweeps
// than a count of 50,000 allowed, one whose balancing comes back to flows it had before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/host/dos_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"
#include "tests/calc/fakes.h"
#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

struct Figures {
  InitialFlowStats flows;
  RefinementStats refinement;
  std::string fault;  // empty when the calculation settled
};

Figures calculate(const std::string& name) {
  const std::string text = decodeDosText(
      testing::readBytes(std::filesystem::path(GASNET_SOURCE_DIR) / "tests/data" / name));
  static NetworkModel model;
  testing::MemorySwapHost host;
  SwapStore store(host);
  testing::ScriptedConsole console;
  Figures figures;
  try {
    readNetworkText(model, store, text);
    analyseGraph(model, store);
    if (formLoops(model, store) != 0) {
      distributeInitialFlows(model, store, &figures.flows);
      chooseInitialPipes(model, store);
    }
    refineDiameters(model, store, console, &figures.refinement);
  } catch (const FatalError& fault) {
    figures.fault = fault.message();
  }
  return figures;
}

TEST(TerminationTest, ANetworkThatNeedsMoreThanFiftyThousandSweepsSettles) {
  // A 6 x 6 grid with chords and diagonals fed by 16 supply points with flow limits of
  // 3 m3/h: the initial flow distribution settles after about 51,700 sweeps.
  const Figures figures = calculate("settles_slowly.dat");
  EXPECT_EQ(figures.fault, "");
  EXPECT_GT(figures.flows.sweeps, 50000);
}

TEST(TerminationTest, BalancingFlowsThatComeBackAreRefusedAtOnce) {
  // A 10 x 10 grid with chords, sections of kilometres and loads of 10^10 m3/h: flows so
  // large that the corrections, above the tolerance, no longer change them as a float
  // holds them, so the sweeps come back to the same flows. A count of 100,000 sweeps
  // refused it after all of them; the cycle is found within about 4,100.
  const Figures figures = calculate("balancing_cycles.dat");
  EXPECT_EQ(figures.fault, msg::kBalancingDiverges);
  EXPECT_LT(figures.refinement.balancing.sweeps, 10000);
}

}  // namespace
}  // namespace netcalc
