#include "calc/precise/reserve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/precise_law.h"
#include "calc/precise/task_pool.h"

namespace netcalc {
namespace {

// Most solves one node's reserve may take; the bracket halves at least every other one.
constexpr int kReserveSolves = 60;
// A load this many times the network's total flow is beyond any reserve worth the name: the
// search stops growing there.
constexpr double kReserveCeiling = 1e4;
// Most Newton steps of a trial warm-started from a neighbouring one.
constexpr int kWarmSteps = 40;

// One trial load at the node: the load, the lowest pressure of its steady state less the
// target (-infinity when it does not settle), and the state (to warm-start the next).
struct Trial {
  double load = 0;
  double margin = 0;
  SteadyState state;
};

// The trial of `extra` taken at `node`, warm-started from `start`, or where that does not
// settle within kWarmSteps from the base state (a start near a section at about zero flow
// can hold Newton's method there).
Trial trialOf(PipeNetwork& net, SteadyStateSolver& solver, const SteadyState& start,
              const SteadyState& base, int32_t node, double extra, double heldTarget) {
  const double demand = net.nodeDemand[node];
  net.nodeDemand[node] = demand + extra;
  Trial trial;
  trial.load = extra;
  trial.margin = -std::numeric_limits<double>::infinity();
  for (const SteadyState* from : {&start, &base}) {
    trial.state.flow = from->flow;
    trial.state.pressure = from->pressure;
    try {
      solver.solve(trial.state, kStopShare, from == &base ? kSteadyStateStepLimit : kWarmSteps);
      trial.margin =
          *std::min_element(trial.state.pressure.begin(), trial.state.pressure.end()) - heldTarget;
      break;
    } catch (const FatalError&) {
    }
    if (from == &base) break;
  }
  net.nodeDemand[node] = demand;
  return trial;
}

// dP_m / d(load at node) = -lambda_m, lambda = (A G^-1 A^T)^-1 e_node, from the solver's
// loss sensitivity (lambda_start - lambda_end) / g_s of every section: lambda is 0 at a
// supply point and follows the sections outwards. g_s is the floored slope that the solver's
// last step used at the base flows (steady_state.h).
std::vector<double> loadSensitivity(const PipeNetwork& net, const NodeIncidence& at,
                                    const SteadyStateSolver& solver, const SteadyState& base,
                                    int32_t node) {
  const std::vector<double> lossSensitivity = solver.lossSensitivity(node);
  const double total = net.totalFlow > 0 ? net.totalFlow : 1.0;
  std::vector<double> lambda(static_cast<std::size_t>(net.nodeCount()), 0.0);
  std::vector<char> known(lambda.size(), 0);
  std::vector<int32_t> queue;
  for (int32_t f : net.fixedNode) {
    if (!known[f]) queue.push_back(f);
    known[f] = 1;
  }
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const int32_t n = queue[k];
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      const int32_t s = at.sections[j];
      const int32_t o = otherEnd(net, s, n);
      if (known[o]) continue;
      const PrecisePipe pipe = precisePipe(net.roughnessFactor, net.viscosityFactor,
                                           net.innerDiameter[net.sectionPipe[s]]);
      const double length = net.sectionLength[s];
      const double slope = std::max(preciseLoss(pipe, length, base.flow[s]).slope,
                                    preciseLoss(pipe, 1.0, kZeroFlowShare * total).slope * length);
      const double difference = lossSensitivity[s] * slope;  // lambda_start - lambda_end
      lambda[o] = net.sectionStart[s] == n ? lambda[n] - difference : lambda[n] + difference;
      known[o] = 1;
      queue.push_back(o);
    }
  }
  return lambda;
}

struct Worker {
  Worker(const PipeNetwork& network, const SteadyState& base)
      : net(network), solver(net, SparseFactor::Form::kSimplicial) {
    solver.keepFactorisation(base);
  }
  PipeNetwork net;
  SteadyStateSolver solver;
};

}  // namespace

double nodeReserve(PipeNetwork& net, SteadyStateSolver& solver, const SteadyState& base,
                   int32_t node, double heldTarget) {
  const double baseLowest = *std::min_element(base.pressure.begin(), base.pressure.end());
  if (baseLowest < heldTarget) return 0.0;
  // The linearisation at the base state: the solve from the settled base state takes one
  // step and leaves its factorisation for the adjoint.
  SteadyState settled = base;
  solver.solve(settled);
  const NodeIncidence at = nodeIncidence(net);
  const std::vector<double> lambda = loadSensitivity(net, at, solver, base, node);
  double estimate = std::numeric_limits<double>::infinity();
  for (int32_t m = 0; m < net.nodeCount(); ++m) {
    if (lambda[m] > 0) estimate = std::min(estimate, (base.pressure[m] - heldTarget) / lambda[m]);
  }
  const double ceiling = kReserveCeiling * std::max(net.totalFlow, 1.0);
  if (!std::isfinite(estimate) || estimate <= 0) estimate = kReserveFlow;
  estimate = std::min(estimate, ceiling);

  // The margin (lowest pressure less the target) holds at `lo` and fails at `hi`. Each trial
  // starts from the settled state of the nearer end, so that a solve walks a short way.
  Trial lo{0, baseLowest - heldTarget, base};
  Trial hi = trialOf(net, solver, base, base, node, estimate, heldTarget);
  int solves = 1;
  while (hi.margin >= 0 && hi.load < ceiling && solves < kReserveSolves) {
    lo = std::move(hi);
    hi = trialOf(net, solver, lo.state, base, node, std::min(2 * lo.load, ceiling), heldTarget);
    ++solves;
  }
  if (hi.margin >= 0) return hi.load;
  // Regula falsi with the Illinois rule: the end kept twice running has its margin halved
  // (each time again), so that the trials close in on the reserve from both sides.
  double loMargin = lo.margin, hiMargin = hi.margin;
  int side = 0;  // +1: the last trial held, -1: it failed
  while (hi.load - lo.load > std::max(kReserveShare * lo.load, kReserveFlow) &&
         solves < kReserveSolves) {
    double x = 0.5 * (lo.load + hi.load);
    if (std::isfinite(hiMargin)) {
      x = lo.load + (hi.load - lo.load) * loMargin / (loMargin - hiMargin);
      // Keep the trial well inside the bracket, so that it shrinks from both ends.
      const double margin = 0.1 * (hi.load - lo.load);
      x = std::clamp(x, lo.load + margin, hi.load - margin);
    }
    const bool nearLo = x - lo.load <= hi.load - x || !std::isfinite(hi.margin);
    Trial t = trialOf(net, solver, nearLo ? lo.state : hi.state, base, node, x, heldTarget);
    ++solves;
    if (t.margin >= 0) {
      if (side > 0) hiMargin *= 0.5;
      lo = std::move(t);
      loMargin = lo.margin;
      side = 1;
    } else {
      if (side < 0) loMargin *= 0.5;
      hi = std::move(t);
      hiMargin = hi.margin;
      side = -1;
    }
  }
  return lo.load;
}

std::vector<double> studyReserves(const PipeNetwork& network, const SteadyState& base,
                                  double heldTarget, int threads) {
  const int32_t nodes = network.nodeCount();
  std::vector<double> reserve(static_cast<std::size_t>(nodes),
                              std::numeric_limits<double>::quiet_NaN());
  std::vector<char> fixed(reserve.size(), 0);
  for (int32_t f : network.fixedNode) fixed[f] = 1;
  std::vector<int32_t> free;
  for (int32_t n = 0; n < nodes; ++n) {
    if (!fixed[n]) free.push_back(n);
  }
  threads = std::clamp(threads, 1, std::max<int>(1, static_cast<int>(free.size())));
  std::vector<std::unique_ptr<Worker>> workers(static_cast<std::size_t>(threads));
  runTasks(
      static_cast<int32_t>(free.size()), threads,
      [&](int32_t k, int w) {
        if (!workers[w]) workers[w] = std::make_unique<Worker>(network, base);
        reserve[free[k]] =
            nodeReserve(workers[w]->net, workers[w]->solver, base, free[k], heldTarget);
      },
      msg::kReserveProgress);
  return reserve;
}

}  // namespace netcalc
