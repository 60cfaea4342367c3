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

// The lowest pressure of the steady state with `extra` taken at `node`, or -infinity when
// it does not settle.
double lowestWith(PipeNetwork& net, SteadyStateSolver& solver, const SteadyState& start,
                  int32_t node, double extra) {
  const double demand = net.nodeDemand[node];
  net.nodeDemand[node] = demand + extra;
  SteadyState state;
  state.flow = start.flow;
  state.pressure = start.pressure;
  double lowest = -std::numeric_limits<double>::infinity();
  try {
    solver.solve(state);
    lowest = *std::min_element(state.pressure.begin(), state.pressure.end());
  } catch (const FatalError&) {
  }
  net.nodeDemand[node] = demand;
  return lowest;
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
  explicit Worker(const PipeNetwork& network) : net(network), solver(net) {}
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

  // f(x) = lowest pressure - target: f(lo) >= 0 > f(hi).
  double lo = 0, flo = baseLowest - heldTarget;
  double hi = estimate, fhi = lowestWith(net, solver, base, node, hi) - heldTarget;
  int solves = 1;
  while (fhi >= 0 && hi < ceiling && solves < kReserveSolves) {
    lo = hi;
    flo = fhi;
    hi = std::min(2 * hi, ceiling);
    fhi = lowestWith(net, solver, base, node, hi) - heldTarget;
    ++solves;
  }
  if (fhi >= 0) return hi;
  int sameSide = 0;  // the Illinois rule: the end kept twice has its value halved
  while (hi - lo > std::max(kReserveShare * lo, kReserveFlow) && solves < kReserveSolves) {
    double x = 0.5 * (lo + hi);
    if (std::isfinite(fhi)) {
      const double weightLo = sameSide >= 2 ? 0.5 * flo : flo;
      const double weightHi = sameSide <= -2 ? 0.5 * fhi : fhi;
      x = lo + (hi - lo) * weightLo / (weightLo - weightHi);
      // Keep the trial well inside the bracket, so that it shrinks from both ends.
      const double margin = 0.1 * (hi - lo);
      x = std::clamp(x, lo + margin, hi - margin);
    }
    const double fx = lowestWith(net, solver, base, node, x) - heldTarget;
    ++solves;
    if (fx >= 0) {
      lo = x;
      flo = fx;
      sameSide = sameSide > 0 ? sameSide + 1 : 1;
    } else {
      hi = x;
      fhi = fx;
      sameSide = sameSide < 0 ? sameSide - 1 : -1;
    }
  }
  return lo;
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
        if (!workers[w]) workers[w] = std::make_unique<Worker>(network);
        reserve[free[k]] =
            nodeReserve(workers[w]->net, workers[w]->solver, base, free[k], heldTarget);
      },
      msg::kReserveProgress);
  return reserve;
}

}  // namespace netcalc
