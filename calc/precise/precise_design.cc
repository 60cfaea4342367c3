#include "calc/precise/precise_design.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/sweep_guard.h"
#include "calc/precise/large_sizing.h"
#include "calc/solve/refinement.h"

namespace netcalc {
namespace {

// Beyond kOneByOneSections sections one enlargement (or one step back) per steady-state solve
// cannot finish in reasonable time (a town of 10^4 sections needs some 5000 enlargements, at about
// 10 ms a warm solve): a pass then enlarges the sections that raise the pressures below the target
// most for their steel, one for every kSectionsPerEnlargement sections or every
// kBelowPerEnlargement nodes below the target, whichever gives more. (On the bench town of
// 10^4 sections, one per 10 nodes below the target took some 25 passes and 1 % less metal
// than one per 20 or per 200 sections alone; one per 5 nodes 3 % more.)
constexpr std::size_t kBelowPerEnlargement = 10;
// How often the reduction step may take one section back. The model's refinement has no
// such bound, and there passes that cycle end the run; a few sections whose flow turns when
// they are enlarged are common.
constexpr int32_t kStepBacks = 2;
// Beyond kOneByOneSections sections a pass enlarges up to this many times its least batch
// where the first-order rise says that they are needed to reach the target. The first-order
// rise of thousands of enlargements together is far above what the solve then finds, so
// that it asks for more in nearly every pass: on the bench town of 10^4 sections twice the
// least batch took 7 passes and the design came out 1 % lighter than with the least batch
// alone; 3 x, 6 passes and 0.4 % heavier; 8 x, 19 % heavier.
constexpr std::size_t kBatchGrowth = 2;

}  // namespace

void PreciseDesign::solve(double tolerance) {
  solver_.solve(r_.state, tolerance);
  solverAtState_ = true;
  tolerance_ = tolerance;
  ++r_.solves;
  r_.newtonSteps += r_.state.stats.iterations;
  pressure_.assign(r_.state.pressure.begin(), r_.state.pressure.end());
  flow_.assign(r_.state.flow.begin(), r_.state.flow.end());
}

double PreciseDesign::lap(Clock::time_point& since) {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - since).count();
  since = now;
  return seconds;
}

void PreciseDesign::solveFinal() {
  Clock::time_point start = Clock::now();
  solve();
  r_.seconds.finalSolve += lap(start);
}

void PreciseDesign::chooseInitialSizes() {
  Clock::time_point start = Clock::now();
  const TreeOrder order = treeOrder(net_);
  const std::vector<double> flow = spreadInitialFlows(net_, order, file_.sourceFlowLimit);
  r_.seconds.initialFlows += lap(start);
  net_.sectionPipe = chooseLargeInitialSizes(net_, order, file_, flow);
  r_.state.flow = flow;
  r_.seconds.initialSizes += lap(start);
}

int32_t PreciseDesign::lowestNode() const {
  int32_t lowest = net_.fixedNode[0];
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    if (pressure_[n] < pressure_[lowest]) lowest = n;
  }
  return lowest;
}

void PreciseDesign::showPass(Console& console) {
  ++r_.passes;
  console.write(formatText(msg::kRefinementPass, r_.passes));
}

void PreciseDesign::chooseEnlargements(int32_t lowest, std::vector<int32_t>& enlarge) {
  enlarge.clear();
  std::vector<double> c(static_cast<std::size_t>(net_.nodeCount()), 0.0);
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    c[n] = std::max(0.0, static_cast<double>(target_) - pressure_[n]);
  }
  const std::size_t least = batchSize();
  const std::size_t most =
      least == 1 ? 1
                 : std::min(kBatchGrowth * least, static_cast<std::size_t>(net_.sectionCount()));
  bestBySensitivity(c, most, enlarge);
  // Where the shortfalls' sum finds nothing that its resolution sees, the lowest node alone.
  if (enlarge.empty()) {
    std::fill(c.begin(), c.end(), 0.0);
    c[lowest] = 1.0;
    bestBySensitivity(c, most, enlarge);
  }
  if (least > 1) enoughEnlargements(least, enlarge);
}

std::vector<double> PreciseDesign::pressureChange(const std::vector<int32_t>& sections,
                                                  std::size_t count, int step) {
  // As in lossSensitivity: a change d of a section's loss at fixed flow feeds d / F' into
  // its start node and takes it from its end node, and the pressures move by L^-1 of that.
  std::vector<double> h(static_cast<std::size_t>(net_.nodeCount()), 0.0);
  for (std::size_t k = 0; k < count; ++k) {
    const int32_t s = sections[k];
    const int32_t p = net_.sectionPipe[s];
    const double fed = (loss(s, p + step) - loss(s, p)) * inverseSlope_[s];
    h[net_.sectionStart[s]] += fed;
    h[net_.sectionEnd[s]] -= fed;
  }
  // A first-order prediction, judged against the solve that follows: the refinement's last
  // digits change no batch on the bench towns, and it would double the cost of the search.
  return adjointSolve(h, false);
}

double PreciseDesign::predictedMargin(const std::vector<int32_t>& sections, std::size_t count,
                                      int step) {
  const std::vector<double> change = pressureChange(sections, count, step);
  double lowest = std::numeric_limits<double>::infinity();
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    lowest = std::min(lowest, r_.state.pressure[n] + change[n]);
  }
  return lowest - target_ - kStopShare * r_.state.stats.largestDrop;
}

void PreciseDesign::enoughEnlargements(std::size_t least, std::vector<int32_t>& enlarge) {
  if (enlarge.size() <= least) return;
  if (predictedMargin(enlarge, least, 1) >= 0) {
    enlarge.resize(least);
    return;
  }
  if (predictedMargin(enlarge, enlarge.size(), 1) < 0) return;
  // The fewest, to within a share of their number: the margin grows with every one added.
  std::size_t missing = least, enough = enlarge.size();
  while (enough - missing > std::max<std::size_t>(1, enough / kSearchResolution)) {
    const std::size_t middle = missing + (enough - missing) / 2;
    (predictedMargin(enlarge, middle, 1) >= 0 ? enough : missing) = middle;
  }
  enlarge.resize(enough);
}

std::size_t PreciseDesign::batchSize() const {
  if (net_.sectionCount() <= kOneByOneSections) return 1;
  std::size_t below = 0;
  for (float p : pressure_) below += p < target_;
  return std::max(static_cast<std::size_t>(net_.sectionCount() / kSectionsPerEnlargement),
                  below / kBelowPerEnlargement);
}

bool PreciseDesign::factoriseAdjoint() {
  if (pipes_.empty()) {
    for (float d : net_.innerDiameter) {
      pipes_.push_back(precisePipe(net_.roughnessFactor, net_.viscosityFactor, d > 0 ? d : 1.0f));
    }
  }
  inverseSlope_.resize(static_cast<std::size_t>(net_.sectionCount()));
  // Beyond kOneByOneSections sections a factorisation is about as dear as the rest of a pass:
  // the adjoint then takes the last Newton step's, whose flows lie within the loose stop
  // rule of the state's (on the bench town of 10^5 sections, a tenth of the loads, 17 of
  // its 134 factorisations).
  adjointBySolver_ = solverAtState_ && net_.sectionCount() > kOneByOneSections;
  if (adjointBySolver_) {
    for (int32_t s = 0; s < net_.sectionCount(); ++s) {
      inverseSlope_[s] = 1.0 / solver_.lastStepSlope(s);
    }
    return true;
  }
  if (!adjoint_) {
    std::vector<char> held(static_cast<std::size_t>(net_.nodeCount()), 0);
    for (int32_t n : net_.fixedNode) held[n] = 1;
    adjoint_ = std::make_unique<NodeLaplacian>(net_, held, form_);
  }
  const double floorFlow = kZeroFlowShare * std::max(net_.totalFlow, 1.0);
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    const PrecisePipe& pipe = pipes_[net_.sectionPipe[s]];
    const double length = net_.sectionLength[s];
    const double slope = std::max(preciseLoss(pipe, length, r_.state.flow[s]).slope,
                                  preciseLoss(pipe, length, floorFlow).slope);
    inverseSlope_[s] = 1.0 / slope;
  }
  return adjoint_->factorise(inverseSlope_);
}

// At the steady state a section's flow answers a change d of its loss at fixed flow by
// dq = (du - d) / F'; with every free node balanced, the pressures move by dP = L^-1 h, h the
// changes d / F' gathered at the end nodes, L the Laplacian of the weights 1 / F'. So the
// weighed sum c^T dP is y^T h with L y = c: one solve gives it for every section at once.
std::vector<double> PreciseDesign::lossSensitivity(const std::vector<double>& c) {
  const std::vector<double> y = adjointSolve(c, true);
  std::vector<double> sensitivity(static_cast<std::size_t>(net_.sectionCount()));
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    sensitivity[s] = inverseSlope_[s] * (y[net_.sectionStart[s]] - y[net_.sectionEnd[s]]);
  }
  return sensitivity;
}

std::vector<double> PreciseDesign::adjointSolve(const std::vector<double>& b, bool refine) {
  if (adjointBySolver_) return solver_.solveLastStep(b, refine);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(adjoint_->rows());
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    if (adjoint_->row(n) >= 0) rhs[adjoint_->row(n)] = b[n];
  }
  const Eigen::VectorXd x = refine ? adjoint_->solve(rhs) : adjoint_->roughSolve(rhs);
  std::vector<double> byNode(static_cast<std::size_t>(net_.nodeCount()), 0.0);
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    if (adjoint_->row(n) >= 0) byNode[n] = x[adjoint_->row(n)];
  }
  return byNode;
}

void PreciseDesign::bestBySensitivity(const std::vector<double>& c, std::size_t count,
                                      std::vector<int32_t>& enlarge) {
  if (!factoriseAdjoint()) return;
  const std::vector<double> sensitivity = lossSensitivity(c);
  // A rise below what the solve resolves at the node of the largest weight is none.
  double heaviest = 0;
  for (double x : c) heaviest = std::max(heaviest, x);
  const double resolved = kStopShare * r_.state.stats.largestDrop * heaviest;
  const NetworkDesignView v = view();
  std::vector<std::pair<double, int32_t>> scored;
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    const float w = enlargeWeight(v, s);
    if (w <= 0.0f || std::find(enlarge.begin(), enlarge.end(), s) != enlarge.end()) continue;
    const int32_t p = net_.sectionPipe[s];
    const double rise = w * (loss(s, p + 1) - loss(s, p)) * sensitivity[s];
    if (rise <= resolved) continue;
    // A larger size that weighs no more costs nothing: it comes first.
    const double added = std::max(net_.sectionLength[s] * (steel(p + 1) - steel(p)), 1e-12);
    scored.push_back({-rise / added, s});
  }
  const std::size_t take = std::min(count, scored.size());
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(take),
                    scored.end());
  for (std::size_t k = 0; k < take; ++k) enlarge.push_back(scored[k].second);
}

bool PreciseDesign::reduce() {
  // A section stepped back kStepBacks times already keeps its size: its flow falls away
  // each time it is enlarged (a flow that turns), and stepping it back again would only
  // bring the passes round to it once more.
  return reduceSections(
      view(), [&](int32_t s) { return flowMark_[s]; },
      [&](int32_t s) { return held_[s] != 0 || stepBacks_[s] >= kStepBacks; },
      [&](int32_t s) {
        --net_.sectionPipe[s];
        ++stepBacks_[s];
      });
}

bool PreciseDesign::enlarge(Console& console) {
  const std::size_t sections = static_cast<std::size_t>(net_.sectionCount());
  std::vector<int32_t> enlargements(sections, 0), chosen;
  flowMark_.assign(sections, 0.0f);
  stepBacks_.assign(sections, 0);
  held_.assign(sections, 0);
  bool enlarged = false;
  SweepGuard guard(msg::kRefinementDiverges, kRefinementStepBound, nullptr);
  for (;;) {
    guard.afterSweep({stateBytes(r_.state.flow.data(), r_.state.flow.size()),
                      stateBytes(net_.sectionPipe.data(), sections), stateBytes(enlarged),
                      stateBytes(flowMark_.data(), sections)},
                     0.0);
    solve(kLooseStopShare);
    if (enlarged && reduce()) {
      enlarged = false;
      continue;
    }
    int32_t lowest = lowestNode();
    // The end is judged on a solve at the stated tolerance only; where it finds the target
    // missed after all, the passes go on from its state.
    if (pressure_[lowest] >= target_) {
      solveFinal();
      lowest = lowestNode();
      if (pressure_[lowest] >= target_) return true;
    }
    showPass(console);
    ++enlargementPasses_;
    for (std::size_t s = 0; s < sections; ++s) flowMark_[s] = flowMark(flow_[s]);
    chooseEnlargements(lowest, chosen);
    if (chosen.empty()) {
      if (tolerance_ != kStopShare) solveFinal();
      return pressure_[lowestNode()] >= target_;
    }
    for (int32_t s : chosen) {
      if (++enlargements[s] > kEnlargementsPerSize * sizeCount_) {
        fatalText(kStatusDataFault, msg::kRefinementDiverges);
      }
      // Chosen for the pressures, not for its flow.
      held_[s] = 1;
      ++net_.sectionPipe[s];
    }
    enlarged = true;
  }
}

}  // namespace netcalc
