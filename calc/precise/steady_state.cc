#include "calc/precise/steady_state.h"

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
constexpr double kStartShare = 0.05;

[[noreturn]] void diverges() { fatalText(kStatusDataFault, msg::kPreciseDiverges); }

}  // namespace

struct SteadyStateSolver::Impl {
  explicit Impl(const PipeNetwork& network) : net(network) {}

  // The step's linear system at the flows and pressures of the iterate: matrix values,
  // right-hand side, and each section's loss and (floored) slope.
  void assemble(const std::vector<double>& flow, const std::vector<double>& pressure);
  // newPressure from the linear system; newFlow from it section by section.
  void solveStep(const std::vector<double>& flow, const std::vector<double>& pressure,
                 double tolerance, SteadyStateStats& stats);
  // The step's pressures by conjugate gradients preconditioned with `pre`, from the
  // iterate's; false when kConjugateIterations do not bring the imbalance below `limit`.
  bool conjugateGradients(const std::vector<double>& pressure, double limit,
                          SteadyStateStats& stats);
  // The scratch of one run of the gradients: the preconditioned residual, the direction and
  // the matrix's product with it.
  struct GradientWork {
    Vector preconditioned, direction, product;
  };
  // At most `iterations` of the conjugate gradients on the matrix of the last assembly,
  // preconditioned as `precondition` does, from x whose residual b - M x is r; after each,
  // stop(alpha, direction) (x having moved by alpha x direction) ends them. True when stop
  // did; each iteration is counted into *counted when given.
  template <typename Stop>
  bool runGradients(Vector& x, Vector& r, int iterations, GradientWork& work, Stop stop,
                    long* counted) const;
  // z = M^-1 r for the preconditioner M: the factorisation this solve made, or the kept one.
  void precondition(const Vector& r, Vector& z) const;
  // The largest change of a section's flow that the pressures' change t x d brings: an
  // iteration whose change is within the limit leaves the flows within it of the answer
  // (the gradients converge fast), where the imbalance alone would not (a section of
  // large weight turns a small error of pressure into a large one of flow).
  double largestFlowChange(double t, const Vector& d) const;
  // The total flow, the scale of flows, and the zero-flow floor of the slopes that
  // follows from it.
  void setTotal(double flow);
  bool isOut(int32_t s) const { return regime && outOfService[s]; }
  bool isCut(int32_t n) const { return regime && cutOff[n]; }
  // Scaled residual of flows q and pressures p: energy residuals over the drop, node
  // imbalances over the total flow. `lossOfQ`, where given, holds the sections' losses at q
  // (those of the iterate, which assemble has evaluated), so that the law is not evaluated
  // again.
  double merit(const std::vector<double>& q, const std::vector<double>& p, double drop,
               const std::vector<double>* lossOfQ = nullptr);
  // Halves the step from (flow, pressure) to (newFlow, newPressure) while it does not lower
  // the merit; moves the iterate and returns the share of the step taken.
  double takeStep(std::vector<double>& flow, std::vector<double>& pressure, double drop,
                  bool search);
  // Largest |imbalance| over the free nodes.
  double largestImbalance(const std::vector<double>& flow);

  PreciseLoss lawOf(int32_t s, double q) const {
    return preciseLoss(pipes[net.sectionPipe[s]], net.sectionLength[s], q);
  }

  const PipeNetwork& net;
  double total = 1;                // the total flow, the scale of flows
  std::vector<int32_t> freeIndex;  // row of a free node, -1 for a supply point
  int32_t freeCount = 0;
  Matrix matrix;  // lower triangle of A G^-1 A^T
  // Per section: where its weight goes among the matrix's values (-1: nowhere).
  std::vector<int32_t> diagonalStart, diagonalEnd, offDiagonal;
  SparseFactor factor;
  SparseFactor::Form form = SparseFactor::Form::kSimplicial;
  SparseFactor::Ordering ordering = SparseFactor::Ordering::kMinimumDegree;
  std::vector<int32_t> rowNode;      // node of each row
  std::vector<int32_t> rowDiagonal;  // where each row's diagonal goes among the values
  // The kept factorisation (keepFactorisation), and whether this solve has made one of its
  // own that its later steps take as the preconditioner instead.
  SparseFactor kept;
  // Their copies in single precision, which make the preconditioner's solves.
  SinglePrecisionFactor keptSingle, freshSingle;
  mutable Vector cgWork;
  std::vector<double> keptSlope;  // by section, the slopes of the kept factorisation
  // The kept factorisation with the section out of service taken from it (the Sherman-
  // Morrison formula): M1^-1 r = M0^-1 r + downdate (u . M0^-1 r) M0^-1 u, u the section's
  // incidence; 0 where there is no such regime, or nodes are cut off.
  double downdate = 0;
  int32_t downdateStart = -1, downdateEnd = -1;  // rows of the section's ends (-1: held)
  Vector downdateSolution;                       // M0^-1 u
  bool keptAnalysed = false, keeping = false, fresh = false;
  bool lastFactorised = true;  // the last step was solved by a factorisation of its own
  // The next step is factorised: the line search cut the last one, solved by the
  // gradients (their answer, within the stop rule's imbalance, can still lie off the way
  // down where a section of large weight meets the stop rule's flow step).
  bool factoriseNext = false;
  // The solution with the matrix of the last step: by its factorisation, or where the step
  // was not factorised by conjugate gradients to rounding level, preconditioned as it was.
  Vector solveLast(const Vector& b) const;
  // The regime (setRegime): by section 1 when out of service, by node 1 when cut off.
  bool regime = false;
  std::vector<char> outOfService, cutOff;
  std::vector<PrecisePipe> pipes;  // by size number
  std::vector<double> floorSlope;  // by size number, per metre: F' at the zero-flow floor

  // Working values of one step, by section and by node.
  Vector rhs, solution, refinement, cgResidual;
  GradientWork stepWork;
  std::vector<double> loss, slope, trialFlow, trialPressure, newFlow, newPressure, balance;
};

namespace {

int32_t valueIndex(const Matrix& m, int32_t row, int32_t col) {
  const int* begin = m.innerIndexPtr() + m.outerIndexPtr()[col];
  const int* end = m.innerIndexPtr() + m.outerIndexPtr()[col + 1];
  const int* at = std::lower_bound(begin, end, row);
  return static_cast<int32_t>(at - m.innerIndexPtr());
}

}  // namespace

SteadyStateSolver::SteadyStateSolver(const PipeNetwork& network, SparseFactor::Form form,
                                     SparseFactor::Ordering ordering)
    : network_(network), impl_(std::make_unique<Impl>(network)) {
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
  m.rowNode.assign(static_cast<std::size_t>(m.freeCount), 0);
  m.rowDiagonal.assign(static_cast<std::size_t>(m.freeCount), 0);
  for (int32_t n = 0; n < nodes; ++n) {
    if (m.freeIndex[n] >= 0) m.rowNode[m.freeIndex[n]] = n;
  }
  for (int32_t s = 0; s < sections; ++s) {
    const int32_t a = m.freeIndex[network.sectionStart[s]];
    const int32_t b = m.freeIndex[network.sectionEnd[s]];
    if (a >= 0) m.rowDiagonal[a] = m.diagonalStart[s];
    if (b >= 0) m.rowDiagonal[b] = m.diagonalEnd[s];
  }
  m.form = form;
  m.ordering = ordering;
  if (m.freeCount > 0) m.factor.analyse(m.matrix, ordering, form);
  for (float d : network.innerDiameter) {
    m.pipes.push_back(d > 0 ? precisePipe(network.roughnessFactor, network.viscosityFactor, d)
                            : PrecisePipe{0, 0, 1});
  }
  m.setTotal(network.totalFlow);
  m.rhs.resize(m.freeCount);
  m.solution.resize(m.freeCount);
  m.refinement.resize(m.freeCount);
}

SteadyStateSolver::~SteadyStateSolver() = default;

void SteadyStateSolver::Impl::setTotal(double flow) {
  total = flow > 0 ? flow : 1.0;
  floorSlope.clear();
  for (const PrecisePipe& pipe : pipes) {
    floorSlope.push_back(preciseLoss(pipe, 1.0, kZeroFlowShare * total).slope);
  }
}

void SteadyStateSolver::Impl::assemble(const std::vector<double>& flow,
                                       const std::vector<double>& pressure) {
  double* values = matrix.valuePtr();
  std::fill(values, values + matrix.nonZeros(), 0.0);
  rhs.setZero();
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (freeIndex[n] >= 0) rhs[freeIndex[n]] = -net.nodeDemand[n];
  }
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (isOut(s)) {
      loss[s] = 0;
      slope[s] = 1;
      continue;
    }
    const PreciseLoss law = lawOf(s, flow[s]);
    loss[s] = law.loss;
    slope[s] = std::max(law.slope, floorSlope[net.sectionPipe[s]] * net.sectionLength[s]);
    const double w = 1.0 / slope[s];
    // Q_new = Q - (F - (Pa - Pb)) / g: into b, out of a.
    const double carried = flow[s] - loss[s] * w;
    const int32_t a = net.sectionStart[s], b = net.sectionEnd[s];
    const int32_t ra = freeIndex[a], rb = freeIndex[b];
    if (ra >= 0) {
      values[diagonalStart[s]] += w;
      rhs[ra] -= carried;
      if (rb < 0) rhs[ra] += w * pressure[b];
    }
    if (rb >= 0) {
      values[diagonalEnd[s]] += w;
      rhs[rb] += carried;
      if (ra < 0) rhs[rb] += w * pressure[a];
    }
    if (ra >= 0 && rb >= 0) values[offDiagonal[s]] -= w;
  }
  if (!regime) return;
  // A node cut off keeps its pressure: its row is the identity, alone (every section at it
  // is out of service).
  for (int32_t row = 0; row < freeCount; ++row) {
    if (!cutOff[rowNode[row]]) continue;
    values[rowDiagonal[row]] = 1.0;
    rhs[row] = pressure[rowNode[row]];
  }
}

void SteadyStateSolver::Impl::solveStep(const std::vector<double>& flow,
                                        const std::vector<double>& pressure, double tolerance,
                                        SteadyStateStats& stats) {
  if (freeCount > 0) {
    const double limit = kConjugateShare * tolerance * total;
    if (!(fresh || keeping) || factoriseNext || !conjugateGradients(pressure, limit, stats)) {
      ++stats.factorisations;
      if (!factor.factorise(matrix)) diverges();
      fresh = keeping;
      if (fresh) freshSingle.copy(factor);
      lastFactorised = true;
      solution = factor.solve(rhs);
      // Iterative refinement: the weights of sections near zero flow are large beside the
      // others, and elimination loses digits to them. Where the supernodal factorisation is
      // taken (towns of 10^5 sections and more) the solve meets the stop rule without it,
      // and the check of 10^6 sections takes 9 % less time.
      for (int k = 0; k < kRefinementSteps && !factor.supernodal(); ++k) {
        refinement = rhs - matrix.selfadjointView<Eigen::Lower>() * solution;
        solution += factor.solve(refinement);
      }
    }
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    newPressure[n] = freeIndex[n] >= 0 && !isCut(n) ? solution[freeIndex[n]] : pressure[n];
    if (!std::isfinite(newPressure[n])) diverges();
  }
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (isOut(s)) {
      newFlow[s] = 0;
      continue;
    }
    const double drop = newPressure[net.sectionStart[s]] - newPressure[net.sectionEnd[s]];
    newFlow[s] = flow[s] - (loss[s] - drop) / slope[s];
    if (!std::isfinite(newFlow[s])) diverges();
  }
}

void SteadyStateSolver::Impl::precondition(const Vector& r, Vector& z) const {
  const SinglePrecisionFactor& single = fresh ? freshSingle : keptSingle;
  if (single.empty()) {
    z = (fresh ? factor : kept).solve(r);
  } else {
    single.solve(r, cgWork, z);
  }
  if (fresh || downdate == 0) return;
  const double along =
      (downdateStart >= 0 ? z[downdateStart] : 0.0) - (downdateEnd >= 0 ? z[downdateEnd] : 0.0);
  z += (downdate * along) * downdateSolution;
}

double SteadyStateSolver::Impl::largestFlowChange(double t, const Vector& d) const {
  double largest = 0;
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (isOut(s)) continue;
    const int32_t a = freeIndex[net.sectionStart[s]], b = freeIndex[net.sectionEnd[s]];
    const double change = (a >= 0 ? d[a] : 0.0) - (b >= 0 ? d[b] : 0.0);
    largest = std::max(largest, std::fabs(t * change) / slope[s]);
  }
  return largest;
}

bool SteadyStateSolver::Impl::conjugateGradients(const std::vector<double>& pressure, double limit,
                                                 SteadyStateStats& stats) {
  // A row's residual is the imbalance at its node of the flows that its pressures give
  // (the flows follow from the pressures section by section), so the test is the stop
  // rule's own.
  for (int32_t row = 0; row < freeCount; ++row) solution[row] = pressure[rowNode[row]];
  const auto product = matrix.selfadjointView<Eigen::Lower>();
  cgResidual = rhs - product * solution;
  lastFactorised = false;
  if (cgResidual.lpNorm<Eigen::Infinity>() <= limit) return true;
  ++stats.preconditionedSteps;
  return runGradients(
      solution, cgResidual, kConjugateIterations, stepWork,
      [&](double alpha, const Vector& direction) {
        return cgResidual.lpNorm<Eigen::Infinity>() <= limit &&
               largestFlowChange(alpha, direction) <= limit;
      },
      &stats.conjugateIterations);
}

template <typename Stop>
bool SteadyStateSolver::Impl::runGradients(Vector& x, Vector& r, int iterations, GradientWork& work,
                                           Stop stop, long* counted) const {
  const auto product = matrix.selfadjointView<Eigen::Lower>();
  precondition(r, work.preconditioned);
  work.direction = work.preconditioned;
  double rz = r.dot(work.preconditioned);
  for (int k = 0; k < iterations; ++k) {
    if (counted) ++*counted;
    work.product = product * work.direction;
    const double alpha = rz / work.direction.dot(work.product);
    x += alpha * work.direction;
    r -= alpha * work.product;
    if (stop(alpha, work.direction)) return true;
    precondition(r, work.preconditioned);
    const double next = r.dot(work.preconditioned);
    work.direction = work.preconditioned + (next / rz) * work.direction;
    rz = next;
  }
  return false;
}

double SteadyStateSolver::Impl::largestImbalance(const std::vector<double>& flow) {
  balance.assign(net.nodeDemand.begin(), net.nodeDemand.end());
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    balance[net.sectionStart[s]] += flow[s];
    balance[net.sectionEnd[s]] -= flow[s];
  }
  double largest = 0;
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (freeIndex[n] >= 0 && !isCut(n)) largest = std::max(largest, std::fabs(balance[n]));
  }
  return largest;
}

double SteadyStateSolver::Impl::merit(const std::vector<double>& q, const std::vector<double>& p,
                                      double drop, const std::vector<double>* lossOfQ) {
  double sum = 0;
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (isOut(s)) continue;
    const double f = lossOfQ ? (*lossOfQ)[s] : lawOf(s, q[s]).loss;
    const double e = (f - (p[net.sectionStart[s]] - p[net.sectionEnd[s]])) / drop;
    sum += e * e;
  }
  balance.assign(net.nodeDemand.begin(), net.nodeDemand.end());
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    balance[net.sectionStart[s]] += q[s];
    balance[net.sectionEnd[s]] -= q[s];
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (freeIndex[n] >= 0 && !isCut(n)) sum += (balance[n] / total) * (balance[n] / total);
  }
  return sum;
}

double SteadyStateSolver::Impl::takeStep(std::vector<double>& flow, std::vector<double>& pressure,
                                         double drop, bool search) {
  double t = 1.0;
  if (search) {
    const double before = merit(flow, pressure, drop, &loss);
    trialFlow = newFlow;
    trialPressure = newPressure;
    for (int k = 0; k < kLineSearchHalvings && merit(trialFlow, trialPressure, drop) > before;
         ++k) {
      t *= 0.5;
      for (int32_t s = 0; s < net.sectionCount(); ++s) {
        trialFlow[s] = flow[s] + t * (newFlow[s] - flow[s]);
      }
      for (int32_t n = 0; n < net.nodeCount(); ++n) {
        trialPressure[n] = pressure[n] + t * (newPressure[n] - pressure[n]);
      }
    }
  }
  if (t < 1.0) {
    flow.swap(trialFlow);
    pressure.swap(trialPressure);
  } else {
    flow.swap(newFlow);
    pressure.swap(newPressure);
  }
  newFlow.resize(flow.size());
  newPressure.resize(pressure.size());
  return t;
}

void SteadyStateSolver::solve(SteadyState& state, double tolerance, int stepLimit) {
  const PipeNetwork& net = network_;
  Impl& m = *impl_;
  const std::size_t nodes = static_cast<std::size_t>(net.nodeCount());
  const std::size_t sections = static_cast<std::size_t>(net.sectionCount());
  double highest = net.fixedPressure.empty() ? 0.0 : net.fixedPressure[0];
  for (double p : net.fixedPressure) highest = std::max(highest, p);

  std::vector<double>& flow = state.flow;
  std::vector<double>& pressure = state.pressure;
  bool started = flow.size() == sections;
  if (!started) {
    // Size-free start: the same flow in every section, in its own direction, a small share
    // of what a section of a square grid would carry if it fed the whole load (most carry
    // far less; a start on the low side takes fewer steps on town networks).
    flow.assign(sections, kStartShare * m.total /
                              std::sqrt(static_cast<double>(std::max<std::size_t>(sections, 1))));
  }
  if (pressure.size() != nodes) pressure.assign(nodes, highest);
  for (std::size_t j = 0; j < net.fixedNode.size(); ++j) {
    pressure[net.fixedNode[j]] = net.fixedPressure[j];
  }
  for (std::size_t s = 0; m.regime && s < sections; ++s) {
    if (m.outOfService[s]) flow[s] = 0;
  }
  m.fresh = false;
  m.factoriseNext = false;
  m.loss.resize(sections);
  m.slope.resize(sections);
  m.newFlow.resize(sections);
  m.newPressure.resize(nodes);

  SteadyStateStats& stats = state.stats;
  stats = {};
  for (;;) {
    if (++stats.iterations > stepLimit) diverges();
    m.assemble(flow, pressure);
    m.solveStep(flow, pressure, tolerance, stats);
    double pressureStep = 0, flowStep = 0, lowest = highest;
    for (std::size_t n = 0; n < nodes; ++n) {
      if (m.isCut(static_cast<int32_t>(n))) continue;
      pressureStep = std::max(pressureStep, std::fabs(m.newPressure[n] - pressure[n]));
      lowest = std::min(lowest, m.newPressure[n]);
    }
    for (std::size_t s = 0; s < sections; ++s) {
      flowStep = std::max(flowStep, std::fabs(m.newFlow[s] - flow[s]));
    }
    const double largestDrop = std::max(highest - lowest, 1e-300);
    // A step within the stop rule is taken whole: its residual lies at rounding level,
    // where a line search cannot tell better from worse. So is the first step of a
    // size-free start, whose pressures are no iterate yet.
    const bool small = pressureStep < tolerance * largestDrop && flowStep < tolerance * m.total;
    const double taken = m.takeStep(flow, pressure, largestDrop, started && !small);
    m.factoriseNext = m.keeping && !m.lastFactorised && taken < 1.0;
    started = true;
    stats.pressureStep = pressureStep;
    stats.largestDrop = largestDrop;
    stats.imbalance = m.largestImbalance(flow);
    if (small && stats.imbalance < tolerance * m.total) break;
  }
  double residual = 0;
  for (std::size_t s = 0; s < sections; ++s) {
    if (m.isOut(static_cast<int32_t>(s))) continue;
    const double drop = pressure[net.sectionStart[s]] - pressure[net.sectionEnd[s]];
    residual = std::max(residual, std::fabs(m.lawOf(static_cast<int32_t>(s), flow[s]).loss - drop));
  }
  stats.residual = residual;
}

Vector SteadyStateSolver::Impl::solveLast(const Vector& b) const {
  if (lastFactorised) return factor.solve(b);
  constexpr int kIterations = 200;
  constexpr double kShare = 1e-13;
  Vector x = Vector::Zero(b.size()), r = b;
  const double limit = kShare * b.lpNorm<Eigen::Infinity>();
  if (r.lpNorm<Eigen::Infinity>() <= limit) return x;
  GradientWork work;
  runGradients(
      x, r, kIterations, work,
      [&](double, const Vector&) { return r.lpNorm<Eigen::Infinity>() <= limit; }, nullptr);
  return x;
}

std::vector<double> SteadyStateSolver::lossSensitivity(int32_t node) const {
  const PipeNetwork& net = network_;
  const Impl& m = *impl_;
  std::vector<double> sensitivity(static_cast<std::size_t>(net.sectionCount()), 0.0);
  const int32_t row = m.freeIndex[node];
  if (row < 0 || m.slope.size() != sensitivity.size()) return sensitivity;
  // With the flows eliminated, a change dF of the losses moves the pressures by
  // (A G^-1 A^T) dP = A G^-1 dF; the adjoint lambda = (A G^-1 A^T)^-1 e_node gives
  // dP_node = sum over s of (lambda_start - lambda_end) dF_s / g_s.
  Vector unit = Vector::Zero(m.freeCount);
  unit[row] = 1.0;
  const Vector lambda = m.solveLast(unit);
  auto at = [&](int32_t n) { return m.freeIndex[n] >= 0 ? lambda[m.freeIndex[n]] : 0.0; };
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (m.isOut(s)) continue;
    sensitivity[s] = (at(net.sectionStart[s]) - at(net.sectionEnd[s])) / m.slope[s];
  }
  return sensitivity;
}

std::vector<double> SteadyStateSolver::solveLastStep(const std::vector<double>& b,
                                                     bool refine) const {
  const Impl& m = *impl_;
  std::vector<double> x(b.size(), 0.0);
  if (m.freeCount == 0) return x;
  Vector rhs(m.freeCount);
  for (int32_t row = 0; row < m.freeCount; ++row) rhs[row] = b[m.rowNode[row]];
  Vector solution = m.solveLast(rhs);
  if (refine) {
    const Vector rest = rhs - m.matrix.selfadjointView<Eigen::Lower>() * solution;
    solution += m.solveLast(rest);
  }
  for (int32_t row = 0; row < m.freeCount; ++row) x[m.rowNode[row]] = solution[row];
  return x;
}

double SteadyStateSolver::lastStepSlope(int32_t s) const { return impl_->slope[s]; }

bool SteadyStateSolver::supernodal() const { return impl_->factor.supernodal(); }

void SteadyStateSolver::keepFactorisation(const SteadyState& at) {
  Impl& m = *impl_;
  m.keeping = false;
  if (m.freeCount == 0) return;
  if (!m.keptAnalysed) m.kept.analyse(m.matrix, m.ordering, m.form);
  m.keptAnalysed = true;
  m.loss.resize(at.flow.size());
  m.slope.resize(at.flow.size());
  m.assemble(at.flow, at.pressure);
  m.keeping = m.kept.factorise(m.matrix);
  if (m.keeping) m.keptSingle.copy(m.kept);
  m.keptSlope = m.slope;
}

void SteadyStateSolver::setRegime(int32_t out, const std::vector<char>& supplied) {
  const PipeNetwork& net = network_;
  Impl& m = *impl_;
  m.regime = true;
  m.outOfService.assign(static_cast<std::size_t>(net.sectionCount()), 0);
  m.cutOff.assign(static_cast<std::size_t>(net.nodeCount()), 0);
  if (out >= 0) m.outOfService[out] = 1;
  double cutLoad = 0;
  for (std::size_t n = 0; n < supplied.size(); ++n) {
    if (supplied[n]) continue;
    m.cutOff[n] = 1;
    cutLoad += net.nodeDemand[n];
  }
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (m.cutOff[net.sectionStart[s]] || m.cutOff[net.sectionEnd[s]]) m.outOfService[s] = 1;
  }
  m.setTotal(net.totalFlow - cutLoad);
  m.downdate = 0;
  if (!m.keeping || out < 0 || m.freeCount == 0) return;
  for (char c : m.cutOff) {
    if (c) return;
  }
  m.downdateStart = m.freeIndex[net.sectionStart[out]];
  m.downdateEnd = m.freeIndex[net.sectionEnd[out]];
  Vector u = Vector::Zero(m.freeCount);
  if (m.downdateStart >= 0) u[m.downdateStart] = 1.0;
  if (m.downdateEnd >= 0) u[m.downdateEnd] = -1.0;
  m.fresh = false;
  m.precondition(u, m.downdateSolution);
  const double weight = 1.0 / m.keptSlope[out];
  const double remaining = 1.0 - weight * u.dot(m.downdateSolution);
  // Below this share of the section's weight left to the rest, its ends are taken as joined
  // by it alone (and the preconditioner stays as it was kept).
  constexpr double kLeastRemaining = 1e-9;
  if (remaining > kLeastRemaining) m.downdate = weight / remaining;
}

void SteadyStateSolver::clearRegime() {
  Impl& m = *impl_;
  m.regime = false;
  m.downdate = 0;
  m.outOfService.clear();
  m.cutOff.clear();
  m.setTotal(network_.totalFlow);
}

SteadyState solveSteadyState(const PipeNetwork& network) {
  SteadyStateSolver solver(network, SparseFactor::Form::kSimplicial);
  SteadyState state;
  solver.solve(state);
  return state;
}

}  // namespace netcalc
