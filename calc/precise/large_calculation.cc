#include "calc/precise/large_calculation.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/precise/precise_law.h"

namespace netcalc {
namespace {

constexpr double kTargetShare = 0.98;     // pressureTarget = 0.98 x minPressure
constexpr float kExistingWeight = 0.43f;  // enlarging an existing pipe still in place

// Length of the shortest way from any supply point to every node, m.
std::vector<double> supplyDistance(const PipeNetwork& net, const NodeIncidence& at) {
  std::vector<double> distance(static_cast<std::size_t>(net.nodeCount()), HUGE_VAL);
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  for (int32_t n : net.fixedNode) {
    distance[n] = 0;
    queue.push({0.0, n});
  }
  while (!queue.empty()) {
    auto [d, n] = queue.top();
    queue.pop();
    if (d > distance[n]) continue;
    for (int32_t k = at.first[n]; k < at.first[n + 1]; ++k) {
      const int32_t s = at.sections[k];
      const int32_t o = otherEnd(net, s, n);
      const double via = d + net.sectionLength[s];
      if (via < distance[o]) {
        distance[o] = via;
        queue.push({via, o});
      }
    }
  }
  return distance;
}

class LargeDesign {
 public:
  LargeDesign(const LargeNetworkFile& file, LargeResult& result)
      : file_(file), r_(result), net_(result.network), at_(nodeIncidence(net_)), solver_(net_) {}

  void chooseInitialSizes();
  // The sizes of the largest scale found that meets the target, and of the smallest found
  // that does not (empty when the largest scale meets it).
  std::vector<int32_t> meeting, failing;
  // Passes until the target is met or nothing is left to enlarge (true), or until `limit`
  // passes (false).
  bool refine(Console& console, long limit);
  void solve();

 private:
  int16_t base(int32_t s) const { return baseCode(file_.diameterFlag[s]); }
  float weight(int32_t s) const;
  int32_t walk(int32_t lowest) const;

  const LargeNetworkFile& file_;
  LargeResult& r_;
  PipeNetwork& net_;
  NodeIncidence at_;
  SteadyStateSolver solver_;
};

void LargeDesign::solve() {
  solver_.solve(r_.state);
  ++r_.solves;
  r_.newtonSteps += r_.state.stats.iterations;
}

// The flows of the network with every size-free section at the largest size, and a target
// pressure that falls linearly with the distance from the supply, from the supply pressure
// to 0.98 of the minimum at the farthest node: every section free to be sized gets the
// smallest size whose loss at its flow stays within `scale` times its share of that fall
// (by length). Scale 1 holds the lowest pressure at the target along every shortest way
// as long as the flows stay as they are; the flows of a meshed network spread, so larger
// scales are tried, by halving the interval up to kLargestScale, and the largest whose
// steady state still meets the target is kept (scale 1 when none does).
constexpr double kLargestScale = 8.0;
constexpr int kScaleHalvings = 6;
// Passes tried from the sizes that just fail the target: this many, or one for every hundred
// sections when that is more.
constexpr long kPassesFromFailing = 50;

void LargeDesign::chooseInitialSizes() {
  const int32_t largest = static_cast<int32_t>(net_.innerDiameter.size()) - 1;
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    if (base(s) == kNewSection || base(s) == kExistingUnusable) net_.sectionPipe[s] = largest;
  }
  solve();
  const std::vector<double> flow = r_.state.flow;
  const std::vector<double> distance = supplyDistance(net_, at_);
  double farthest = 0;
  for (double d : distance) farthest = std::max(farthest, d);
  const double target = static_cast<float>(kTargetShare * file_.minPressure);
  const double grade = (net_.fixedPressure[0] - target) / std::max(farthest, 1.0);
  std::vector<PrecisePipe> pipes;
  for (float d : net_.innerDiameter) {
    pipes.push_back(precisePipe(net_.roughnessFactor, net_.viscosityFactor, d > 0 ? d : 1.0f));
  }
  auto sizeFor = [&](double scale) {
    for (int32_t s = 0; s < net_.sectionCount(); ++s) {
      const int16_t b = base(s);
      if (b != kNewSection && b != kExistingUnusable) continue;
      const double budget = scale * grade * net_.sectionLength[s];
      int32_t size = largest;
      for (int32_t p = 1; p <= largest; ++p) {
        if (std::fabs(preciseLoss(pipes[p], net_.sectionLength[s], flow[s]).loss) <= budget) {
          size = p;
          break;
        }
      }
      if (b == kNewSection) size = std::max(size, file_.givenPipe[s]);
      net_.sectionPipe[s] = size;
    }
  };
  auto meets = [&]() {
    solve();
    double lowest = HUGE_VAL;
    for (double p : r_.state.pressure) lowest = std::min(lowest, p);
    return lowest >= target;
  };
  double good = 1.0, bad = kLargestScale;
  sizeFor(bad);
  if (meets()) {
    good = bad;
  } else {
    for (int k = 0; k < kScaleHalvings; ++k) {
      const double middle = 0.5 * (good + bad);
      sizeFor(middle);
      (meets() ? good : bad) = middle;
    }
    sizeFor(bad);
    failing = net_.sectionPipe;
  }
  sizeFor(good);
  meeting = net_.sectionPipe;
}

// As the refinement weighs enlarging a section: 0 when fixed or at the largest size, 0.43
// for an existing pipe still at its existing size, else 1.
float LargeDesign::weight(int32_t s) const {
  const int16_t b = base(s);
  const int32_t largest = static_cast<int32_t>(net_.innerDiameter.size()) - 1;
  if (b == kNewFixed || b == kExistingFixed || net_.sectionPipe[s] == largest) return 0.0f;
  if (b == kExisting && net_.sectionPipe[s] == file_.givenPipe[s]) return kExistingWeight;
  return 1.0f;
}

// The refinement's upstream walk from the lowest node: the section of the best weighted
// gradient along it, or -1.
int32_t LargeDesign::walk(int32_t lowest) const {
  const std::vector<double>& p = r_.state.pressure;
  const std::vector<double>& q = r_.state.flow;
  double best = 0;
  int32_t bestSection = -1;
  int32_t node = lowest;
  for (;;) {
    double stepBest = 0, flowBest = 0;
    int32_t next = -1, nextNode = -1;
    for (int32_t k = at_.first[node]; k < at_.first[node + 1]; ++k) {
      const int32_t s = at_.sections[k];
      const int32_t o = otherEnd(net_, s, node);
      if (p[o] < p[node]) continue;
      if (std::fabs(q[s]) < flowBest) continue;
      flowBest = std::fabs(q[s]);
      const double gradient = (p[o] - p[node]) * weight(s) / net_.sectionLength[s];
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

// The walks of one pass start at the lowest node and, in a network of more than
// kSectionsPerWalk sections, also at further nodes below the target that are the lowest
// among their neighbours (the low points of other districts), lowest first, one walk per
// kSectionsPerWalk sections at the most; each distinct section a walk finds is enlarged.
// Far apart, such low points hardly draw on one another, so a large town is enlarged at
// many places per steady-state solve where the refinement of the model enlarges one.
constexpr int32_t kSectionsPerWalk = 1000;

bool LargeDesign::refine(Console& console, long limit) {
  const double target = static_cast<float>(kTargetShare * file_.minPressure);
  const std::size_t walks =
      static_cast<std::size_t>(std::max<int32_t>(1, net_.sectionCount() / kSectionsPerWalk));
  const std::vector<double>& p = r_.state.pressure;
  std::vector<int32_t> starts, enlarge;
  for (long pass = 0;; ++pass) {
    solve();
    int32_t lowest = net_.fixedNode[0];
    for (int32_t n = 0; n < net_.nodeCount(); ++n) {
      if (p[n] < p[lowest]) lowest = n;
    }
    if (p[lowest] >= target || file_.minPressure == 0) return true;
    if (pass == limit) return false;
    ++r_.passes;
    console.write(formatText(msg::kRefinementPass, r_.passes));
    starts.assign(1, lowest);
    if (walks > 1) {
      for (int32_t n = 0; n < net_.nodeCount(); ++n) {
        if (n == lowest || p[n] >= target) continue;
        bool low = true;
        for (int32_t k = at_.first[n]; k < at_.first[n + 1] && low; ++k) {
          low = p[otherEnd(net_, at_.sections[k], n)] >= p[n];
        }
        if (low) starts.push_back(n);
      }
      std::sort(starts.begin() + 1, starts.end(),
                [&](int32_t x, int32_t y) { return p[x] < p[y]; });
      if (starts.size() > walks) starts.resize(walks);
    }
    enlarge.clear();
    for (int32_t start : starts) {
      const int32_t s = walk(start);
      if (s >= 0 && std::find(enlarge.begin(), enlarge.end(), s) == enlarge.end()) {
        enlarge.push_back(s);
      }
    }
    if (enlarge.empty()) return true;
    for (int32_t s : enlarge) ++net_.sectionPipe[s];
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
  if (!design.failing.empty()) {
    // The sizes that just fail the target and a few passes mostly meet it with less metal
    // than the sizes that meet it at once; failing that, those are taken.
    result.network.sectionPipe = design.failing;
    const long budget = std::max<long>(kPassesFromFailing, result.network.sectionCount() / 100);
    if (!design.refine(console, budget)) result.network.sectionPipe = design.meeting;
  }
  // Sizes only grow, so the passes end: at most one per size step of every section.
  const long passLimit = static_cast<long>(result.network.sectionCount()) *
                             static_cast<long>(result.network.innerDiameter.size()) +
                         1;
  if (!design.refine(console, passLimit)) fatalText(kStatusDataFault, msg::kRefinementDiverges);
  console.write(msg::kRefinementDone);
  return result;
}

}  // namespace netcalc
