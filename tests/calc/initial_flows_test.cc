#include "calc/analysis/initial_flows.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calc/model/messages.h"
#include "fakes.h"

namespace netcalc {
namespace {

// A network as graph analysis and loop formation leave it: tree sections 2..nodeCount
// (section i ends at node i), chords after them, the loop lists and the source blocks.
class InitialFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override { model.sourceCount = 1; }

  void treeSection(int16_t i, int16_t start, int16_t length, float flow) {
    model.sectionStart[i] = start;
    model.sectionEnd[i] = i;
    model.sectionLength[i] = length;
    model.sectionFlow[i] = flow;
  }
  void chord(int16_t c, int16_t start, int16_t end, int16_t length) {
    model.sectionStart[c] = start;
    model.sectionEnd[c] = end;
    model.sectionLength[c] = length;
    model.sectionFlow[c] = 1e-18f;
  }
  void secondarySource(int16_t node, float limit) {
    ++model.sourceCount;
    sourceNode[model.sourceCount] = node;
    sourceFlowLimit[model.sourceCount] = limit;
  }
  void addLoop(std::initializer_list<int16_t> entries) {
    int j = 0;
    while (loopSize[j + 1] != 0) ++j;
    loopSize[j + 1] = static_cast<int16_t>(entries.size());
    for (int16_t s : entries) loopSections[++model.loopEntryCount] = s;
  }
  void run() {
    store.save<kSourceNodeBlock>(sourceNode);
    store.save<kSourceFlowLimitBlock>(sourceFlowLimit);
    store.save<kLoopSectionsBlock>(loopSections);
    store.save<kLoopSizeBlock>(loopSize);
    distributeInitialFlows(model, store, &stats);
  }

  // Ring of `nodes` nodes fed at node 1, loaded only at the opposite node `nodes` (even):
  // the even nodes form one branch, the odd nodes the other, the chord joins their ends.
  void ring(int16_t nodes, int16_t length, float load) {
    model.nodeCount = nodes;
    model.lastSection = static_cast<int16_t>(nodes + 1);
    for (int16_t i = 2; i <= nodes; ++i) {
      bool loaded = i % 2 == 0;
      treeSection(i, static_cast<int16_t>(i < 4 ? 1 : i - 2), length, loaded ? load : 1e-6f);
    }
    chord(model.lastSection, static_cast<int16_t>(nodes - 1), nodes, length);
    // The list loop formation builds: the chord, then the two branches alternately.
    int j = 0;
    loopSize[1] = nodes;
    loopSections[++j] = model.lastSection;
    for (int16_t s = nodes; s >= 2; --s) loopSections[++j] = s;
    model.loopEntryCount = static_cast<int16_t>(j);
    model.loadScale = static_cast<float>(std::sqrt(5.0 * load / (nodes * length)));
  }

  NetworkModel model;
  testing::MemorySwapHost host;
  SwapStore store{host};
  SourceInts sourceNode{};
  SourceReals sourceFlowLimit{};
  LoopEntries loopSections{};
  LoopSizes loopSize{};
  InitialFlowStats stats;
};

TEST(SpreadTermTest, SignedEighthRootTimesLength) {
  EXPECT_EQ(spreadTerm(100, 256.0f), 200.0L);  // 256^(1/8) = 2
  EXPECT_EQ(spreadTerm(100, -256.0f), -200.0L);
  EXPECT_EQ(spreadTerm(7, 0.0f), 0.0L);

  // Along a chain, each trial flow moves by sign x t: 150 x (255 + 1)^(1/8) against the
  // chain and 40 x (2 - 1)^(1/8) along it.
  SpreadChain chain;
  chain.count = 2;
  chain.length = {150, 40};
  chain.sign = {-1, +1};
  chain.flow = {255.0f, 2.0f};
  EXPECT_FLOAT_EQ(spreadSum(chain, -1.0f), -150.0f * 2.0f + 40.0f);
}

TEST_F(InitialFlowsTest, TreeWithOneSourceKeepsItsFlows) {
  model.nodeCount = 4;
  model.lastSection = 4;
  treeSection(2, 1, 100, 30.0f);
  treeSection(3, 2, 80, 10.0f);
  treeSection(4, 2, 120, 15.0f);
  model.loadScale = 0.3f;
  NetworkModel before = model;
  run();
  EXPECT_EQ(model.sectionFlow, before.sectionFlow);
  EXPECT_EQ(stats.sweeps, 1);
}

// The ring fed at node 1 with the load opposite: by symmetry each branch carries half.
// The short ring of four sections and a ring of 600 sections, whose loop is longer than
// the 259 entries a chain of the original layout held.
TEST_F(InitialFlowsTest, RingSharesTheLoadEquallyBetweenItsBranches) {
  for (int16_t nodes : {4, 600}) {
    SCOPED_TRACE(nodes);
    model = NetworkModel();
    loopSize = {};
    loopSections = {};
    model.sourceCount = 1;
    ring(nodes, 100, 100.0f);
    run();
    float even = model.sectionFlow[2];  // first section of the loaded branch
    float odd = model.sectionFlow[3];   // first section of the other branch
    EXPECT_NEAR(even, 50.0f, model.loadScale);
    EXPECT_NEAR(odd, 50.0f, model.loadScale);
    EXPECT_NEAR(even + odd, 100.0f, 1e-4);  // node 1 sends out all of the load
    // One t per loop: every section of a branch changes by the same amount.
    EXPECT_EQ(model.sectionFlow[nodes], even);
    EXPECT_FLOAT_EQ(model.sectionFlow[nodes - 1], odd);
    EXPECT_NEAR(model.sectionFlow[nodes + 1], 50.0f, model.loadScale);  // the chord feeds
  }
}

// Chain 1 -> 2 -> 3 -> 4 of equal sections, the load of 30 at node 3 and a secondary
// source at node 4. Without a limit the path balances at x^(1/8) = 2 (30 - x)^(1/8) for
// the source's feed x, x = 7680 / 257 = 29.883; a limit of 1.8 cuts it at exactly -1.8.
TEST_F(InitialFlowsTest, SecondarySourceFeedsUpToItsLimit) {
  for (float limit : {1e6f, 1.8f}) {
    SCOPED_TRACE(limit);
    model = NetworkModel();
    model.sourceCount = 1;
    model.nodeCount = 4;
    model.lastSection = 4;
    treeSection(2, 1, 100, 30.0f);
    treeSection(3, 2, 100, 30.0f);
    treeSection(4, 3, 100, 1e-18f);
    secondarySource(4, limit);
    model.loadScale = static_cast<float>(std::sqrt(5.0 * 30 / 300));
    run();
    if (limit > 100) {
      EXPECT_NEAR(model.sectionFlow[4], -7680.0 / 257.0, model.loadScale);
    } else {
      EXPECT_EQ(model.sectionFlow[4], -1.8f);
    }
    EXPECT_EQ(model.sectionFlow[2], model.sectionFlow[3]);
    EXPECT_NEAR(model.sectionFlow[3] - model.sectionFlow[4], 30.0f, 1e-5);
  }
}

// One section of 100 m from node 1 to a secondary source at node 2 carrying 1e-18:
// spreadSum(0) = 100 x (1e-18)^(1/8) = 100 x 10^-2.25 = 0.5623413. Variant 3 steps by the
// sum itself, the others by its square root 0.7498942; both steps are below loadScale = 1,
// so the first step is the whole correction.
TEST_F(InitialFlowsTest, FirstStepDependsOnTheVariant) {
  for (int16_t variant : {0, 3}) {
    SCOPED_TRACE(variant);
    model = NetworkModel();
    model.sourceCount = 1;
    model.calcVariant = variant;
    model.nodeCount = 2;
    model.lastSection = 2;
    treeSection(2, 1, 100, 1e-18f);
    secondarySource(2, 1e6f);
    model.loadScale = 1.0f;
    run();
    EXPECT_NEAR(model.sectionFlow[2], variant == 3 ? -0.5623413 : -0.7498942, 1e-6);
    EXPECT_EQ(stats.sweeps, 1);
  }
}

// The whole search, step by step with its halvings and turns, and the sweeps, to the bit:
// path 1 -> 2 -> 3 of 100 m sections carrying 30 and 1e-18, a secondary source at node 3,
// loadScale 0.01. Expected flows from tests/tools/spread_search.py, which models every
// rounding exactly on rationals (both variants take 2 sweeps).
TEST_F(InitialFlowsTest, SearchMatchesTheIndependentModel) {
  struct Case {
    int16_t variant;
    float flow2, flow3;
  };
  for (Case c :
       {Case{0, 0x1.dfd76p+3f, -0x1.e028ap+3f}, Case{3, 0x1.e02b04p+3f, -0x1.dfd4fcp+3f}}) {
    SCOPED_TRACE(c.variant);
    model = NetworkModel();
    model.sourceCount = 1;
    model.calcVariant = c.variant;
    model.nodeCount = 3;
    model.lastSection = 3;
    treeSection(2, 1, 100, 30.0f);
    treeSection(3, 2, 100, 1e-18f);
    secondarySource(3, 1e6f);
    model.loadScale = 0.01f;
    run();
    EXPECT_EQ(model.sectionFlow[2], c.flow2);
    EXPECT_EQ(model.sectionFlow[3], c.flow3);
    EXPECT_EQ(stats.sweeps, 2);
  }
}

// Flows that are not numbers, and a tolerance of 0 that no float search can reach (the
// step shrinks until it no longer moves t), end the run instead of running on for ever.
TEST_F(InitialFlowsTest, UnsettledNetworkEndsTheRun) {
  ring(4, 100, 100.0f);
  model.sectionFlow[2] = INFINITY;
  testing::expectFatal([&] { run(); }, 1, msg::kInitialSizingDiverges);

  ring(4, 100, 100.0f);
  model.loadScale = 0.0f;
  testing::expectFatal([&] { run(); }, 1, msg::kInitialSizingDiverges);
}

}  // namespace
}  // namespace netcalc
