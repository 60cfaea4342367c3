#include "calc/solve/balancing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calc/model/messages.h"
#include "tests/calc/fakes.h"
#include "tests/calc/solve_networks.h"

namespace netcalc {
namespace {

using testing::SolveNetwork;

// The triangle of loop formation's worked example: tree sections 2 (1 -> 2) and 3 (1 -> 3),
// chord 4 (2 -> 3), list 4, 3, 2. Loads 30 at node 2 and 50 at node 3.
SolveNetwork triangle(float chordFlow = 1e-18f) {
  SolveNetwork net(300.0f);
  net.addSection(1, 2, 100, 30.0f, 1);
  net.addSection(1, 3, 150, 50.0f, 1);
  net.addSection(2, 3, 120, chordFlow, 1);
  net.setLoops({{4, 3, 2}});
  net.setLoadScale(80.0f);
  return net;
}

// A 2 x 3 grid fed at its corner:   1 - 2 - 4     tree: 2 (1-2), 3 (1-3), 4 (2-4),
//                                   |   |   |           5 (2-5), 6 (4-6);
//                                   3 - 5 - 6     chords 7 (3-5) and 8 (5-6).
// Loads 10, 15, 20, 25, 30 at nodes 2 to 6; the tree flows of graph analysis carry them.
// Loop formation builds the lists 7, 5, 3, 2 and 8, 6, 5, 4.
SolveNetwork grid() {
  SolveNetwork net(300.0f);
  net.addSection(1, 2, 90, 85.0f, 1);
  net.addSection(1, 3, 180, 15.0f, 2);
  net.addSection(2, 4, 260, 50.0f, 2);
  net.addSection(2, 5, 260, 25.0f, 2);
  net.addSection(4, 6, 260, 30.0f, 2);
  net.addChord(3, 5, 50, 1);
  net.addChord(5, 6, 120, 1);
  net.setLoops({{7, 5, 3, 2}, {8, 6, 5, 4}});
  net.setLoadScale(100.0f);
  return net;
}

// What flows into each node less what flows out of it, nodes 1..nodeCount.
std::vector<double> nodeBalance(const NetworkModel& model) {
  std::vector<double> balance(model.nodeCount + 1, 0.0);
  for (int s = 2; s <= model.lastSection; ++s) {
    balance[model.sectionEnd[s]] += model.sectionFlow[s];
    balance[model.sectionStart[s]] -= model.sectionFlow[s];
  }
  return balance;
}

// Every flow is rounded once per correction it takes part in: a few ulps of 100 m3/h.
constexpr double kConservationTolerance = 2e-4;

TEST(BalancingTest, TriangleClosesWithinTheTolerance) {
  SolveNetwork net = triangle();
  balanceFlows(net.model, net.inputs());
  // The last correction was at most loadScale, so what is left of the residual around the
  // loop is below loadScale x (sum of the slopes).
  const double closure = net.loss(2) + net.loss(4) - net.loss(3);
  const double tolerance = net.model.loadScale * (net.slope(2) + net.slope(3) + net.slope(4));
  EXPECT_LE(std::fabs(closure), tolerance);
  EXPECT_GT(net.model.sectionFlow[4], 1.0f);  // the chord now carries gas from 2 to 3

  const std::vector<double> balance = nodeBalance(net.model);
  EXPECT_NEAR(balance[1], -80.0, kConservationTolerance);
  EXPECT_NEAR(balance[2], 30.0, kConservationTolerance);
  EXPECT_NEAR(balance[3], 50.0, kConservationTolerance);
}

TEST(BalancingTest, GridFlowsAreConservedAndLoopsClose) {
  SolveNetwork net = grid();
  balanceFlows(net.model, net.inputs());

  // To the bit, from tests/tools/solve_reference.py (three sweeps there).
  // Also pins the order in which a loop's entries are summed (last back to the chord).
  const float expected[] = {45.489620208740234f, 54.510379791259766f, 29.699199676513672f,
                            5.790421485900879f,  9.699199676513672f,  39.510379791259766f,
                            20.300798416137695f};
  for (int s = 2; s <= 8; ++s) EXPECT_EQ(net.model.sectionFlow[s], expected[s - 2]) << s;

  const std::vector<double> balance = nodeBalance(net.model);
  const double loads[] = {-100.0, 10.0, 15.0, 20.0, 25.0, 30.0};
  for (int n = 1; n <= 6; ++n) EXPECT_NEAR(balance[n], loads[n - 1], kConservationTolerance) << n;

  // Each chord's loss matches the pressure difference that the tree gives its ends.
  computeNodePressures(net.model, net.inputs(), net.nodePressure);
  const int16_t loops[2][4] = {{7, 5, 3, 2}, {8, 6, 5, 4}};
  for (const auto& loop : loops) {
    const int16_t chord = loop[0];
    double slopes = 0.0;
    for (int16_t s : loop) slopes += net.slope(s);
    const double difference = static_cast<double>(net.nodePressure[net.model.sectionStart[chord]]) -
                              net.nodePressure[net.model.sectionEnd[chord]];
    EXPECT_NEAR(net.loss(chord), difference, net.model.loadScale * slopes) << chord;
  }
}

TEST(BalancingTest, ChordStartingAtExactlyZeroBalancesAsFromItsStartingFlow) {
  // The chord's own loss and slope at 1e-18 vanish against the other sections' in float,
  // so a flow of exactly 0 (evaluated at the law's limits) must give the same flows.
  SolveNetwork fromStart = triangle(1e-18f);
  SolveNetwork fromZero = triangle(0.0f);
  balanceFlows(fromStart.model, fromStart.inputs());
  balanceFlows(fromZero.model, fromZero.inputs());
  for (int s = 2; s <= 4; ++s) {
    EXPECT_EQ(fromZero.model.sectionFlow[s], fromStart.model.sectionFlow[s]) << s;
  }
}

TEST(BalancingTest, SecondSupplyPointSettlesItsPathToItsPressure) {
  // Chain 1 -> 2 -> 3 -> 4, 100 m each of 57 x 3, loads 10 at nodes 2, 3 and 4; supply
  // point 2 at node 4. At convergence the pressure the tree gives node 4 matches supply
  // point 2's, within loadScale x (sum of the path's slopes), and the higher its pressure
  // the more it delivers (30 less what still comes through section 2).
  struct Case {
    float secondPressure;
  };
  const Case cases[] = {{280.0f}, {300.0f}, {310.0f}};
  double previousDelivery = -1.0;
  for (const Case& c : cases) {
    SolveNetwork net(300.0f);
    net.addSection(1, 2, 100, 30.0f, 1);
    net.addSection(2, 3, 100, 20.0f, 1);
    net.addSection(3, 4, 100, 10.0f, 1);
    net.addSource(4, c.secondPressure);
    net.setLoadScale(30.0f);
    balanceFlows(net.model, net.inputs());

    const double losses = static_cast<double>(net.loss(2)) + net.loss(3) + net.loss(4);
    const double slopes = static_cast<double>(net.slope(2)) + net.slope(3) + net.slope(4);
    EXPECT_NEAR(300.0 - losses, c.secondPressure, net.model.loadScale * slopes) << c.secondPressure;
    const std::vector<double> balance = nodeBalance(net.model);
    EXPECT_NEAR(balance[2], 10.0, kConservationTolerance);
    EXPECT_NEAR(balance[3], 10.0, kConservationTolerance);
    const double delivery = 30.0 - net.model.sectionFlow[2];
    EXPECT_GT(delivery, previousDelivery) << c.secondPressure;
    previousDelivery = delivery;
    if (c.secondPressure == 280.0f) {
      // To the bit, from tests/tools/solve_reference.py (three sweeps there).
      EXPECT_EQ(net.model.sectionFlow[2], 17.949737548828125f);
      EXPECT_EQ(net.model.sectionFlow[3], 7.949737071990967f);
      EXPECT_EQ(net.model.sectionFlow[4], -2.050262928009033f);
    }
  }
}

TEST(BalancingTest, TreeWithOneSupplyPointKeepsItsFlows) {
  SolveNetwork net(300.0f);
  net.addSection(1, 2, 100, 30.0f, 1);
  net.addSection(2, 3, 80, 12.5f, 2);
  net.addSection(2, 4, 60, 7.25f, 1);
  net.setLoadScale(30.0f);
  const NetworkModel before = net.model;
  balanceFlows(net.model, net.inputs());
  for (int s = 2; s <= 4; ++s) EXPECT_EQ(net.model.sectionFlow[s], before.sectionFlow[s]) << s;
}

TEST(NodePressureTest, PressuresFallAlongTheFlow) {
  // 100 m of 57 x 3 at 10 m3/h loses 5.79 kgf/m2 (the worked example of the loss law).
  SolveNetwork net(300.0f);
  net.addSection(1, 2, 100, 10.0f, 1);
  net.addSection(2, 3, 100, 10.0f, 1);
  net.addSection(1, 4, 100, -10.0f, 1);
  const LowestPressure lowest = computeNodePressures(net.model, net.inputs(), net.nodePressure);
  EXPECT_NEAR(net.nodePressure[2], 294.21, 0.005);
  EXPECT_NEAR(net.nodePressure[3], 288.42, 0.01);
  EXPECT_NEAR(net.nodePressure[4], 305.79, 0.005);
  EXPECT_EQ(lowest.node, 3);
  EXPECT_EQ(lowest.pressure, net.nodePressure[3]);
}

TEST(NodePressureTest, TiesGoToTheFirstNode) {
  struct Case {
    float flow;        // of every section
    int16_t expected;  // lowest node
  };
  // Nodes 3 and 4 hang from node 2 by identical sections: equal pressures, node 3 first.
  // Flows towards node 1 raise the pressures; flows of 0 keep them all at node 1's.
  const Case cases[] = {{10.0f, 3}, {-10.0f, 1}, {0.0f, 1}};
  for (const Case& c : cases) {
    SolveNetwork net(300.0f);
    net.addSection(1, 2, 100, c.flow, 1);
    net.addSection(2, 3, 70, c.flow, 1);
    net.addSection(2, 4, 70, c.flow, 1);
    const LowestPressure lowest = computeNodePressures(net.model, net.inputs(), net.nodePressure);
    EXPECT_EQ(lowest.node, c.expected) << c.flow;
    EXPECT_EQ(lowest.pressure, net.nodePressure[c.expected]) << c.flow;
    EXPECT_EQ(net.nodePressure[3], net.nodePressure[4]);
  }
}

TEST(BalancingTest, RunawayValuesEndTheRun) {
  const std::string message = msg::kBalancingDiverges;
  SolveNetwork notANumber = triangle();
  notANumber.model.sectionFlow[3] = std::numeric_limits<float>::quiet_NaN();
  testing::expectFatal([&] { balanceFlows(notANumber.model, notANumber.inputs()); }, 1, message);

  // A tolerance that no sweep can meet: the sweep bound ends it.
  SolveNetwork unsettled(300.0f);
  unsettled.addSection(1, 2, 100, 10.0f, 1);
  unsettled.model.loadScale = -1.0f;
  testing::expectFatal([&] { balanceFlows(unsettled.model, unsettled.inputs()); }, 1, message);

  SolveNetwork infinite(300.0f);
  infinite.addSection(1, 2, 100, std::numeric_limits<float>::infinity(), 1);
  testing::expectFatal(
      [&] { computeNodePressures(infinite.model, infinite.inputs(), infinite.nodePressure); }, 1,
      message);
}

}  // namespace
}  // namespace netcalc
