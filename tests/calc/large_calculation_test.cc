// The design of a large network where the refinement's walk ends at a section that may not
// grow: the sections that raise the lowest pressure are found by the steady state's
// linearisation, or, when none may grow, the design ends below its target.
#include "calc/precise/large_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/solve/design_rules.h"
#include "tests/calc/design_networks.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

// Supply point at node 1 (300 kgf/m2), minimum 200, 150 m3/h taken at node 2. Section 1-2
// (57 x 3, 100 m) is fixed; 1-3 and 3-2 (100 m each) have the flag `aroundFlag`. The
// size-free flows send 256/257 of the load along 1-2, so the walk from node 2 looks first at
// 1-2 (it comes first and carries the most), cannot enlarge it, and skips 3-2 for its
// smaller flow: the walk finds nothing. With every section at 57 x 3 the two ways share the
// load as q1^1.75 = 2 q2^1.75, q1 = 1.486 q2 = 89.7 m3/h, and 1-2 loses about
// 5.79 x 8.97^1.75 = 270 kgf/m2 (5.79 at 10 m3/h), far below the target of 196 at node 2;
// with 1-3 and 3-2 at 108 x 4 (10 cm) the way round carries most of it and loses less than
// 2 x 5.79 x 15^1.75 x (5.1 / 10)^4.75 = 54.
std::string network(int aroundFlag) {
  const std::string flag = std::to_string(aroundFlag);
  return "a\nb\nc\nd\ne\nf\ng\n"
         "3 0 .73 .0000145 1.1 200 1 1 1 4\n"
         "1 2 0 100 1 1\n"
         "1 3 0 100 1 " +
         flag + "\n3 2 0 100 1 " + flag +
         "\n"
         "1 300 1000\n"
         "2 150\n"
         "57 3\n76 3\n89 3\n108 4\n";
}

TEST(LargeCalculationTest, AWalkThatFindsNothingGivesWayToTheSectionsThatRaiseTheLowest) {
  struct Case {
    int aroundFlag;
    bool meets;
  };
  const Case cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    const LargeNetworkFile file = readNetworkFile(network(c.aroundFlag), kLargeLimits);
    testing::ScriptedConsole console;
    const LargeResult result = calculateLarge(file, console);
    const double lowest =
        *std::min_element(result.state.pressure.begin(), result.state.pressure.end());
    const double target = static_cast<float>(0.98 * 200.0f);
    EXPECT_EQ(result.meetsTarget, c.meets) << c.aroundFlag;
    EXPECT_EQ(lowest >= target, c.meets) << c.aroundFlag << " lowest " << lowest;
    EXPECT_EQ(result.network.sectionPipe[0], 1) << "the fixed section keeps its size";
    if (c.meets) {
      EXPECT_GT(result.passes, 0);
      EXPECT_GT(result.network.sectionPipe[1] + result.network.sectionPipe[2], 2);
    }
  }
}

TEST(LargeCalculationTest, PreciseAndLargeDesignsAreOneDesign) {
  const std::string texts[] = {
      network(0), testing::grid(3, 4, false, false, 40), testing::grid(4, 5, true, false, 30),
      testing::grid(5, 5, true, true, 400), testing::grid(6, 7, false, true, 25)};
  for (const std::string& text : texts) {
    const testing::ModelDesign precise = testing::designOfModel(text, true);
    testing::ScriptedConsole console;
    const LargeResult large = calculateLarge(readNetworkFile(text, kLargeLimits), console);
    EXPECT_EQ(precise.size, large.network.sectionPipe) << text;
    ASSERT_EQ(precise.flow.size(), large.state.flow.size());
    for (std::size_t s = 0; s < precise.flow.size(); ++s) {
      EXPECT_EQ(precise.flow[s], static_cast<float>(large.state.flow[s])) << s;
    }
    // Supply point 1's pressure is the model's as read; every other the solve's.
    for (std::size_t n = 0; n < precise.pressure.size(); ++n) {
      EXPECT_EQ(precise.pressure[n], static_cast<float>(large.state.pressure[n])) << n;
    }
  }
}

TEST(LargeCalculationTest, PreciseAndLargeAreOneDesignWhereALimitBinds) {
  // The second supply point's limit of 20 m3/h binds. The size-free flows settle with it,
  // and --precise and --large give one design, which meets its target.
  const std::string text = testing::grid(4, 5, true, false, 30, 20);
  const testing::ModelDesign precise = testing::designOfModel(text, true);
  const LargeNetworkFile file = readNetworkFile(text, kLargeLimits);
  NetworkFault fault;
  PipeNetwork net = buildPipeNetwork(file.records, fault);
  net.sectionPipe = precise.size;
  const SteadyState state = solveSteadyState(net);
  EXPECT_GE(*std::min_element(state.pressure.begin(), state.pressure.end()),
            designTarget(file.minPressure));
  testing::ScriptedConsole console;
  const LargeResult large = calculateLarge(file, console);
  EXPECT_EQ(precise.size, large.network.sectionPipe);
}

// The rules' view of a designed network, for the test's own step backs.
struct DesignedView {
  using Section = int32_t;
  const LargeNetworkFile& file;
  const PipeNetwork& net;
  int16_t base(Section s) const { return baseCode(file.diameterFlag[s]); }
  int32_t chosen(Section s) const { return net.sectionPipe[s]; }
  int32_t given(Section s) const { return file.givenPipe[s]; }
};

TEST(LargeCalculationTest, TrimLeavesNoSectionThatCouldStepBackAndKeepTheTarget) {
  // By an independent count: the design meets its target in a steady state solved from
  // scratch, and each section that the rules let step back, stepped back alone, takes some
  // node below the target, or so near it that the solve cannot tell (the trim tried it, or
  // its first-order drop ruled it out).
  for (const std::string& text :
       {testing::grid(3, 4, false, false, 40), testing::grid(4, 5, true, false, 30),
        testing::grid(5, 5, true, true, 400)}) {
    const LargeNetworkFile file = readNetworkFile(text, kLargeLimits);
    testing::ScriptedConsole console;
    const LargeResult result = calculateLarge(file, console);
    ASSERT_TRUE(result.meetsTarget);
    const double target = designTarget(file.minPressure);
    PipeNetwork net = result.network;
    // The lowest pressure less what the solve resolves (its stop rule's pressure step).
    auto lowest = [&] {
      const SteadyState state = solveSteadyState(net);
      return *std::min_element(state.pressure.begin(), state.pressure.end()) -
             kStopShare * state.stats.largestDrop;
    };
    EXPECT_GE(lowest(), target);
    int tried = 0;
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      if (!mayStepBack(DesignedView{file, net}, s)) continue;
      --net.sectionPipe[s];
      EXPECT_LT(lowest(), target) << "section " << s + 1 << " could step back";
      ++net.sectionPipe[s];
      ++tried;
    }
    EXPECT_GT(tried, 0);
  }
}

TEST(LargeCalculationTest, ABatchedDesignMeetsItsTargetWithinTheRules) {
  // Beyond 5000 sections the passes enlarge and step back batches sized by their
  // first-order effect: the design must still meet its target in a steady state solved from
  // scratch, and no batch may take a section past what the rules allow.
  const LargeNetworkFile file =
      readNetworkFile(testing::grid(51, 51, true, false, 1), kLargeLimits);
  ASSERT_GT(file.givenPipe.size(), 5000u);
  testing::ScriptedConsole console;
  const LargeResult result = calculateLarge(file, console);
  ASSERT_TRUE(result.meetsTarget);
  const SteadyState state = solveSteadyState(result.network);
  EXPECT_GE(*std::min_element(state.pressure.begin(), state.pressure.end()) -
                kStopShare * state.stats.largestDrop,
            designTarget(file.minPressure));
  const DesignedView view{file, result.network};
  for (int32_t s = 0; s < result.network.sectionCount(); ++s) {
    const int16_t base = view.base(s);
    const int32_t size = view.chosen(s);
    if (base == kNewFixed || base == kExistingFixed) {
      EXPECT_EQ(size, view.given(s)) << "section " << s + 1;
    }
    EXPECT_GE(size, lowerBound(view, s)) << "section " << s + 1;
    EXPECT_LT(size, static_cast<int32_t>(result.network.innerDiameter.size()))
        << "section " << s + 1;
  }
  // The trim ran and its time is counted apart from the enlargement's.
  EXPECT_GT(result.seconds.trim, 0);
  EXPECT_GT(result.seconds.enlargement, 0);
}

}  // namespace
}  // namespace netcalc
