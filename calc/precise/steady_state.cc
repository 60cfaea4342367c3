#include "calc/precise/steady_state.h"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/precise_law.h"

namespace netcalc {
namespace {

using Matrix = Eigen::SparseMatrix<double>;
using Vector = Eigen::VectorXd;

// Fewest halvings of the line search's step before the step is taken as it stands.
constexpr int kLineSearchHalvings = 30;
constexpr int kRefinementSteps = 1;

[[noreturn]] void diverges() { fatalText(kStatusDataFault, msg::kPreciseDiverges); }

}  // namespace

struct SteadyStateSolver::Impl {
  std::vector<int32_t> freeIndex;  // row of a free node, -1 for a supply point
  int32_t freeCount = 0;
  Matrix matrix;  // lower triangle of A G^-1 A^T
  // Per section: where its weight goes among the matrix's values (-1: nowhere).
  std::vector<int32_t> diagonalStart, diagonalEnd, offDiagonal;
  Eigen::SimplicialLDLT<Matrix, Eigen::Lower> factor;
  std::vector<PrecisePipe> pipes;  // by size number

  // Working values of one step, by section and by node.
  std::vector<double> loss, slope, trialFlow, trialPressure, newFlow, newPressure;
};

namespace {

int32_t valueIndex(const Matrix& m, int32_t row, int32_t col) {
  const int* begin = m.innerIndexPtr() + m.outerIndexPtr()[col];
  const int* end = m.innerIndexPtr() + m.outerIndexPtr()[col + 1];
  const int* at = std::lower_bound(begin, end, row);
  return static_cast<int32_t>(at - m.innerIndexPtr());
}

}  // namespace

SteadyStateSolver::SteadyStateSolver(const PipeNetwork& network)
    : network_(network), impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  const int32_t nodes = network.nodeCount();
  const int32_t sections = network.sectionCount();
  m.freeIndex.assign(static_cast<std::size_t>(nodes), 0);
  for (int32_t n : network.fixedNode) m.freeIndex[n] = -1;
  for (int32_t n = 0; n < nodes; ++n) {
    if (m.freeIndex[n] == 0)
      m.freeIndex[n] = m.freeCount++;
    else
      m.freeIndex[n] = -1;
  }
  std::vector<Eigen::Triplet<double>> pattern;
  pattern.reserve(static_cast<std::size_t>(3 * sections));
  for (int32_t s = 0; s < sections; ++s) {
    const int32_t a = m.freeIndex[network.sectionStart[s]];
    const int32_t b = m.freeIndex[network.sectionEnd[s]];
    if (a >= 0) pattern.emplace_back(a, a, 1.0);
    if (b >= 0) pattern.emplace_back(b, b, 1.0);
    if (a >= 0 && b >= 0) pattern.emplace_back(std::max(a, b), std::min(a, b), 1.0);
  }
  m.matrix.resize(m.freeCount, m.freeCount);
  m.matrix.setFromTriplets(pattern.begin(), pattern.end());
  m.matrix.makeCompressed();
  m.diagonalStart.assign(static_cast<std::size_t>(sections), -1);
  m.diagonalEnd.assign(static_cast<std::size_t>(sections), -1);
  m.offDiagonal.assign(static_cast<std::size_t>(sections), -1);
  for (int32_t s = 0; s < sections; ++s) {
    const int32_t a = m.freeIndex[network.sectionStart[s]];
    const int32_t b = m.freeIndex[network.sectionEnd[s]];
    if (a >= 0) m.diagonalStart[s] = valueIndex(m.matrix, a, a);
    if (b >= 0) m.diagonalEnd[s] = valueIndex(m.matrix, b, b);
    if (a >= 0 && b >= 0) m.offDiagonal[s] = valueIndex(m.matrix, std::max(a, b), std::min(a, b));
  }
  if (m.freeCount > 0) m.factor.analyzePattern(m.matrix);
  for (float d : network.innerDiameter) {
    m.pipes.push_back(d > 0 ? precisePipe(network.roughnessFactor, network.viscosityFactor, d)
                            : PrecisePipe{0, 0, 1});
  }
}

SteadyStateSolver::~SteadyStateSolver() = default;

namespace {

// Largest |imbalance| over the free nodes of the flows.
double largestImbalance(const PipeNetwork& net, const std::vector<int32_t>& freeIndex,
                        const std::vector<double>& flow, std::vector<double>& scratch) {
  scratch.assign(net.nodeDemand.begin(), net.nodeDemand.end());
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    scratch[net.sectionStart[s]] += flow[s];
    scratch[net.sectionEnd[s]] -= flow[s];
  }
  double largest = 0;
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (freeIndex[n] >= 0) largest = std::max(largest, std::fabs(scratch[n]));
  }
  return largest;
}

}  // namespace

void SteadyStateSolver::solve(SteadyState& state) {
  const PipeNetwork& net = network_;
  Impl& m = *impl_;
  const int32_t nodes = net.nodeCount();
  const int32_t sections = net.sectionCount();
  const double total = net.totalFlow > 0 ? net.totalFlow : 1.0;
  double highest = net.fixedPressure.empty() ? 0.0 : net.fixedPressure[0];
  for (double p : net.fixedPressure) highest = std::max(highest, p);

  std::vector<double>& flow = state.flow;
  std::vector<double>& pressure = state.pressure;
  bool started = flow.size() == static_cast<std::size_t>(sections);
  if (!started) {
    // Size-free start: the same flow in every section, in its own direction.
    flow.assign(static_cast<std::size_t>(sections),
                total / std::sqrt(static_cast<double>(std::max(sections, 1))));
  }
  if (pressure.size() != static_cast<std::size_t>(nodes)) {
    pressure.assign(static_cast<std::size_t>(nodes), highest);
  }
  for (std::size_t j = 0; j < net.fixedNode.size(); ++j) {
    pressure[net.fixedNode[j]] = net.fixedPressure[j];
  }
  m.loss.resize(sections);
  m.slope.resize(sections);
  m.newFlow.resize(sections);
  m.newPressure = pressure;
  std::vector<double> scratch;
  std::vector<double> floorSlope(m.pipes.size());
  for (std::size_t p = 0; p < m.pipes.size(); ++p) {
    floorSlope[p] = preciseLoss(m.pipes[p], 1.0, kZeroFlowShare * total).slope;
  }

  auto lawOf = [&](int32_t s, double q) {
    return preciseLoss(m.pipes[net.sectionPipe[s]], net.sectionLength[s], q);
  };
  // Scaled residual of flows q and pressures p: energy residuals over the drop, node
  // imbalances over the total flow.
  auto merit = [&](const std::vector<double>& q, const std::vector<double>& p, double drop) {
    double sum = 0;
    for (int32_t s = 0; s < sections; ++s) {
      const double e =
          (lawOf(s, q[s]).loss - (p[net.sectionStart[s]] - p[net.sectionEnd[s]])) / drop;
      sum += e * e;
    }
    scratch.assign(net.nodeDemand.begin(), net.nodeDemand.end());
    for (int32_t s = 0; s < sections; ++s) {
      scratch[net.sectionStart[s]] += q[s];
      scratch[net.sectionEnd[s]] -= q[s];
    }
    for (int32_t n = 0; n < nodes; ++n) {
      if (m.freeIndex[n] >= 0) sum += (scratch[n] / total) * (scratch[n] / total);
    }
    return sum;
  };

  SteadyStateStats& stats = state.stats;
  stats = {};
  Vector rhs(m.freeCount), solution(m.freeCount), refinement(m.freeCount);
  for (;;) {
    if (++stats.iterations > kSteadyStateStepLimit) diverges();
    // The linear system of this step.
    double* values = m.matrix.valuePtr();
    std::fill(values, values + m.matrix.nonZeros(), 0.0);
    rhs.setZero();
    for (int32_t n = 0; n < nodes; ++n) {
      if (m.freeIndex[n] >= 0) rhs[m.freeIndex[n]] = -net.nodeDemand[n];
    }
    for (int32_t s = 0; s < sections; ++s) {
      const PreciseLoss law = lawOf(s, flow[s]);
      m.loss[s] = law.loss;
      m.slope[s] = std::max(law.slope, floorSlope[net.sectionPipe[s]] * net.sectionLength[s]);
      const double w = 1.0 / m.slope[s];
      // Q_new = Q - (F - (Pa - Pb)) / g: into b, out of a.
      const double carried = flow[s] - m.loss[s] * w;
      const int32_t a = net.sectionStart[s], b = net.sectionEnd[s];
      const int32_t ra = m.freeIndex[a], rb = m.freeIndex[b];
      if (ra >= 0) {
        values[m.diagonalStart[s]] += w;
        rhs[ra] -= carried;
        if (rb < 0) rhs[ra] += w * pressure[b];
      }
      if (rb >= 0) {
        values[m.diagonalEnd[s]] += w;
        rhs[rb] += carried;
        if (ra < 0) rhs[rb] += w * pressure[a];
      }
      if (ra >= 0 && rb >= 0) values[m.offDiagonal[s]] -= w;
    }
    if (m.freeCount > 0) {
      ++stats.factorisations;
      m.factor.factorize(m.matrix);
      if (m.factor.info() != Eigen::Success) diverges();
      solution = m.factor.solve(rhs);
      // Iterative refinement: the weights of sections near zero flow are large beside the
      // others, and elimination loses digits to them.
      for (int k = 0; k < kRefinementSteps; ++k) {
        refinement = rhs - m.matrix.selfadjointView<Eigen::Lower>() * solution;
        solution += m.factor.solve(refinement);
      }
    }
    for (int32_t n = 0; n < nodes; ++n) {
      if (m.freeIndex[n] >= 0)
        m.newPressure[n] = solution[m.freeIndex[n]];
      else
        m.newPressure[n] = pressure[n];
    }
    double pressureStep = 0, flowStep = 0, lowest = highest;
    for (int32_t n = 0; n < nodes; ++n) {
      if (!std::isfinite(m.newPressure[n])) diverges();
      pressureStep = std::max(pressureStep, std::fabs(m.newPressure[n] - pressure[n]));
      lowest = std::min(lowest, m.newPressure[n]);
    }
    for (int32_t s = 0; s < sections; ++s) {
      const double drop = m.newPressure[net.sectionStart[s]] - m.newPressure[net.sectionEnd[s]];
      m.newFlow[s] = flow[s] - (m.loss[s] - drop) / m.slope[s];
      if (!std::isfinite(m.newFlow[s])) diverges();
      flowStep = std::max(flowStep, std::fabs(m.newFlow[s] - flow[s]));
    }
    const double largestDrop = std::max(highest - lowest, 1e-300);

    // Line search along the step: not on the first step of a size-free start, whose
    // pressures are no iterate yet, nor on a step that is already within the stop rule
    // (whose residual lies at rounding level, where a line search cannot tell better from
    // worse).
    const bool small = pressureStep < kStopShare * largestDrop && flowStep < kStopShare * total;
    double t = 1.0;
    if (started && !small) {
      const double before = merit(flow, pressure, largestDrop);
      m.trialFlow = m.newFlow;
      m.trialPressure = m.newPressure;
      for (int k = 0;
           k < kLineSearchHalvings && merit(m.trialFlow, m.trialPressure, largestDrop) > before;
           ++k) {
        t *= 0.5;
        for (int32_t s = 0; s < sections; ++s) {
          m.trialFlow[s] = flow[s] + t * (m.newFlow[s] - flow[s]);
        }
        for (int32_t n = 0; n < nodes; ++n) {
          m.trialPressure[n] = pressure[n] + t * (m.newPressure[n] - pressure[n]);
        }
      }
      if (t < 1.0) {
        flow.swap(m.trialFlow);
        pressure.swap(m.trialPressure);
      } else {
        flow.swap(m.newFlow);
        pressure.swap(m.newPressure);
      }
    } else {
      flow.swap(m.newFlow);
      pressure.swap(m.newPressure);
    }
    started = true;
    m.newPressure.resize(static_cast<std::size_t>(nodes));

    stats.pressureStep = pressureStep;
    stats.largestDrop = largestDrop;
    stats.imbalance = largestImbalance(net, m.freeIndex, flow, scratch);
    if (small && stats.imbalance < kStopShare * total) break;
  }
  double residual = 0;
  for (int32_t s = 0; s < sections; ++s) {
    const double drop = pressure[net.sectionStart[s]] - pressure[net.sectionEnd[s]];
    residual = std::max(residual, std::fabs(lawOf(s, flow[s]).loss - drop));
  }
  stats.residual = residual;
}

SteadyState solveSteadyState(const PipeNetwork& network) {
  SteadyStateSolver solver(network);
  SteadyState state;
  solver.solve(state);
  return state;
}

}  // namespace netcalc
