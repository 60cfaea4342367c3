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

// Beyond this many sections one enlargement (or one step back) per steady-state solve
// cannot finish in reasonable time (a town of 10^4 sections needs some 5000 enlargements, at about
// 10 ms a warm solve): a pass then enlarges the sections that raise the pressures below the target
// most for their steel, one for every kSectionsPerEnlargement sections or every
// kBelowPerEnlargement nodes below the target, whichever gives more. (On the bench town of
// 10^4 sections, one per 10 nodes below the target took some 25 passes and 1 % less metal
// than one per 20 or per 200 sections alone; one per 5 nodes 3 % more.)
constexpr int32_t kOneByOneSections = 5000;
constexpr int32_t kSectionsPerEnlargement = 200;
constexpr std::size_t kBelowPerEnlargement = 10;
// How often the reduction step may take one section back. The model's refinement has no
// such bound, and there passes that cycle end the run; a few sections whose flow turns when
// they are enlarged are common.
constexpr int32_t kStepBacks = 2;
// The trim gives up after this many step-backs in a row, each tried alone, that would take
// some node below the target: they come in the order of least harm per tonne saved, so what
// follows them seldom holds.
constexpr int kTrimMisses = 10;
// A node's share of the trim's weight is 1 / (its margin above the target + this share of
// the largest drop), so that the nodes at the target weigh most and none infinitely.
constexpr double kMarginFloorShare = 1e-3;

// The design rules' view (design_rules.h) of the network under design.
class NetworkDesignView {
 public:
  using Section = int32_t;
  NetworkDesignView(const LargeNetworkFile& file, const PipeNetwork& net,
                    const std::vector<float>& flow)
      : file_(file), net_(net), flow_(flow) {}
  Section firstSection() const { return 0; }
  Section endSection() const { return net_.sectionCount(); }
  int16_t base(Section s) const { return baseCode(file_.diameterFlag[s]); }
  int32_t chosen(Section s) const { return net_.sectionPipe[s]; }
  int32_t given(Section s) const { return file_.givenPipe[s]; }
  int32_t sizeCount() const { return static_cast<int32_t>(net_.innerDiameter.size()) - 1; }
  float flow(Section s) const { return flow_[s]; }

 private:
  const LargeNetworkFile& file_;
  const PipeNetwork& net_;
  const std::vector<float>& flow_;
};

class PreciseDesign {
 public:
  PreciseDesign(const LargeNetworkFile& file, LargeResult& result)
      : file_(file),
        r_(result),
        net_(result.network),
        solver_(net_),
        sizeCount_(static_cast<int32_t>(net_.innerDiameter.size()) - 1),
        target_(designTarget(file.minPressure)) {}

  // The size-free initial flows and the least-metal initial sizes; the flows also start the
  // first steady-state solve. Where those flows cannot settle, the sizes of fallback when
  // given, else the run ends (large_sizing.h).
  void chooseInitialSizes(const std::vector<int32_t>* fallback);
  // The steady state of the present sizes (a check's, from a size-free start).
  void solve();
  // Balancing (the steady-state solve), the reduction step after an enlargement, and pass
  // by pass the enlargements that raise the lowest pressure most per tonne of added steel,
  // until the lowest pressure reaches the target or nothing can be enlarged. False when it
  // ends below the target.
  bool enlarge(Console& console);
  // REQUIRES: the target holds. Steps sections back, by least loss of pressure per tonne of
  // steel saved, as long as the target still holds; every step verified by a warm solve.
  void trim(Console& console);

 private:
  NetworkDesignView view() const { return {file_, net_, flow_}; }
  // The node of the lowest pressure (supply point 1's unless one is strictly lower, the
  // first by number among equal ones).
  int32_t lowestNode() const;
  void showPass(Console& console);
  // The sections to enlarge in this pass: the one that raises the lowest node's pressure
  // most per tonne, in a network beyond kOneByOneSections those that raise the pressures
  // below the target most, each node weighed by its shortfall.
  void chooseEnlargements(int32_t lowest, std::vector<int32_t>& enlarge);
  // How many sections a pass enlarges: 1 up to kOneByOneSections sections, beyond one per
  // kSectionsPerEnlargement sections or per kBelowPerEnlargement nodes below the target,
  // whichever is more.
  std::size_t batchSize() const;
  // Factorises the adjoint of the last solve: false when it fails.
  bool factoriseAdjoint();
  // REQUIRES: factoriseAdjoint. dP_c / dF_s for every section s, the sum over the nodes of
  // c x pressure against the loss of s at fixed flow.
  std::vector<double> lossSensitivity(const std::vector<double>& c);
  // Appends to enlarge the `count` sections (not in it yet) whose next size raises the sum
  // over the nodes of c x pressure most for its added steel; fewer when fewer can raise it.
  void bestBySensitivity(const std::vector<double>& c, std::size_t count,
                         std::vector<int32_t>& enlarge);
  // The sections that may step back, in increasing loss of the trim's weighed pressures
  // per tonne saved, each with its first-order drop at the node nearest the target.
  struct TrimCandidate {
    double harmPerSteel;
    double drop;
    int32_t section;
  };
  std::vector<TrimCandidate> trimCandidates(const std::vector<char>& refused);
  bool reduce();
  double loss(int32_t s, int32_t size) const {
    return preciseLoss(pipes_[size], net_.sectionLength[s], r_.state.flow[s]).loss;
  }
  // Steel per metre of size p, up to a constant factor (as the metal table weighs it).
  double steel(int32_t p) const {
    return static_cast<double>(file_.pipeWall[p]) *
           (file_.pipeOuterDiameter[p] - file_.pipeWall[p]);
  }
  // What the trim leaves above the target: the last solve's lowest pressure less the target
  // and less what the solve resolves (its stop rule's pressure step), so that a trimmed
  // design meets the target in any steady state solved as closely, not only in its own.
  double trimMargin() const {
    const double lowest = *std::min_element(r_.state.pressure.begin(), r_.state.pressure.end());
    return lowest - target_ - kStopShare * r_.state.stats.largestDrop;
  }

  const LargeNetworkFile& file_;
  LargeResult& r_;
  PipeNetwork& net_;
  SteadyStateSolver solver_;
  const int32_t sizeCount_;
  const float target_;
  std::vector<float> pressure_, flow_, flowMark_;  // as the model holds them: 32-bit
  std::unique_ptr<NodeLaplacian> adjoint_;
  std::vector<double> inverseSlope_;  // by section, of the last factorised adjoint
  std::vector<PrecisePipe> pipes_;    // by size number
  std::vector<int32_t> stepBacks_;    // by section: how often the reduction step took it back
  // By section: enlarged for a pressure, never stepped back by the reduction step.
  std::vector<char> held_;
};

void PreciseDesign::solve() {
  solver_.solve(r_.state);
  ++r_.solves;
  r_.newtonSteps += r_.state.stats.iterations;
  pressure_.assign(r_.state.pressure.begin(), r_.state.pressure.end());
  flow_.assign(r_.state.flow.begin(), r_.state.flow.end());
}

void PreciseDesign::chooseInitialSizes(const std::vector<int32_t>* fallback) {
  try {
    const TreeOrder order = treeOrder(net_);
    const std::vector<double> flow = spreadInitialFlows(net_, order, file_.sourceFlowLimit);
    net_.sectionPipe = chooseLargeInitialSizes(net_, order, file_, flow);
    r_.state.flow = flow;
  } catch (const FatalError& fault) {
    if (fallback == nullptr || fault.message() != msg::kInitialSizingDiverges) throw;
    // The first solve then starts size-free.
    net_.sectionPipe = *fallback;
    r_.state.flow.clear();
  }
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
  if (net_.sectionCount() <= kOneByOneSections) {
    c[lowest] = 1.0;
  } else {
    for (int32_t n = 0; n < net_.nodeCount(); ++n) {
      c[n] = std::max(0.0, static_cast<double>(target_) - pressure_[n]);
    }
  }
  bestBySensitivity(c, batchSize(), enlarge);
  // Where the shortfalls' sum finds nothing that its resolution sees, the lowest node alone.
  if (enlarge.empty() && net_.sectionCount() > kOneByOneSections) {
    std::fill(c.begin(), c.end(), 0.0);
    c[lowest] = 1.0;
    bestBySensitivity(c, batchSize(), enlarge);
  }
}

std::size_t PreciseDesign::batchSize() const {
  if (net_.sectionCount() <= kOneByOneSections) return 1;
  std::size_t below = 0;
  for (float p : pressure_) below += p < target_;
  return std::max(static_cast<std::size_t>(net_.sectionCount() / kSectionsPerEnlargement),
                  below / kBelowPerEnlargement);
}

bool PreciseDesign::factoriseAdjoint() {
  if (!adjoint_) {
    std::vector<char> held(static_cast<std::size_t>(net_.nodeCount()), 0);
    for (int32_t n : net_.fixedNode) held[n] = 1;
    adjoint_ = std::make_unique<NodeLaplacian>(net_, held);
    for (float d : net_.innerDiameter) {
      pipes_.push_back(precisePipe(net_.roughnessFactor, net_.viscosityFactor, d > 0 ? d : 1.0f));
    }
  }
  const double floorFlow = kZeroFlowShare * std::max(net_.totalFlow, 1.0);
  inverseSlope_.resize(static_cast<std::size_t>(net_.sectionCount()));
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
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(adjoint_->rows());
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    if (adjoint_->row(n) >= 0) rhs[adjoint_->row(n)] = c[n];
  }
  const Eigen::VectorXd y = adjoint_->solve(rhs);
  auto at = [&](int32_t n) { return adjoint_->row(n) >= 0 ? y[adjoint_->row(n)] : 0.0; };
  std::vector<double> sensitivity(static_cast<std::size_t>(net_.sectionCount()));
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    sensitivity[s] = inverseSlope_[s] * (at(net_.sectionStart[s]) - at(net_.sectionEnd[s]));
  }
  return sensitivity;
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
    // (A start from fallback sizes has no flows yet: its first solve is size-free.)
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
    if (pressure_[lowest] >= target_) return true;
    showPass(console);
    for (std::size_t s = 0; s < sections; ++s) flowMark_[s] = flowMark(flow_[s]);
    chooseEnlargements(lowest, chosen);
    if (chosen.empty()) return false;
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

std::vector<PreciseDesign::TrimCandidate> PreciseDesign::trimCandidates(
    const std::vector<char>& refused) {
  std::vector<TrimCandidate> candidates;
  if (!factoriseAdjoint()) return candidates;
  const double floor = kMarginFloorShare * std::max(r_.state.stats.largestDrop, 1e-12);
  std::vector<double> c(static_cast<std::size_t>(net_.nodeCount()), 0.0);
  const int32_t nearest = lowestNode();
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    c[n] = 1.0 / (std::max(0.0, r_.state.pressure[n] - target_) + floor);
  }
  for (int32_t n : net_.fixedNode) c[n] = 0.0;
  const std::vector<double> weighed = lossSensitivity(c);
  std::fill(c.begin(), c.end(), 0.0);
  c[nearest] = 1.0;
  const std::vector<double> atNearest = lossSensitivity(c);
  const NetworkDesignView v = view();
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    if (refused[s] || !mayStepBack(v, s)) continue;
    const int32_t p = net_.sectionPipe[s];
    const double saved = net_.sectionLength[s] * (steel(p) - steel(p - 1));
    if (!(saved > 0)) continue;
    const double change = loss(s, p - 1) - loss(s, p);
    const double harm = std::max(0.0, -change * weighed[s]);
    candidates.push_back({harm / saved, std::max(0.0, -change * atNearest[s]), s});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const TrimCandidate& a, const TrimCandidate& b) {
              return a.harmPerSteel < b.harmPerSteel ||
                     (a.harmPerSteel == b.harmPerSteel && a.section < b.section);
            });
  // The first-order drop at the nearest node must leave it at the target.
  const double margin = trimMargin();
  std::erase_if(candidates, [&](const TrimCandidate& t) { return t.drop > margin; });
  return candidates;
}

void PreciseDesign::trim(Console& console) {
  const std::size_t sections = static_cast<std::size_t>(net_.sectionCount());
  std::vector<char> refused(sections, 0);
  std::size_t batch = std::max<std::size_t>(1, sections / kSectionsPerEnlargement);
  std::vector<int32_t> steps;
  int misses = 0;
  while (misses < kTrimMisses) {
    const std::vector<TrimCandidate> candidates = trimCandidates(refused);
    if (candidates.empty()) return;
    showPass(console);
    // Up to the batch, in their order, those whose first-order drops at the node nearest
    // the target, summed, leave it at the target.
    steps.clear();
    double room = trimMargin();
    for (const TrimCandidate& t : candidates) {
      if (steps.size() == batch) break;
      if (t.drop > room) continue;
      room -= t.drop;
      steps.push_back(t.section);
    }
    const SteadyState before = r_.state;
    for (int32_t s : steps) --net_.sectionPipe[s];
    solve();
    if (trimMargin() >= 0) {
      misses = 0;
      batch = std::min(2 * batch, sections);
      continue;
    }
    for (int32_t s : steps) ++net_.sectionPipe[s];
    r_.state = before;
    pressure_.assign(before.pressure.begin(), before.pressure.end());
    flow_.assign(before.flow.begin(), before.flow.end());
    if (steps.size() == 1) {
      refused[steps[0]] = 1;
      ++misses;
    }
    batch = std::max<std::size_t>(1, steps.size() / 2);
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

LargeResult designNetwork(const LargeNetworkFile& file, PipeNetwork network, Console& console,
                          const std::vector<int32_t>* fallbackSizes) {
  LargeResult result;
  result.network = std::move(network);
  PreciseDesign design(file, result);
  design.chooseInitialSizes(fallbackSizes);
  console.write(msg::kBalancing);
  result.meetsTarget = design.enlarge(console);
  if (result.meetsTarget) design.trim(console);
  console.write(msg::kRefinementDone);
  return result;
}

LargeResult calculateLarge(const LargeNetworkFile& file, Console& console) {
  console.write(msg::kAnalysing);
  NetworkFault fault;
  PipeNetwork network = buildPipeNetwork(file.records, fault);
  if (fault.kind != NetworkFault::Kind::kNone) networkFault(fault);
  if (file.minPressure != 0) {
    console.write(msg::kInitialSizing);
    return designNetwork(file, std::move(network), console);
  }
  // A check: one steady state of the given sizes, from a size-free start.
  LargeResult result;
  result.network = std::move(network);
  PreciseDesign check(file, result);
  console.write(msg::kBalancing);
  check.solve();
  console.write(msg::kRefinementDone);
  return result;
}

}  // namespace netcalc
