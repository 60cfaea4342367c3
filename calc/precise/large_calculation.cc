#include "calc/precise/large_calculation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/sweep_guard.h"
#include "calc/precise/large_sizing.h"
#include "calc/precise/node_laplacian.h"
#include "calc/precise/precise_law.h"
#include "calc/solve/design_rules.h"
#include "calc/solve/refinement.h"

namespace netcalc {
namespace {

// Beyond this many sections one enlargement per steady-state solve cannot finish in
// reasonable time (a town of 10^4 sections needs some 5000 enlargements, at about 10 ms a
// warm solve): a pass then also enlarges, beside the walk's section, the sections that
// raise the pressures below the target most for their metal, one for every
// kSectionsPerEnlargement sections or every kBelowPerEnlargement nodes below the target,
// whichever gives more. (On the bench town of 10^4 sections, one per 10 nodes below the
// target took some 25 passes and 1 % less metal than one per 20 or per 200 sections alone;
// one per 5 nodes 3 % more.)
constexpr int32_t kOneWalkSections = 5000;
constexpr int32_t kSectionsPerEnlargement = 200;
constexpr std::size_t kBelowPerEnlargement = 10;
// How often the reduction step may take one section back. The model's refinement has no
// such bound, and there passes that cycle end the run; on a large town a few sections whose
// flow turns when they are enlarged are common.
constexpr int32_t kStepBacks = 2;

class LargeDesign {
 public:
  LargeDesign(const LargeNetworkFile& file, LargeResult& result)
      : file_(file),
        r_(result),
        net_(result.network),
        order_(treeOrder(net_)),
        at_(order_.sections),
        solver_(net_),
        sizeCount_(static_cast<int32_t>(net_.innerDiameter.size()) - 1),
        target_(static_cast<float>(kTargetShare * file.minPressure)) {}

  // The size-free initial flows and the least-metal initial sizes; the flows also start the
  // first steady-state solve.
  void chooseInitialSizes();
  // Balancing (the steady-state solve), the reduction step after an enlargement, and pass
  // by pass the upstream walk and one enlargement, until the lowest pressure reaches the
  // target or nothing can be enlarged. False when it ends below the target.
  bool refine(Console& console);

 private:
  int16_t base(int32_t s) const { return baseCode(file_.diameterFlag[s]); }
  float weight(int32_t s) const;
  void solve();
  // The node of the lowest pressure (supply point 1's unless one is strictly lower, the
  // first by number among equal ones).
  int32_t lowestNode() const;
  // The best section of the walk from node m, or -1.
  int32_t walk(int32_t m) const;
  // The sections to enlarge in this pass: the walk's from the lowest node and, in a network
  // beyond kOneWalkSections, those that raise the pressures below the target most.
  void chooseEnlargements(int32_t lowest, std::vector<int32_t>& enlarge);
  // How many sections a pass enlarges by their sensitivity: 1 up to kOneWalkSections
  // sections, beyond one per kSectionsPerEnlargement sections or per kBelowPerEnlargement
  // nodes below the target, whichever is more.
  std::size_t batchSize() const;
  // Appends to enlarge the `count` sections (not in it yet) whose next size raises the sum
  // over the nodes of c x pressure most for its added metal, by the steady state's
  // linearisation; fewer when fewer can raise it.
  void bestBySensitivity(const std::vector<double>& c, std::size_t count,
                         std::vector<int32_t>& enlarge);
  bool reduce();

  const LargeNetworkFile& file_;
  LargeResult& r_;
  PipeNetwork& net_;
  TreeOrder order_;
  const NodeIncidence& at_;
  SteadyStateSolver solver_;
  const int32_t sizeCount_;
  const float target_;
  std::vector<float> pressure_, flow_, flowMark_;  // as the model holds them: 32-bit
  std::unique_ptr<NodeLaplacian> adjoint_;
  std::vector<PrecisePipe> pipes_;  // by size number
  std::vector<int32_t> stepBacks_;  // by section: how often the reduction step took it back
  // By section: enlarged for the lowest pressure past the walk's end, never stepped back
  // (chosen for that pressure, not for its flow: two such choices that draw the flow from
  // one another would otherwise undo each other pass after pass).
  std::vector<char> held_;
};

void LargeDesign::solve() {
  solver_.solve(r_.state);
  ++r_.solves;
  r_.newtonSteps += r_.state.stats.iterations;
  pressure_.assign(r_.state.pressure.begin(), r_.state.pressure.end());
  flow_.assign(r_.state.flow.begin(), r_.state.flow.end());
}

void LargeDesign::chooseInitialSizes() {
  const std::vector<double> flow = spreadInitialFlows(net_, order_, file_.sourceFlowLimit);
  net_.sectionPipe = chooseLargeInitialSizes(net_, order_, file_, flow);
  r_.state.flow = flow;
}

// As the refinement weighs enlarging a section: 0 when fixed or at the largest size, 0.43
// for an existing pipe still at its existing size, else 1.
float LargeDesign::weight(int32_t s) const {
  const int16_t b = base(s);
  if (b == kNewFixed || b == kExistingFixed || net_.sectionPipe[s] == sizeCount_) return 0.0f;
  if (b == kExisting && net_.sectionPipe[s] == file_.givenPipe[s]) return kExistingWeight;
  return 1.0f;
}

int32_t LargeDesign::lowestNode() const {
  int32_t lowest = order_.node[0];
  for (int32_t n : order_.node) {
    if (pressure_[n] < pressure_[lowest]) lowest = n;
  }
  return lowest;
}

int32_t LargeDesign::walk(int32_t m) const {
  float best = 0.0f;
  int32_t bestSection = -1;
  int32_t node = m;
  for (;;) {
    float stepBest = 0.0f, flowBest = 0.0f;
    int32_t next = -1, nextNode = -1;
    for (int32_t k = at_.first[node]; k < at_.first[node + 1]; ++k) {
      const int32_t s = at_.sections[k];
      const int32_t o = otherEnd(net_, s, node);
      if (pressure_[o] < pressure_[node]) continue;
      const float q = std::fabs(flow_[s]);
      if (q < flowBest) continue;
      flowBest = q;
      const float gradient =
          static_cast<float>((static_cast<double>(pressure_[o]) - pressure_[node]) * weight(s) /
                             net_.sectionLength[s]);
      if (gradient > stepBest) {
        stepBest = gradient;
        next = s;
        nextNode = o;
      }
    }
    if (stepBest > best) {
      best = stepBest;
      bestSection = next;
    }
    if (next < 0) return bestSection;
    node = nextNode;
  }
}

void LargeDesign::chooseEnlargements(int32_t lowest, std::vector<int32_t>& enlarge) {
  enlarge.clear();
  const int32_t first = walk(lowest);
  if (first >= 0) enlarge.push_back(first);
  if (net_.sectionCount() <= kOneWalkSections) return;
  // Beside it, the sections that raise the pressures below the target most for their metal,
  // each node weighed by its shortfall.
  std::vector<double> shortfall(static_cast<std::size_t>(net_.nodeCount()), 0.0);
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    shortfall[n] = std::max(0.0, static_cast<double>(target_) - pressure_[n]);
  }
  bestBySensitivity(shortfall, batchSize(), enlarge);
}

std::size_t LargeDesign::batchSize() const {
  if (net_.sectionCount() <= kOneWalkSections) return 1;
  std::size_t below = 0;
  for (float p : pressure_) below += p < target_;
  return std::max(static_cast<std::size_t>(net_.sectionCount() / kSectionsPerEnlargement),
                  below / kBelowPerEnlargement);
}

// At the steady state a section's flow answers a change d of its loss at fixed flow by
// dq = (du - d) / F'; with every free node balanced, the pressures move by dP = L^-1 h, h the
// changes d / F' gathered at the end nodes, L the Laplacian of the weights 1 / F'. So the
// weighed sum c^T dP is y^T h with L y = c: one solve gives it for every section at once.
void LargeDesign::bestBySensitivity(const std::vector<double>& c, std::size_t count,
                                    std::vector<int32_t>& enlarge) {
  if (!adjoint_) {
    std::vector<char> held(static_cast<std::size_t>(net_.nodeCount()), 0);
    for (int32_t n : net_.fixedNode) held[n] = 1;
    adjoint_ = std::make_unique<NodeLaplacian>(net_, held);
    for (float d : net_.innerDiameter) {
      pipes_.push_back(precisePipe(net_.roughnessFactor, net_.viscosityFactor, d > 0 ? d : 1.0f));
    }
  }
  const double floorFlow = kZeroFlowShare * std::max(net_.totalFlow, 1.0);
  std::vector<double> inverseSlope(static_cast<std::size_t>(net_.sectionCount()));
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    const PrecisePipe& pipe = pipes_[net_.sectionPipe[s]];
    const double length = net_.sectionLength[s];
    const double slope = std::max(preciseLoss(pipe, length, r_.state.flow[s]).slope,
                                  preciseLoss(pipe, length, floorFlow).slope);
    inverseSlope[s] = 1.0 / slope;
  }
  if (!adjoint_->factorise(inverseSlope)) return;
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(adjoint_->rows());
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    if (adjoint_->row(n) >= 0) rhs[adjoint_->row(n)] = c[n];
  }
  const Eigen::VectorXd y = adjoint_->solve(rhs);
  auto at = [&](int32_t n) { return adjoint_->row(n) >= 0 ? y[adjoint_->row(n)] : 0.0; };
  // Steel per metre of size p, up to a constant factor (as the metal table weighs it).
  auto steel = [&](int32_t p) {
    return static_cast<double>(file_.pipeWall[p]) *
           (file_.pipeOuterDiameter[p] - file_.pipeWall[p]);
  };
  // A rise below what the solve resolves at the node of the largest weight is none.
  double heaviest = 0;
  for (double x : c) heaviest = std::max(heaviest, x);
  const double resolved = kStopShare * r_.state.stats.largestDrop * heaviest;
  std::vector<std::pair<double, int32_t>> scored;
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    const float w = weight(s);
    if (w <= 0.0f || std::find(enlarge.begin(), enlarge.end(), s) != enlarge.end()) continue;
    const int32_t p = net_.sectionPipe[s];
    const double length = net_.sectionLength[s];
    const double q = r_.state.flow[s];
    const double change =
        preciseLoss(pipes_[p + 1], length, q).loss - preciseLoss(pipes_[p], length, q).loss;
    const double gain =
        change * inverseSlope[s] * (at(net_.sectionStart[s]) - at(net_.sectionEnd[s]));
    const double rise = w * gain;
    if (rise <= resolved) continue;
    // A larger size that weighs no more costs nothing: it comes first.
    const double added = std::max(length * (steel(p + 1) - steel(p)), 1e-12);
    scored.push_back({-rise / added, s});
  }
  const std::size_t take = std::min(count, scored.size());
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(take),
                    scored.end());
  for (std::size_t k = 0; k < take; ++k) enlarge.push_back(scored[k].second);
}

bool LargeDesign::reduce() {
  bool reduced = false;
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    const int16_t b = base(s);
    const int32_t lowerBound = b == kExisting ? file_.givenPipe[s] : 1;
    const int32_t p = net_.sectionPipe[s];
    if (p == lowerBound || p == file_.givenPipe[s] || b == kNewFixed || b == kExistingFixed ||
        std::fabs(flow_[s]) > flowMark_[s]) {
      continue;
    }
    // A section stepped back kStepBacks times already keeps its size: its flow falls away
    // each time it is enlarged (a flow that turns), and stepping it back again would only
    // bring the passes round to it once more.
    if (p - 1 >= lowerBound && stepBacks_[s] < kStepBacks && !held_[s]) {
      --net_.sectionPipe[s];
      ++stepBacks_[s];
      reduced = true;
    }
  }
  return reduced;
}

bool LargeDesign::refine(Console& console) {
  const std::size_t sections = static_cast<std::size_t>(net_.sectionCount());
  std::vector<int32_t> enlargements(sections, 0), enlarge;
  flowMark_.assign(sections, 0.0f);
  stepBacks_.assign(sections, 0);
  held_.assign(sections, 0);
  bool enlarged = false;
  SweepGuard guard(msg::kRefinementDiverges, kRefinementStepBound, nullptr);
  for (;;) {
    // (A check starts from no flows at all: the first solve is size-free.)
    if (!r_.state.flow.empty()) {
      guard.afterSweep({stateBytes(r_.state.flow.data(), r_.state.flow.size()),
                        stateBytes(net_.sectionPipe.data(), sections), stateBytes(enlarged),
                        stateBytes(flowMark_.data(), sections)},
                       0.0);
    }
    solve();
    if (enlarged && reduce()) {
      enlarged = false;
      continue;
    }
    const int32_t lowest = lowestNode();
    if (pressure_[lowest] >= target_ || file_.minPressure == 0.0f) return true;
    ++r_.passes;
    console.write(formatText(msg::kRefinementPass, r_.passes));
    for (std::size_t s = 0; s < sections; ++s) {
      flowMark_[s] = static_cast<float>(kFlowMarkShare * std::fabs(flow_[s]));
    }
    chooseEnlargements(lowest, enlarge);
    if (enlarge.empty()) {
      // The walk ends at no section that may grow while the target is not met: the section
      // that raises the lowest pressure most for its metal is enlarged instead (beyond
      // kOneWalkSections as many as a pass enlarges there).
      std::vector<double> c(static_cast<std::size_t>(net_.nodeCount()), 0.0);
      c[lowest] = 1.0;
      bestBySensitivity(c, batchSize(), enlarge);
      if (enlarge.empty()) return false;
      for (int32_t s : enlarge) held_[s] = 1;
    }
    for (int32_t s : enlarge) {
      if (++enlargements[s] > kEnlargementsPerSize * sizeCount_) {
        fatalText(kStatusDataFault, msg::kRefinementDiverges);
      }
      ++net_.sectionPipe[s];
    }
    enlarged = true;
  }
}

[[noreturn]] void networkFault(const NetworkFault& fault) {
  const char* pattern = fault.kind == NetworkFault::Kind::kUnconnected ? msg::kUnconnected
                        : fault.kind == NetworkFault::Kind::kConsumerNotFound
                            ? msg::kConsumerNotFound
                            : msg::kSourceNotFound;
  fatalText(kStatusDataFault, formatText(pattern, fault.number));
}

}  // namespace

LargeResult calculateLarge(const LargeNetworkFile& file, Console& console) {
  console.write(msg::kAnalysing);
  LargeResult result;
  NetworkFault fault;
  result.network = buildPipeNetwork(file.records, fault);
  if (fault.kind != NetworkFault::Kind::kNone) networkFault(fault);
  LargeDesign design(file, result);
  if (file.minPressure != 0) {
    console.write(msg::kInitialSizing);
    design.chooseInitialSizes();
  }
  console.write(msg::kBalancing);
  result.meetsTarget = design.refine(console);
  console.write(msg::kRefinementDone);
  return result;
}

}  // namespace netcalc
