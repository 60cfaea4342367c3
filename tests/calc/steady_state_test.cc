// The precise steady-state solver on small networks whose steady state symmetry or a hand
// calculation fixes; the independent check on many networks is tests/tools/precise_check.py.
#include "calc/precise/steady_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calc/model/fatal.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/precise_law.h"
#include "tests/calc/pipe_records.h"

namespace netcalc {
namespace {

using testing::addSection;
using testing::build;
using testing::lowPressure;

// Two loops (1-2-4 and 2-3-4) fed by supply points 1 and 5, the lengths scaled by `scale`.
NetworkRecords twoLoops(int32_t scale) {
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 100 * scale, 10.0f);
  addSection(r, 2, 3, 200 * scale, 25.0f, 2);
  addSection(r, 3, 4, 150 * scale, 5.0f);
  addSection(r, 4, 1, 250 * scale, 40.0f, 2);
  addSection(r, 2, 4, 90 * scale, 12.0f);
  addSection(r, 3, 5, 60 * scale, 8.0f);
  r.sourceNode = {1, 5};
  r.sourcePressure = {300.0f, 290.0f};
  return r;
}

// What flows into each node less what it takes: 0 at every node but a supply point.
void expectConserved(const PipeNetwork& net, const SteadyState& s) {
  std::vector<double> balance(net.nodeDemand);
  for (int32_t k = 0; k < net.sectionCount(); ++k) {
    balance[net.sectionStart[k]] += s.flow[k];
    balance[net.sectionEnd[k]] -= s.flow[k];
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    bool fixed = false;
    for (int32_t f : net.fixedNode) fixed = fixed || f == n;
    if (!fixed) {
      EXPECT_NEAR(balance[n], 0.0, 1e-6 * net.totalFlow) << "node " << n;
    }
  }
}

double lossOf(const PipeNetwork& net, int32_t k, double q) {
  const PrecisePipe pipe =
      precisePipe(net.roughnessFactor, net.viscosityFactor, net.innerDiameter[net.sectionPipe[k]]);
  return preciseLoss(pipe, net.sectionLength[k], q).loss;
}

TEST(SteadyStateTest, RingFedOppositeItsLoadSplitsTheLoadInHalves) {
  // Ring 1-2-3-4-1 of equal sections, supply point at 1, 40 m3/h taken at 3: by symmetry
  // 20 m3/h along each side, and node 3 lies two losses of 20 m3/h below node 1.
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 100);
  addSection(r, 2, 3, 100);
  addSection(r, 4, 3, 100);
  addSection(r, 1, 4, 100);
  r.consumerNode = {3};
  r.consumerFlow = {40.0f};
  r.sourceNode = {1};
  r.sourcePressure = {300.0f};
  const PipeNetwork net = build(r);
  const SteadyState s = solveSteadyState(net);
  for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(s.flow[k], 20.0, 20.0 * 1e-9) << "section " << k;
  EXPECT_NEAR(s.pressure[2], 300.0 - 2 * lossOf(net, 0, 20.0), 1e-9);
  expectConserved(net, s);
  EXPECT_LT(s.stats.imbalance, 1e-6 * net.totalFlow);
}

TEST(SteadyStateTest, TwoEqualSupplyPointsShareAChainLoadedInTheMiddle) {
  // 1 - 2 - 3 with both ends held at 250 kgf/m2 and a path load on both sections: the
  // middle node is fed from both sides alike; the loads stay out of the total where they
  // lie at the second supply point.
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 150, 30.0f);
  addSection(r, 2, 3, 150, 30.0f);
  r.sourceNode = {1, 3};
  r.sourcePressure = {250.0f, 250.0f};
  const PipeNetwork net = build(r);
  EXPECT_DOUBLE_EQ(net.totalFlow, 45.0);  // 15 at node 1 and 30 at node 2; not the 15 at 3
  const SteadyState s = solveSteadyState(net);
  EXPECT_NEAR(s.flow[0], 15.0, 1e-9);
  EXPECT_NEAR(s.flow[1], -15.0, 1e-9);
  EXPECT_NEAR(s.pressure[1], 250.0 - lossOf(net, 0, 15.0), 1e-9);
}

TEST(SteadyStateTest, BridgeBetweenEqualPressuresCarriesNoFlow) {
  // A balanced bridge: 1-2-4 and 1-3-4 alike, 2-3 across. 2 and 3 stand at the same
  // pressure, so the bridge's flow is 0, where the slope of the law vanishes.
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 120);
  addSection(r, 1, 3, 120);
  addSection(r, 2, 4, 80);
  addSection(r, 3, 4, 80);
  addSection(r, 2, 3, 50, 0.0f, 2);
  r.consumerNode = {4};
  r.consumerFlow = {60.0f};
  r.sourceNode = {1};
  r.sourcePressure = {300.0f};
  const PipeNetwork net = build(r);
  const SteadyState s = solveSteadyState(net);
  EXPECT_NEAR(s.flow[4], 0.0, 1e-6 * net.totalFlow);
  EXPECT_NEAR(s.flow[0], 30.0, 1e-4);
  expectConserved(net, s);
}

TEST(SteadyStateTest, WarmStartAndSizeFreeStartMeetTheSameState) {
  const PipeNetwork net = build(twoLoops(1));
  SteadyStateSolver solver(net, SparseFactor::Form::kSimplicial);
  SteadyState cold;
  solver.solve(cold);
  SteadyState warm;
  warm.flow = {50, 20, 10, -40, 10, -20};  // a start far from the state, continuity aside
  solver.solve(warm);
  for (int32_t k = 0; k < net.sectionCount(); ++k) {
    EXPECT_NEAR(warm.flow[k], cold.flow[k], 1e-4 * std::max(1.0, std::fabs(cold.flow[k])));
  }
  expectConserved(net, cold);
  // Around the loop 1-2-4 the losses add up to 0.
  EXPECT_NEAR(
      lossOf(net, 0, cold.flow[0]) + lossOf(net, 4, cold.flow[4]) + lossOf(net, 3, cold.flow[3]),
      0.0, 1e-6);
}

TEST(SteadyStateTest, LossSensitivityOfATreeFollowsThePathToTheNode) {
  // Supply 1 -> 2, then 3 -> 2 drawn against the gas and a branch 2 -> 4. Node 3 stands at
  // P1 - F(1->2) + F(3->2): dP3/dF is -1, +1 and 0 for the branch, whose loss does not lie
  // on the way; nothing moves a supply point. Network nodes 0..3 are file nodes 1..4.
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 300, 10.0f);
  addSection(r, 3, 2, 200, 20.0f);
  addSection(r, 2, 4, 100, 6.0f);
  r.sourceNode = {1};
  r.sourcePressure = {300.0f};
  const PipeNetwork net = build(r);
  SteadyStateSolver solver(net, SparseFactor::Form::kSimplicial);
  SteadyState state;
  solver.solve(state);
  const struct {
    int32_t node;
    std::vector<double> sensitivity;
  } cases[] = {
      {2, {-1.0, 1.0, 0.0}}, {3, {-1.0, 0.0, -1.0}}, {1, {-1.0, 0.0, 0.0}}, {0, {0.0, 0.0, 0.0}}};
  for (const auto& c : cases) {
    const std::vector<double> got = solver.lossSensitivity(c.node);
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[k], c.sensitivity[k], 1e-9) << "node " << c.node << " section " << k;
    }
  }
}

TEST(SteadyStateTest, LossSensitivityInLoopsIsTheFiniteDifferenceOfTheSolve) {
  // Two loops and two supply points. A section's loss grows with its length at a given
  // flow, F(L + dL) = F(L) (1 + dL / L); so lengthening section k by one metre in ten
  // thousand and solving again moves node 3 by dP3/dF_k x F_k / 10000, to first order.
  PipeNetwork net = build(twoLoops(100));
  const int32_t node = 2;  // file node 3
  ASSERT_EQ(net.nodeNumber[node], 3);
  SteadyStateSolver solver(net, SparseFactor::Form::kSimplicial);
  SteadyState base;
  solver.solve(base);
  const std::vector<double> sensitivity = solver.lossSensitivity(node);
  for (int32_t k = 0; k < net.sectionCount(); ++k) {
    PipeNetwork longer = net;
    longer.sectionLength[k] += 1;
    SteadyState moved = solveSteadyState(longer);
    const double expected = sensitivity[k] * lossOf(net, k, base.flow[k]) / net.sectionLength[k];
    const double change = moved.pressure[node] - base.pressure[node];
    EXPECT_NEAR(change, expected, 1e-3 * std::fabs(expected) + 1e-9) << "section " << k;
  }
}

TEST(SteadyStateTest, ValuesThatAreNotFiniteEndTheRun) {
  NetworkRecords r = lowPressure();
  addSection(r, 1, 2, 100, 10.0f);
  r.sourceNode = {1};
  r.sourcePressure = {std::nanf("")};
  const PipeNetwork net = build(r);
  try {
    solveSteadyState(net);
    FAIL() << "no fault";
  } catch (const FatalError& fault) {
    EXPECT_EQ(fault.status(), 1);
    EXPECT_EQ(fault.message(), "Точный расчет потоков не сходится\n");
  }
}

TEST(PipeNetworkTest, FaultsNameTheFileNumber) {
  NetworkRecords r = lowPressure();
  addSection(r, 10, 20, 100);
  addSection(r, 30, 40, 100);
  r.sourceNode = {10};
  r.sourcePressure = {300.0f};
  NetworkFault fault;
  buildPipeNetwork(r, fault);
  EXPECT_EQ(fault.kind, NetworkFault::Kind::kUnconnected);
  EXPECT_EQ(fault.number, 30);
  r.consumerNode = {99};
  r.consumerFlow = {5.0f};
  buildPipeNetwork(r, fault);
  EXPECT_EQ(fault.kind, NetworkFault::Kind::kConsumerNotFound);
  EXPECT_EQ(fault.number, 99);
}

}  // namespace
}  // namespace netcalc
