// The precise steady-state solver on small networks whose steady state symmetry or a hand
// calculation fixes; the independent check on many networks is tests/tools/precise_check.py.
#include "calc/precise/steady_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

TEST(SteadyStateTest, LastStepSolveGivesTheFiniteDifferenceOfAWeighedSum) {
  // A design's adjoint: x = M^-1 c for the last Newton step's matrix M, c weighing the free
  // nodes, gives d(c . P) / dF_k = (x_start - x_end) / F'_k for every section k. Lengthening
  // section k by one metre in ten thousand and solving again checks it to first order, as
  // LossSensitivityInLoopsIsTheFiniteDifferenceOfTheSolve does for one node.
  PipeNetwork net = build(twoLoops(100));
  SteadyStateSolver solver(net, SparseFactor::Form::kSimplicial);
  SteadyState base;
  solver.solve(base);
  std::vector<double> c(static_cast<std::size_t>(net.nodeCount()), 0.0);
  for (int32_t n = 0; n < net.nodeCount(); ++n) c[n] = 1.0 + 0.5 * n;
  for (int32_t f : net.fixedNode) c[f] = 7.0;  // not read
  auto weighed = [&](const SteadyState& s) {
    double sum = 0;
    for (int32_t n = 0; n < net.nodeCount(); ++n) sum += c[n] * s.pressure[n];
    return sum;  // the supply points' pressures are held: they add the same to both
  };
  for (bool refine : {true, false}) {
    const std::vector<double> x = solver.solveLastStep(c, refine);
    ASSERT_EQ(x.size(), c.size());
    for (int32_t f : net.fixedNode) EXPECT_EQ(x[f], 0.0);
    for (int32_t k = 0; k < net.sectionCount(); ++k) {
      PipeNetwork longer = net;
      longer.sectionLength[k] += 1;
      const SteadyState moved = solveSteadyState(longer);
      const double sensitivity =
          (x[net.sectionStart[k]] - x[net.sectionEnd[k]]) / solver.lastStepSlope(k);
      const double expected = sensitivity * lossOf(net, k, base.flow[k]) / net.sectionLength[k];
      const double change = weighed(moved) - weighed(base);
      EXPECT_NEAR(change, expected, 1e-3 * std::fabs(expected) + 1e-9)
          << "section " << k << (refine ? " refined" : " rough");
    }
  }
}

// The pressure of every node of `a` and of `b` with the same file number, within `share` of
// the largest drop of `a`.
void expectSamePressures(const PipeNetwork& a, const SteadyState& sa, const PipeNetwork& b,
                         const SteadyState& sb, double share) {
  double highest = sa.pressure[0], lowest = sa.pressure[0];
  for (double p : sa.pressure) {
    highest = std::max(highest, p);
    lowest = std::min(lowest, p);
  }
  for (int32_t n = 0; n < b.nodeCount(); ++n) {
    for (int32_t m = 0; m < a.nodeCount(); ++m) {
      if (a.nodeNumber[m] != b.nodeNumber[n]) continue;
      EXPECT_NEAR(sa.pressure[m], sb.pressure[n], share * (highest - lowest))
          << "node " << b.nodeNumber[n];
    }
  }
}

TEST(SteadyStateTest, KeptFactorisationMeetsTheStateOfADirectSolve) {
  // Sizes changed after the factorisation was kept, as a design's pass changes them: each
  // solve from the kept state by preconditioned gradients meets the state of a direct solve
  // of the same sizes, and does not depend on the solves before it.
  const PipeNetwork start = build(twoLoops(100));
  const struct {
    const char* name;
    std::vector<int32_t> pipe;  // by section
  } cases[] = {{"as kept", {1, 2, 1, 2, 1, 1}},
               {"one enlarged", {1, 3, 1, 2, 1, 1}},
               {"three changed", {2, 2, 3, 1, 1, 2}},
               {"all largest", {3, 3, 3, 3, 3, 3}}};
  PipeNetwork net = start;
  SteadyStateSolver kept(net, SparseFactor::Form::kSimplicial);
  SteadyState base;
  kept.solve(base);
  kept.keepFactorisation(base);
  std::vector<SteadyState> inTurn;
  long preconditioned = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net.sectionPipe = c.pipe;
    SteadyState s = base;
    kept.solve(s);
    preconditioned += s.stats.preconditionedSteps;
    const SteadyState direct = solveSteadyState(net);
    expectSamePressures(net, direct, net, s, 1e-5);
    expectConserved(net, s);
    inTurn.push_back(s);
  }
  EXPECT_GT(preconditioned, 0);
  // The last case alone, on a solver that kept the same factorisation: the same bytes.
  PipeNetwork alone = start;
  SteadyStateSolver fresh(alone, SparseFactor::Form::kSimplicial);
  fresh.keepFactorisation(base);
  alone.sectionPipe = cases[3].pipe;
  SteadyState s = base;
  fresh.solve(s);
  EXPECT_EQ(s.pressure, inTurn.back().pressure);
  EXPECT_EQ(s.flow, inTurn.back().flow);
}

TEST(SteadyStateTest, RegimeIsTheSteadyStateOfTheNetworkWithoutTheSection) {
  // The two loops with a tail 4 -> 6 -> 7; each regime against the network whose records
  // leave the section out, its path load kept at its two ends (as consumers) and the
  // nodes beyond it (with their loads) gone.
  NetworkRecords whole = twoLoops(100);
  addSection(whole, 4, 6, 8000, 6.0f, 2);
  addSection(whole, 6, 7, 5000, 2.0f);
  whole.consumerNode = {6, 7};
  whole.consumerFlow = {4.0f, 3.0f};
  const PipeNetwork net = build(whole);
  SteadyStateSolver solver(net, SparseFactor::Form::kSimplicial);
  SteadyState base;
  solver.solve(base);
  solver.keepFactorisation(base);
  const struct {
    int32_t out;               // section, 0-based
    std::vector<int32_t> cut;  // file numbers of the nodes cut off
  } cases[] = {{4, {}}, {0, {}}, {3, {}}, {7, {7}}, {6, {6, 7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("section " + std::to_string(c.out + 1));
    NetworkRecords rest = whole;
    rest.sectionStart.clear();
    rest.sectionEnd.clear();
    rest.sectionLength.clear();
    rest.sectionLoad.clear();
    rest.sectionPipe.clear();
    rest.consumerNode.clear();
    rest.consumerFlow.clear();
    auto isCut = [&](int32_t number) {
      return std::find(c.cut.begin(), c.cut.end(), number) != c.cut.end();
    };
    for (std::size_t k = 0; k < whole.sectionStart.size(); ++k) {
      const int32_t a = whole.sectionStart[k], b = whole.sectionEnd[k];
      if (static_cast<int32_t>(k) == c.out) {
        for (int32_t end : {a, b}) {
          if (!isCut(end)) {
            rest.consumerNode.push_back(end);
            rest.consumerFlow.push_back(whole.sectionLoad[k] / 2);
          }
        }
      } else if (!isCut(a) && !isCut(b)) {
        addSection(rest, a, b, whole.sectionLength[k], whole.sectionLoad[k], whole.sectionPipe[k]);
      }
    }
    for (std::size_t k = 0; k < whole.consumerNode.size(); ++k) {
      if (!isCut(whole.consumerNode[k])) {
        rest.consumerNode.push_back(whole.consumerNode[k]);
        rest.consumerFlow.push_back(whole.consumerFlow[k]);
      }
    }
    const PipeNetwork restNet = build(rest);
    const SteadyState truth = solveSteadyState(restNet);
    std::vector<char> supplied(static_cast<std::size_t>(net.nodeCount()), 1);
    for (int32_t n = 0; n < net.nodeCount(); ++n) supplied[n] = !isCut(net.nodeNumber[n]);
    solver.setRegime(c.out, supplied);
    SteadyState s = base;
    solver.solve(s);
    EXPECT_EQ(s.flow[c.out], 0.0);
    expectSamePressures(restNet, truth, net, s, 1e-5);
    // A node cut off keeps the pressure it started from.
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (!supplied[n]) {
        EXPECT_EQ(s.pressure[n], base.pressure[n]);
      }
    }
  }
  // Back to the whole network: its own state again.
  solver.clearRegime();
  SteadyState again = base;
  solver.solve(again);
  expectSamePressures(net, base, net, again, 1e-7);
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
