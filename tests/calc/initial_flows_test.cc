#include "calc/analysis/initial_flows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/loop_formation.h"
#include "calc/model/messages.h"
#include "calc/model/source_path.h"
#include "fakes.h"
#include "tests/calc/analysis_fixture.h"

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

// The distribution exactly as it is written: the chains one after another in sweep order,
// every point of every search with spreadSum, long double terms and all. The step itself
// must give these flows to the bit, and take the same sweeps and search points.
struct WrittenResult {
  SectionReals flow;
  int sweeps = 0;
  long steps = 0;
};

float writtenSearch(const SpreadChain& chain, float limit, float loadScale, bool variant3,
                    long& steps) {
  float t = 0.0f;
  float d = 0.0f;
  for (bool first = true;; first = false) {
    const float s = spreadSum(chain, t);
    ++steps;
    if (first) {
      const double root = std::sqrt(std::fabs(static_cast<double>(s)));
      d = variant3 ? s : static_cast<float>(s > 0 ? root : (s < 0 ? -root : 0.0));
    }
    if (static_cast<double>(d) * s < 0) d = static_cast<float>(-0.5 * static_cast<double>(d));
    const float next = static_cast<float>(static_cast<double>(t) - d);
    t = next;
    if (std::fabs(d) <= loadScale) break;
  }
  const double over = static_cast<double>(chain.flow[0]) + t + limit;
  if (over < 0) t = static_cast<float>(static_cast<double>(t) - over);
  return t;
}

WrittenResult writtenDistribution(NetworkModel model, SwapStore& store) {
  SourceInts sourceNode;
  SourceReals sourceFlowLimit;
  LoopEntries loopSections;
  LoopSizes loopSize;
  store.load<kSourceNodeBlock>(sourceNode);
  store.load<kSourceFlowLimitBlock>(sourceFlowLimit);
  store.load<kLoopSectionsBlock>(loopSections);
  store.load<kLoopSizeBlock>(loopSize);
  WrittenResult result;
  SpreadChain chain;
  auto correct = [&](float limit, float& largest) {
    for (int k = 0; k < chain.count; ++k) chain.flow[k] = model.sectionFlow[chain.section[k]];
    const float t =
        writtenSearch(chain, limit, model.loadScale, model.calcVariant == 3, result.steps);
    for (int k = 0; k < chain.count; ++k) {
      model.sectionFlow[chain.section[k]] = static_cast<float>(
          static_cast<double>(chain.flow[k]) + chain.sign[k] * static_cast<double>(t));
    }
    largest = std::max(largest, std::fabs(t));
  };
  float largest;
  do {
    ++result.sweeps;
    largest = 0.0f;
    std::array<int16_t, kSectionCapacity> path;
    for (int s = 2; s <= model.sourceCount; ++s) {
      chain.count = sourcePath(model, sourceNode[s], path.data());
      for (int k = 0; k < chain.count; ++k) {
        chain.section[k] = path[k];
        chain.length[k] = model.sectionLength[path[k]];
        chain.sign[k] = +1;
      }
      correct(sourceFlowLimit[s], largest);
    }
    int end = model.loopEntryCount;
    for (int c = model.lastSection; c > model.nodeCount; --c) {
      chain.count = loopSize[c - model.nodeCount];
      for (int k = 0; k < chain.count; ++k) {
        chain.section[k] = loopSections[end - k];
        chain.length[k] = model.sectionLength[chain.section[k]];
        chain.sign[k] = (k % 2 == 0) ? +1 : -1;
      }
      end -= chain.count;
      correct(9e8f, largest);
    }
  } while (largest > model.loadScale);
  result.flow = model.sectionFlow;
  return result;
}

// A street grid as the reader leaves it, with gaps (so that loops are of many lengths),
// dead ends, lengths up to 32767, loads from 0 up and several supply points, some with a
// limit small enough to bind.
struct GridCase {
  const char* name;
  int16_t code;  // 10 x networkKind + calcVariant
  int rows, cols;
  int gaps;  // streets left out
  int ring;  // for a ring of this many sections instead of a grid, else 0
  int sources;
  float smallLimit;  // the limit of every other secondary source
  unsigned seed;
};

testing::ReadNetwork gridNetwork(const GridCase& c) {
  std::mt19937 random(c.seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  testing::ReadNetwork net;
  net.code = c.code;
  const bool variant3 = c.code % 10 == 3;
  auto node = [&](int r, int col) { return static_cast<int16_t>(1000 * (r + 1) + col + 1); };
  auto load = [&]() { return variant3 ? 0.0f : (pick(0, 9) == 0 ? 0.0f : pick(1, 600) / 100.0f); };
  auto length = [&]() { return static_cast<int16_t>(pick(0, 4) == 0 ? 32767 : pick(1, 3000)); };
  std::vector<std::pair<int16_t, int16_t>> streets;
  for (int k = 0; k < c.ring; ++k) {
    streets.push_back({node(0, k), node(0, (k + 1) % c.ring)});
  }
  for (int r = 0; r < c.rows && c.ring == 0; ++r) {
    for (int col = 0; col < c.cols; ++col) {
      if (col + 1 < c.cols) streets.push_back({node(r, col), node(r, col + 1)});
      if (r + 1 < c.rows) streets.push_back({node(r, col), node(r + 1, col)});
    }
  }
  // Gaps only inside the grid, away from its first row, so that it stays connected.
  for (int g = 0; g < c.gaps; ++g) {
    const int at = pick(2 * c.cols, static_cast<int>(streets.size()) - 1);
    if (c.ring == 0 && streets[at].second - streets[at].first == 1) {
      streets.erase(streets.begin() + at);
    }
  }
  for (const auto& [a, b] : streets) net.sections.push_back({a, b, load(), length()});
  int16_t deadEnd = 20000;
  for (int d = 0; d < c.rows; ++d) {
    const int16_t at =
        c.ring > 0 ? node(0, pick(1, c.ring - 1)) : node(pick(1, c.rows - 1), pick(0, c.cols - 1));
    net.sections.push_back({at, deadEnd, variant3 ? 0.0f : 1e-3f * pick(0, 5), length()});
    if (variant3) net.consumers.push_back({deadEnd, static_cast<float>(pick(1, 60))});
    ++deadEnd;
  }
  net.sources = {{node(0, 0), 300, 1e6f}};
  // A ring's further sources halfway and a quarter of the way round.
  const int16_t places[] = {
      c.ring > 0 ? node(0, c.ring / 2) : node(c.rows - 1, c.cols - 1),
      c.ring > 0 ? node(0, c.ring / 4) : node(0, c.cols - 1),
      node(c.rows - 1, 0),
      node(c.rows / 2, c.cols / 2),
  };
  for (int s = 1; s < c.sources; ++s) {
    net.sources.push_back({places[s - 1], 300, s % 2 == 0 ? c.smallLimit : 1e6f});
  }
  return net;
}

// The step on whole networks, held to the written distribution: every flow to the bit, the
// same sweeps, the same search points. Loops from 4 entries up to a ring of 259 and one of
// 600 (longer than the lanes hold: searched alone), variant 3, bound supply limits.
TEST(InitialFlowsNetworkTest, GivesTheFlowsOfTheWrittenDistributionToTheBit) {
  const GridCase cases[] = {
      {"grid", 0, 8, 9, 0, 0, 3, 1.5f, 1},
      {"grid with gaps", 0, 9, 9, 25, 0, 4, 0.2f, 2},
      {"medium pressure, variant 3", 13, 7, 8, 10, 0, 5, 0.5f, 3},
      {"variant 1", 1, 6, 12, 30, 0, 2, 1e6f, 4},
      {"ring of 259", 0, 4, 4, 0, 259, 1, 1e6f, 5},
      {"ring of 600 and a source", 0, 4, 4, 0, 600, 2, 1e6f, 6},
      {"ring of 600 and a bound source", 0, 4, 4, 0, 600, 3, 0.01f, 7},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::AnalysisBench bench;
    bench.read(gridNetwork(c));
    analyseGraph(bench.model, bench.store);
    ASSERT_EQ(formLoops(bench.model, bench.store), 1);
    const WrittenResult written = writtenDistribution(bench.model, bench.store);
    InitialFlowStats stats;
    distributeInitialFlows(bench.model, bench.store, &stats);
    EXPECT_EQ(stats.sweeps, written.sweeps);
    EXPECT_EQ(stats.searchSteps, written.steps);
    for (int s = 1; s <= bench.model.lastSection; ++s) {
      ASSERT_EQ(std::bit_cast<uint32_t>(bench.model.sectionFlow[s]),
                std::bit_cast<uint32_t>(written.flow[s]))
          << "section " << s << ": " << bench.model.sectionFlow[s] << " against "
          << written.flow[s];
    }
  }
}

}  // namespace
}  // namespace netcalc
