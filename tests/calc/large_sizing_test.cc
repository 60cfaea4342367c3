// Initial sizing of a large network: the size-free flows on small networks that a hand
// calculation fixes, the numbering the sizing steps rely on, and the least-metal sizes of
// the sizing's worked example by base code.
#include "calc/precise/large_sizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "calc/model/network_model.h"
#include "calc/model/sweep_guard.h"
#include "tests/calc/pipe_records.h"

namespace netcalc {
namespace {

using testing::addSection;
using testing::build;
using testing::lowPressure;

// The flow of the section from file node a to file node b, in that direction.
double flowBetween(const PipeNetwork& net, const std::vector<double>& q, int32_t a, int32_t b) {
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    const int32_t x = net.nodeNumber[net.sectionStart[s]], y = net.nodeNumber[net.sectionEnd[s]];
    if (x == a && y == b) return q[s];
    if (x == b && y == a) return -q[s];
  }
  ADD_FAILURE() << "no section " << a << "-" << b;
  return 0;
}

TEST(LargeSizingTest, SizeFreeFlowsMakeTheSpreadSumVanish) {
  // Triangle 1-2 (100 m), 1-3 (100 m), 3-2 (100 m), supply point at 1, 257 m3/h taken at 2.
  // Without a second supply point: 100 q1^(1/8) = 2 x 100 q2^(1/8), so q1 = 256 q2, and
  // q1 + q2 = 257 gives q1 = 256, q2 = 1. With a second one at 3 (both at u = 0), each feeds
  // node 2 over one section of 100 m: 128.5 m3/h each, and nothing along 1-3.
  struct Case {
    const char* what;
    bool second;
    double q12, q13, q32;
  };
  const Case cases[] = {{"one supply point", false, 256.0, 1.0, 1.0},
                        {"two supply points", true, 128.5, 0.0, 128.5}};
  for (const Case& c : cases) {
    NetworkRecords r = lowPressure();
    addSection(r, 1, 2, 100);
    addSection(r, 1, 3, 100);
    addSection(r, 3, 2, 100);
    r.consumerNode = {2};
    r.consumerFlow = {257.0f};
    r.sourceNode = {1};
    r.sourcePressure = {300.0f};
    std::vector<float> limits = {0.0f};
    if (c.second) {
      r.sourceNode.push_back(3);
      r.sourcePressure.push_back(300.0f);
      limits.push_back(1000.0f);
    }
    const PipeNetwork net = build(r);
    const std::vector<double> q = spreadInitialFlows(net, treeOrder(net), limits);
    const double tolerance = 1e-4 * 257.0;
    EXPECT_NEAR(flowBetween(net, q, 1, 2), c.q12, tolerance) << c.what;
    EXPECT_NEAR(flowBetween(net, q, 1, 3), c.q13, tolerance) << c.what;
    EXPECT_NEAR(flowBetween(net, q, 3, 2), c.q32, tolerance) << c.what;
  }
}

TEST(LargeSizingTest, ASecondarySupplyPointsLimitHoldsItsTreeSection) {
  // Chain 1 - 2 - 3 - 4, supply points at 1 and 3, 200 m3/h taken at 2 and 100 at 4 (each
  // section 100 m). Without a limit 1 and 3 feed node 2 with 100 each. With a limit of 50 at
  // 3, its tree section 2-3 carries 0.9 x 50 = 45 back towards 1, so 1-2 carries 155; the
  // dead end 3-4 takes its 100 from 3 whatever the limit, which limits the section and not
  // what the supply point gives. With 1-2 of 1000 m, 2-3 of 10 m and 100 m3/h taken at 2, 20
  // at 4, 3 would feed nearly all of node 2's 100 (u2 = -10 x 100^(1/8) against -1000 x
  // q12^(1/8): q12 = 1e-14); bound at 0.9 x 10 = 9, node 2 draws the other 91 over 1-2.
  // Node 2 then hangs on 3 by a weight some 10^15 times that of 1-2, so that a bound
  // potential's move that leaves 2-3 in the Newton matrix moves node 2 with it: a
  // linearisation that foresees 10^15 times too long a move.
  struct Case {
    int32_t length12, length23;
    float load2, load4, limit;
    double q12, q32;
  };
  const Case cases[] = {{100, 100, 200.0f, 100.0f, 1000.0f, 100.0, 100.0},
                        {100, 100, 200.0f, 100.0f, 50.0f, 155.0, 45.0},
                        {1000, 10, 100.0f, 20.0f, 10.0f, 91.0, 9.0}};
  for (const Case& c : cases) {
    NetworkRecords r = lowPressure();
    addSection(r, 1, 2, c.length12);
    addSection(r, 2, 3, c.length23);
    addSection(r, 3, 4, 100);
    r.consumerNode = {2, 4};
    r.consumerFlow = {c.load2, c.load4};
    r.sourceNode = {1, 3};
    r.sourcePressure = {300.0f, 300.0f};
    const PipeNetwork net = build(r);
    const std::vector<double> q = spreadInitialFlows(net, treeOrder(net), {0.0f, c.limit});
    const double tolerance = 1e-4 * 300.0;
    EXPECT_NEAR(flowBetween(net, q, 1, 2), c.q12, tolerance) << c.limit;
    EXPECT_NEAR(flowBetween(net, q, 3, 2), c.q32, tolerance) << c.limit;
    EXPECT_NEAR(flowBetween(net, q, 3, 4), c.load4, tolerance) << c.limit;
  }
}

// The conditions the size-free flows meet, checked from the flows alone: every free node
// balanced; potentials walked from supply point 1 over drops L |q|^(1/8) (signed) agree on
// every section but the bound ones (every loop sum vanishes); every secondary supply point
// stands at 0 unless its tree section carries its limit exactly (bound), and then at 0 or
// below (its potential from its other sections, or its section's other end plus the rise
// of the limit); no tree section of a secondary supply point carries more than 0.9 x its
// limit away from it. Returns how many are bound.
int expectSpreadConditions(const PipeNetwork& net, const std::vector<float>& limits,
                           const std::vector<double>& q) {
  const TreeOrder order = treeOrder(net);
  const double total = net.totalFlow;
  std::vector<double> balance(net.nodeDemand);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    balance[net.sectionStart[s]] += q[s];
    balance[net.sectionEnd[s]] -= q[s];
  }
  std::vector<char> supply(static_cast<std::size_t>(net.nodeCount()), 0);
  for (int32_t n : net.fixedNode) supply[n] = 1;
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (!supply[n]) {
      EXPECT_NEAR(balance[n], 0.0, 1e-5 * total) << "node " << net.nodeNumber[n];
    }
  }
  auto drop = [&](int32_t s) {
    return std::copysign(net.sectionLength[s] * std::pow(std::fabs(q[s]), 0.125), q[s]);
  };
  std::vector<char> bound(static_cast<std::size_t>(net.sectionCount()), 0);
  std::vector<double> rise(net.fixedNode.size(), 0.0);
  for (std::size_t j = 1; j < net.fixedNode.size(); ++j) {
    const int32_t n = net.fixedNode[j], s = order.treeSection[order.number[n]];
    const double limit = static_cast<float>(limits[j] * 0.9);
    const double away = net.sectionStart[s] == n ? q[s] : -q[s];
    EXPECT_LE(away, limit + 1e-6 * total) << "supply point " << net.nodeNumber[n];
    bound[s] = std::fabs(away - limit) <= 1e-6 * total;
    rise[j] = net.sectionLength[s] * std::pow(limit, 0.125);
  }
  // Potentials over the sections that are not bound, breadth first from supply point 1.
  std::vector<double> u(static_cast<std::size_t>(net.nodeCount()), 0.0);
  std::vector<char> seen(static_cast<std::size_t>(net.nodeCount()), 0);
  std::vector<int32_t> queue = {net.fixedNode[0]};
  seen[net.fixedNode[0]] = 1;
  const NodeIncidence at = nodeIncidence(net);
  double scale = 0;
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const int32_t n = queue[k];
    for (int32_t i = at.first[n]; i < at.first[n + 1]; ++i) {
      const int32_t s = at.sections[i], o = otherEnd(net, s, n);
      if (bound[s] || seen[o]) continue;
      u[o] = net.sectionStart[s] == n ? u[n] - drop(s) : u[n] + drop(s);
      scale = std::max(scale, std::fabs(u[o]));
      seen[o] = 1;
      queue.push_back(o);
    }
  }
  const double tolerance = 1e-4 * scale;
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (bound[s]) continue;
    EXPECT_NEAR(u[net.sectionStart[s]] - u[net.sectionEnd[s]], drop(s), tolerance)
        << "section " << net.nodeNumber[net.sectionStart[s]] << "-"
        << net.nodeNumber[net.sectionEnd[s]];
  }
  for (std::size_t j = 1; j < net.fixedNode.size(); ++j) {
    const int32_t n = net.fixedNode[j], s = order.treeSection[order.number[n]];
    const double stands = seen[n] ? u[n] : u[otherEnd(net, s, n)] + rise[j];
    if (bound[s]) {
      EXPECT_LE(stands, tolerance) << "bound supply point " << net.nodeNumber[n];
    } else {
      EXPECT_NEAR(stands, 0.0, tolerance) << "supply point " << net.nodeNumber[n];
    }
  }
  return static_cast<int>(std::count(bound.begin(), bound.end(), 1));
}

TEST(LargeSizingTest, LimitsThatBindInAGridHoldEveryCondition) {
  // A 5 x 5 street grid (crossings 1..25 row by row, sections of 60 to 300 m, every one
  // with a path load), supply point 1 at a corner and secondary ones inside, at an edge
  // and at the far corner, whose sections, three or four at each, would carry more than
  // their limits: their potentials and their other sections' flows are found with the
  // rest.
  NetworkRecords r = lowPressure();
  for (int32_t row = 0; row < 5; ++row) {
    for (int32_t col = 0; col < 5; ++col) {
      const int32_t n = row * 5 + col + 1;
      if (col < 4) addSection(r, n, n + 1, 60 + (n * 37) % 241, 5.0f + (n * 7) % 20);
      if (row < 4) addSection(r, n, n + 5, 60 + (n * 53) % 241, 5.0f + (n * 11) % 20);
    }
  }
  r.sourceNode = {1, 13, 15, 25};
  r.sourcePressure = {300.0f, 295.0f, 290.0f, 285.0f};
  struct Case {
    const char* what;
    std::vector<float> limits;
    int bound;
  };
  const Case cases[] = {{"all bound", {0.0f, 20.0f, 5.0f, 10.0f}, 3},
                        {"one bound", {0.0f, 1e4f, 1e4f, 2.0f}, 1},
                        {"none bound", {0.0f, 1e5f, 1e5f, 1e5f}, 0}};
  const PipeNetwork net = build(r);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpreadStats stats;
    const std::vector<double> q = spreadInitialFlows(net, treeOrder(net), c.limits, &stats);
    EXPECT_EQ(expectSpreadConditions(net, c.limits, q), c.bound);
    EXPECT_LE(stats.rounds, 4);
  }
}

TEST(LargeSizingTest, AStartFarFromTheFlowsStillFactorises) {
  // Supply points at 1 and 3 (both at u = 0) feed 10^4 m3/h at 2 and 1 m3/h at 4 over
  // sections of 1000 m; 2-4 is 1 m long. The start serves 2 from 1 and 4 from 3, which puts
  // u2 = -1000 x 10^4^(1/8) = -3162 and u4 = -1000: 2-4 then carries 2162^8 = 4.8e26 m3/h,
  // a weight of 8 q / du = 1.8e24 beside 25 on 1-2 and 0.008 on 3-4. Eliminating node 2
  // leaves 0.008 + 1.8e24 - 1.8e24 for node 4, 0 in double: the weights must be kept within a
  // span that the factorisation resolves. The flows then meet at 2 and 4 as taken, and the
  // spread sum of the way 1-2-4-3 (L |q|^(1/8), signed) vanishes.
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 1000);
  addSection(r, 3, 4, 1000);
  addSection(r, 2, 4, 1);
  r.consumerNode = {2, 4};
  r.consumerFlow = {10000.0f, 1.0f};
  r.sourceNode = {1, 3};
  r.sourcePressure = {300.0f, 300.0f};
  const PipeNetwork net = build(r);
  const std::vector<double> q = spreadInitialFlows(net, treeOrder(net), {0.0f, 1e6f});
  const double q12 = flowBetween(net, q, 1, 2), q24 = flowBetween(net, q, 2, 4),
               q34 = flowBetween(net, q, 3, 4);
  const double tolerance = 1e-4 * 10001.0;
  EXPECT_NEAR(q12 - q24, 10000.0, tolerance);
  EXPECT_NEAR(q24 + q34, 1.0, tolerance);
  auto spread = [](double length, double flow) {
    return std::copysign(length * std::pow(std::fabs(flow), 0.125), flow);
  };
  EXPECT_NEAR(spread(1000, q12) + spread(1, q24) - spread(1000, q34), 0.0, 1e-2);
}

// A watch that ends every iteration at once, as the fuzz targets' end one that has had its
// time.
class EndingWatch : public SweepWatch {
 public:
  struct Ended {};
  double seconds() override { throw Ended{}; }
  void show(std::string_view) override {}
};

TEST(LargeSizingTest, TheSizeFreeFlowsAskTheWatchOfTheRun) {
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 100);
  addSection(r, 1, 3, 100);
  addSection(r, 3, 2, 100);
  r.consumerNode = {2};
  r.consumerFlow = {257.0f};
  r.sourceNode = {1};
  r.sourcePressure = {300.0f};
  const PipeNetwork net = build(r);
  EndingWatch watch;
  setSweepWatch(&watch);
  EXPECT_THROW(spreadInitialFlows(net, treeOrder(net), {0.0f}), EndingWatch::Ended);
  setSweepWatch(nullptr);
}

TEST(LargeSizingTest, TreeNumbersHangEveryNodeOnAnEarlierOneAndRankSectionsFromTheirNode) {
  // A 3 x 3 grid whose records name the nodes in no particular order; supply point at 5.
  NetworkRecords r = lowPressure();
  const int32_t pairs[][2] = {{9, 8}, {1, 2}, {5, 2}, {4, 5}, {3, 6}, {7, 4},
                              {2, 3}, {6, 9}, {8, 5}, {4, 1}, {7, 8}, {5, 6}};
  for (const auto& p : pairs) addSection(r, p[0], p[1], 50);
  r.sourceNode = {5};
  r.sourcePressure = {300.0f};
  const PipeNetwork net = build(r);
  const TreeOrder order = treeOrder(net);
  EXPECT_EQ(net.nodeNumber[order.node[0]], 5);
  for (int32_t k = 1; k < net.nodeCount(); ++k) {
    const int32_t n = order.node[k], s = order.treeSection[k];
    EXPECT_EQ(order.number[n], k);
    EXPECT_EQ(order.rank[s], k);
    EXPECT_LT(order.number[otherEnd(net, s, n)], k);
  }
  const NodeIncidence& at = order.sections;
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      EXPECT_GE(order.rank[at.sections[j]], order.number[n]);
      if (j > at.first[n]) {
        EXPECT_LT(order.rank[at.sections[j - 1]], order.rank[at.sections[j]]);
      }
    }
  }
  // 9 nodes: 8 tree sections, 4 chords.
  int32_t chords = 0;
  for (int32_t s = 0; s < net.sectionCount(); ++s) chords += order.rank[s] >= net.nodeCount();
  EXPECT_EQ(chords, 4);
}

TEST(LargeSizingTest, WorkedExampleSizesByBaseCode) {
  // Four dead ends of 200 m from the supply point, each carrying 30 m3/h to its end node.
  // Every end node has no lower neighbour and is pinned at 0.98 x Pmin = 200 against
  // P0 = 220: a difference of 20 kgf/m2, for which (2.32 x 200 x 30^1.75 / 20)^(4/19) =
  // 6.79 cm; between 5.1 and 7.0, 7.0 is nearer: size 2. Then by base code.
  struct Case {
    int16_t flag;
    int32_t given;
    int32_t size;
  };
  const Case cases[] = {
      {kNewSection, 1, 2}, {kNewSection, 3, 3}, {kExisting, 1, 1}, {kExistingUnusable, 3, 2}};
  NetworkRecords r = lowPressure();
  LargeNetworkFile file;
  for (int32_t k = 0; k < 4; ++k) {
    addSection(r, 1, 10 + k, 200);
    r.consumerNode.push_back(10 + k);
    r.consumerFlow.push_back(30.0f);
    file.diameterFlag.push_back(cases[k].flag);
    file.givenPipe.push_back(cases[k].given);
  }
  r.sourceNode = {1};
  r.sourcePressure = {220.0f};
  file.minPressure = static_cast<float>(200.0 / 0.98);
  const PipeNetwork net = build(r);
  const std::vector<double> q = spreadInitialFlows(net, treeOrder(net), {0.0f});
  for (double flow : q) EXPECT_NEAR(std::fabs(flow), 30.0, 1e-4);
  const std::vector<int32_t> size = chooseLargeInitialSizes(net, treeOrder(net), file, q);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(size[k], cases[k].size) << "section " << k;
}

}  // namespace
}  // namespace netcalc
