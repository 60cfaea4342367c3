#include "calc/solve/refinement.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "calc/model/messages.h"
#include "tests/calc/fakes.h"
#include "tests/calc/solve_networks.h"

namespace netcalc {
namespace {

using testing::SolveNetwork;

struct Outcome {
  std::string console;
  SectionInts givenPipe{};
  SectionInts chosenPipe{};
  SectionReals nodePressure{};
};

// Saves the network's blocks, refines, and reads back what the phase saved.
Outcome refine(SolveNetwork& net) {
  testing::MemorySwapHost host;
  SwapStore store(host);
  net.save(store);
  testing::ScriptedConsole console;
  refineDiameters(net.model, store, console);
  Outcome outcome;
  outcome.console = console.output;
  store.load<kGivenPipeBlock>(outcome.givenPipe);
  store.load<kChosenPipeBlock>(outcome.chosenPipe);
  store.load<kNodePressureBlock>(outcome.nodePressure);
  return outcome;
}

std::string passLines(int count) {
  std::string lines;
  for (int pass = 1; pass <= count; ++pass) lines += formatText(msg::kRefinementPass, pass);
  return lines;
}

TEST(RefinementTest, EnlargesTheSingleSectionUntilTheTargetIsMet) {
  // One section 1 -> 2 of 1000 m at 10 m3/h from 300 kgf/m2. Its loss by size
  // (tests/tools/solve_reference.py; 10 x the 5.79 of the worked example for size 1):
  // 57.92 (57 x 3), 12.68 (76 x 3), 5.62 (89 x 3), so node 2 is at 242.08, 287.32, 294.38.
  struct Case {
    float minPressure;
    int16_t flag;
    int passes;
    int16_t finalSize;
    double finalPressure;
  };
  const Case cases[] = {
      {200.0f, kNewSection, 0, 1, 242.08},  // target 196 met at once: no pass line
      {280.0f, kNewSection, 1, 2, 287.32},  // target 274.4 met after one enlargement
      {280.0f, kExisting, 1, 2, 287.32},    // existing at its size: weight 0.43, still > 0
      {295.0f, kNewSection, 2, 3, 294.38},  // target 289.1 needs two
      {305.0f, kNewSection, 3, 3, 294.38},  // the largest size is reached: the third pass ends
      {280.0f, kNewFixed, 1, 1, 242.08},    // fixed: the pass finds nothing to enlarge
      {280.0f, kExistingFixed, 1, 1, 242.08}, {280.0f, kProspectiveFixed, 1, 1, 242.08},
      {0.0f, kNewSection, 0, 1, 242.08},  // a check: nothing is enlarged
  };
  for (const Case& c : cases) {
    SolveNetwork net(300.0f);
    net.addSection(1, 2, 1000, 10.0f, 1, c.flag);
    net.model.minPressure = c.minPressure;
    net.setLoadScale(10.0f);
    const Outcome outcome = refine(net);
    EXPECT_EQ(outcome.console,
              std::string(msg::kBalancing) + passLines(c.passes) + msg::kRefinementDone)
        << c.minPressure << " flag " << c.flag;
    EXPECT_EQ(outcome.chosenPipe[2], c.finalSize) << c.minPressure << " flag " << c.flag;
    EXPECT_EQ(outcome.givenPipe[2], 1);
    EXPECT_EQ(outcome.nodePressure[1], 300.0f);
    EXPECT_NEAR(outcome.nodePressure[2], c.finalPressure, 0.005) << c.minPressure;
    EXPECT_EQ(net.model.sectionFlow[2], 10.0f);
  }
}

TEST(RefinementTest, CheckWithLowPressuresEnlargesNothing) {
  // Minimum pressure 0: one balancing and the pressures, even where they are negative.
  SolveNetwork net(30.0f);
  net.addSection(1, 2, 1000, 10.0f, 1);
  net.addSection(2, 3, 1000, 5.0f, 1);
  net.setLoadScale(10.0f);
  const Outcome outcome = refine(net);
  EXPECT_EQ(outcome.console, std::string(msg::kBalancing) + msg::kRefinementDone);
  EXPECT_EQ(outcome.chosenPipe[2], 1);
  EXPECT_EQ(outcome.chosenPipe[3], 1);
  EXPECT_NEAR(outcome.nodePressure[2], 30.0 - 57.92, 0.005);
  EXPECT_LT(outcome.nodePressure[3], outcome.nodePressure[2]);
}

// Lowest node 3 in a triangle: tree sections 2 (1 -> 2) and 3 (1 -> 3), chord 4 (2 -> 3),
// 100 m each; pressures 300, 290 and 250 at nodes 1, 2 and 3 as the walk sees them.
struct WalkCase {
  const char* what;
  float flow3;
  float flow4;
  int16_t flag3;
  int16_t chosen3;  // given size of section 3 is 1
  int16_t length2;
  float gradient;
  int16_t section;
};

TEST(RefinementTest, UpstreamWalkFiltersByFlowAndKeepsTheBestGradient) {
  const WalkCase cases[] = {
      // Section 3 (flow 50, fixed) is looked at first; the chord's 40 is below 50.
      {"flow filter", 50.0f, 40.0f, kNewFixed, 1, 100, 0.0f, 0},
      // The chord passes the filter: (290 - 250) / 100 at node 3, then (300 - 290) / 100.
      {"chord first", 40.0f, 50.0f, kNewFixed, 1, 100, 0.4f, 4},
      // A steeper section further up wins: (300 - 290) / 10.
      {"best further up", 40.0f, 50.0f, kNewFixed, 1, 10, 1.0f, 2},
      // Existing at its size: (300 - 250) x 0.43 / 100; one size above it, weight 1.
      {"existing", 50.0f, 40.0f, kExisting, 1, 100, 0.215f, 3},
      {"existing enlarged", 50.0f, 40.0f, kExisting, 2, 100, 0.5f, 3},
      // At the largest size a section has weight 0 but still sets the flow filter.
      {"largest size", 50.0f, 40.0f, kNewSection, 3, 100, 0.0f, 0},
  };
  for (const WalkCase& c : cases) {
    SolveNetwork net(300.0f);
    net.addSection(1, 2, c.length2, 60.0f, 1);
    net.addSection(1, 3, 100, c.flow3, c.chosen3, c.flag3, 1);
    net.addChord(2, 3, 100, 1);
    net.model.sectionFlow[4] = c.flow4;
    net.nodePressure[2] = 290.0f;
    net.nodePressure[3] = 250.0f;
    NodeSections nodeSections;
    findNodeSections(net.model, nodeSections);
    const PassInputs pass{net.givenPipe, net.diameterFlag, net.nodePressure, nodeSections};
    const WalkResult walk = upstreamWalk(net.model, pass, net.chosenPipe, 3, 250.0f);
    EXPECT_FLOAT_EQ(walk.gradient, c.gradient) << c.what;
    EXPECT_EQ(walk.section, c.section) << c.what;
  }
}

TEST(RefinementTest, ReductionStepsBackOnlyWhatMayGoBack) {
  // One section per case, all in one network; every flow has fallen to its mark or below
  // unless the case says otherwise (|flow| > mark keeps the size).
  struct Case {
    const char* what;
    int16_t flag;
    int16_t given;
    int16_t chosen;
    float flow;
    int16_t expected;
  };
  const Case cases[] = {
      {"new above its given size", kNewSection, 1, 3, 8.0f, 2},
      {"new, flow still above the mark", kNewSection, 1, 3, 8.5f, 3},
      {"new, reverse flow at the mark", kNewSection, 1, 3, -8.0f, 2},
      {"new at its given size", kNewSection, 2, 2, 1.0f, 2},
      {"prospective above its given size", kProspective, 1, 2, 1.0f, 1},
      {"existing enlarged", kExisting, 2, 3, 1.0f, 2},
      {"existing at its size", kExisting, 2, 2, 1.0f, 2},
      {"unusable below its given size", kExistingUnusable, 3, 2, 1.0f, 1},
      {"unusable at size 1", kExistingUnusable, 3, 1, 1.0f, 1},
      {"unusable at its given size", kExistingUnusable, 3, 3, 1.0f, 3},
      {"fixed", kNewFixed, 1, 2, 1.0f, 2},
      {"existing fixed", kExistingFixed, 1, 2, 1.0f, 2},
  };
  SolveNetwork net(300.0f);
  SectionReals flowMark{};
  int16_t s = 2;
  for (const Case& c : cases) {
    net.addSection(1, s, 100, c.flow, c.chosen, c.flag, c.given);
    flowMark[s] = 8.0f;
    ++s;
  }
  NodeSections nodeSections;
  findNodeSections(net.model, nodeSections);
  const PassInputs pass{net.givenPipe, net.diameterFlag, net.nodePressure, nodeSections};
  EXPECT_TRUE(reduceSections(net.model, pass, flowMark, net.chosenPipe));
  s = 2;
  for (const Case& c : cases) EXPECT_EQ(net.chosenPipe[s++], c.expected) << c.what;

  // Flows above their marks keep every size.
  for (int k = 2; k < s; ++k) flowMark[k] = 0.5f;
  EXPECT_FALSE(reduceSections(net.model, pass, flowMark, net.chosenPipe));
}

TEST(RefinementTest, ExistingSectionIsSteppedBackToItsOwnSize) {
  // A ring: tree sections 2 (1 -> 2), 3 (1 -> 3), 4 (2 -> 4) and chord 5 (3 -> 4), an
  // existing pipe of size 1 (57 x 3); loads 5 at nodes 2 and 3, 40 at node 4; sizes up to
  // 108 x 4; minimum 250. tests/tools/solve_reference.py runs the same refinement: pass 1
  // enlarges the chord to size 2, pass 2 enlarges section 4, which draws the flow off the
  // chord; the chord, at 80 % or less of its flow, goes back to its existing size, and the
  // balancing after that meets the target.
  SolveNetwork net(300.0f);
  net.addPipeSize(108.0f, 4.0f);
  net.addSection(1, 2, 200, 45.0f, 2);
  net.addSection(1, 3, 800, 5.0f, 2);
  net.addSection(2, 4, 800, 40.0f, 1);
  net.addSection(3, 4, 50, 1e-18f, 1, kExisting);
  net.setLoops({{5, 4, 3, 2}});
  net.setLoadScale(50.0f);
  net.model.minPressure = 250.0f;
  const Outcome outcome = refine(net);

  EXPECT_EQ(outcome.console, std::string(msg::kBalancing) + passLines(2) + msg::kRefinementDone);
  const int16_t sizes[] = {2, 2, 2, 1};
  const float flows[] = {26.635465621948242f, 23.364534378051758f, 21.635465621948242f,
                         18.364534378051758f};
  for (int s = 2; s <= 5; ++s) {
    EXPECT_EQ(outcome.chosenPipe[s], sizes[s - 2]) << s;
    EXPECT_EQ(net.model.sectionFlow[s], flows[s - 2]) << s;
  }
  const float pressures[] = {300.0f, 285.52728271484375f, 254.2063751220703f, 245.6085662841797f};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(outcome.nodePressure[n], pressures[n - 1]) << n;
}

TEST(RefinementTest, PassesThatCycleEndTheRun) {
  // The same ring with other lengths, sizes and loads, section 2 an existing pipe of size 1
  // now at size 2. tests/tools/solve_reference.py (its "cycling ring" lines) shows the
  // passes repeating for ever: the chord is enlarged, section 2 falls back to size 1, is
  // enlarged again, the chord falls back, and so on. The passes come back exactly to the
  // sizes and flows of earlier ones, which ends the run well before the count of
  // enlargements of one section would: the chord is enlarged in every odd pass, and its
  // 41st enlargement (more than 10 x 4 sizes) would come in pass 81.
  SolveNetwork net(300.0f);
  net.addPipeSize(108.0f, 4.0f);
  net.addSection(1, 2, 800, 68.0f, 2, kExisting, 1);
  net.addSection(1, 3, 400, 15.0f, 3, kNewSection, 2);
  net.addSection(2, 4, 400, 51.0f, 2);
  net.addSection(3, 4, 200, 1e-18f, 1);
  net.setLoops({{5, 4, 3, 2}});
  net.setLoadScale(83.0f);
  net.model.minPressure = 226.0f;
  testing::MemorySwapHost host;
  SwapStore store(host);
  net.save(store);
  testing::ScriptedConsole console;
  testing::expectFatal([&] { refineDiameters(net.model, store, console); }, 1,
                       msg::kRefinementDiverges);
  EXPECT_EQ(console.output.find(formatText(msg::kRefinementPass, 41)), std::string::npos)
      << console.output;
  EXPECT_NE(console.output.find(formatText(msg::kRefinementPass, 4)), std::string::npos);
}

TEST(RefinementTest, RunawayFlowsEndTheRun) {
  SolveNetwork net(300.0f);
  net.addSection(1, 2, 100, 30.0f, 1);
  net.addSection(1, 3, 150, std::numeric_limits<float>::quiet_NaN(), 1);
  net.addChord(2, 3, 120, 1);
  net.setLoops({{4, 3, 2}});
  net.model.minPressure = 200.0f;
  net.model.loadScale = 1.0f;
  testing::expectFatal([&] { refine(net); }, 1, msg::kBalancingDiverges);
}

}  // namespace
}  // namespace netcalc
