// Initial flow distribution: sweeps over the secondary source paths and the loops, each
// chain corrected by one t that makes spreadSum vanish, found by a stepping search that
// halves and turns its step at every overshoot.
#include "calc/analysis/initial_flows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "calc/analysis/spread_lanes.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/source_path.h"
#include "calc/model/sweep_guard.h"

namespace netcalc {
namespace {

constexpr float kLoopLimit = 9e8f;  // the limit of a loop chain, which never binds

// A bound against a search that cannot settle. A search moves with a step of constant size
// towards the zero of spreadSum and then needs two or three steps per halving down to
// loadScale: the town grids of 1798 sections need at most 47 steps for one chain. The
// sweeps end by their progress (sweep_guard.h) within kInitialFlowSweepBound.
constexpr long kSearchStepLimit = 100000;

[[noreturn]] void sizingDiverges() { fatalText(kStatusDataFault, msg::kInitialSizingDiverges); }

// The chains of a sweep in sweep order (the secondary source paths, then the loops), and
// the order in which they may run. A correction changes only the flows of its own chain,
// so two chains that share no section commute: each sees, and leaves, the very flows it
// would in the other order. A chain therefore waits only for the earlier chains of the
// sweep that share a section with it (for each of its sections, the last earlier chain on
// it, which in turn waits for the ones before); the chains that are ready at one time share
// no section, and every order in which they then run gives the flows of the sweep order.
struct ChainPlan {
  std::vector<int16_t> section;  // the entries of every chain, chain after chain
  std::vector<int8_t> sign;
  std::vector<float> entryLength;  // the section's length and sign, as the lanes take them
  std::vector<float> entrySign;
  std::vector<int> first;  // chain c is entries first[c] .. first[c + 1] - 1
  std::vector<float> limit;
  std::vector<float> bound;          // signBound of the chain's length
  std::vector<int> waits;            // earlier chains it waits for (and the sink's count)
  std::vector<int> successorsFirst;  // the chains that wait for c:
  std::vector<int> successors;       // successors[successorsFirst[c] .. [c + 1] - 1]
  // The same for the chains with at most kFewSuccessors successors, kFewSuccessors to a
  // chain, the rest the sink: a chain index past the last, whose count of waits a sweep
  // never brings to 0. Releasing a chain is then a loop of fixed length.
  static constexpr int kFewSuccessors = 4;
  std::vector<int> fewSuccessors;
  std::vector<uint8_t> many;  // more than kFewSuccessors successors

  int chains() const { return static_cast<int>(limit.size()); }
  int count(int c) const { return first[c + 1] - first[c]; }
};

// The order among the chains of a plan whose entries are laid out: a chain waits for every
// earlier chain that shares a section with it (the last one before it on each section).
void orderChains(ChainPlan& plan) {
  const int chains = plan.chains();
  std::vector<std::vector<int>> after(static_cast<std::size_t>(chains));
  std::array<int, kSectionCapacity> lastOn;
  lastOn.fill(-1);
  std::vector<int> marked(static_cast<std::size_t>(chains), -1);
  plan.waits.assign(static_cast<std::size_t>(chains), 0);
  for (int c = 0; c < chains; ++c) {
    plan.bound.push_back(signBound(plan.count(c)));
    for (int k = plan.first[c]; k < plan.first[c + 1]; ++k) {
      const int before = lastOn[plan.section[k]];
      if (before >= 0 && before != c && marked[before] != c) {
        marked[before] = c;
        after[before].push_back(c);
        ++plan.waits[c];
      }
      lastOn[plan.section[k]] = c;
    }
  }
  for (int c = 0; c < chains; ++c) {
    plan.successorsFirst.push_back(static_cast<int>(plan.successors.size()));
    plan.successors.insert(plan.successors.end(), after[c].begin(), after[c].end());
  }
  plan.successorsFirst.push_back(static_cast<int>(plan.successors.size()));
  // The sink: no sweep decrements it more than once a successor entry.
  plan.waits.push_back(static_cast<int>(plan.successors.size()) +
                       ChainPlan::kFewSuccessors * chains + 1);
  plan.fewSuccessors.assign(static_cast<std::size_t>(ChainPlan::kFewSuccessors) * chains, chains);
  for (int c = 0; c < chains; ++c) {
    const std::vector<int>& next = after[c];
    plan.many.push_back(next.size() > ChainPlan::kFewSuccessors ? 1 : 0);
    for (std::size_t k = 0; k < next.size() && k < ChainPlan::kFewSuccessors; ++k) {
      plan.fewSuccessors[ChainPlan::kFewSuccessors * c + k] = next[k];
    }
  }
}

ChainPlan planChains(const NetworkModel& model, const SourceInts& sourceNode,
                     const SourceReals& sourceFlowLimit, const LoopEntries& loopSections,
                     const LoopSizes& loopSize) {
  ChainPlan plan;
  std::array<int16_t, kSectionCapacity> path;
  auto close = [&](float limit) {
    plan.limit.push_back(limit);
    plan.first.push_back(static_cast<int>(plan.section.size()));
  };
  plan.first.push_back(0);
  for (int s = 2; s <= model.sourceCount; ++s) {
    int n = sourcePath(model, sourceNode[s], path.data());
    for (int k = 0; k < n; ++k) {
      plan.section.push_back(path[k]);
      plan.sign.push_back(+1);
    }
    close(sourceFlowLimit[s]);
  }
  int end = model.loopEntryCount;  // the last entry not yet used in this sweep
  for (int c = model.lastSection; c > model.nodeCount; --c) {
    int size = loopSize[c - model.nodeCount];
    for (int k = 0; k < size; ++k) {
      plan.section.push_back(loopSections[end - k]);
      plan.sign.push_back((k % 2 == 0) ? +1 : -1);
    }
    end -= size;
    close(kLoopLimit);
  }

  for (std::size_t e = 0; e < plan.section.size(); ++e) {
    plan.entryLength.push_back(static_cast<float>(model.sectionLength[plan.section[e]]));
    plan.entrySign.push_back(static_cast<float>(plan.sign[e]));
  }
  orderChains(plan);
  return plan;
}

// A search for the t that makes spreadSum vanish, to within loadScale: t = 0, the first
// step D from the sum there (the sum itself for variant 3, else its signed square root),
// then t = t - D, with D halved and turned whenever D x S < 0, until |D| <= loadScale
// (stepSearches). After its first point a search needs only the sign of S, and at a t it
// has already passed it takes the sign it found there.
int signOf(float s) { return static_cast<int>(s > 0) - static_cast<int>(s < 0); }

// The first step of a search from the sum S at t = 0: S itself for variant 3, else the
// signed square root of S. The written form takes the root in double and rounds it to
// float, which is the float square root itself: double rounding is innocuous for a square
// root when the wider format has at least 2 x 24 + 2 bits (spread_lanes.cc).
float signedRoot(float s, bool variant3) {
  if (variant3) return s;
  // copysign gives -0 for s = -0, and adding +0 makes it the +0 of the written form.
  return std::copysign(std::sqrt(std::fabs(s)), s) + 0.0f;
}

float firstStep(float s, bool variant3) {
  if (!std::isfinite(s)) sizingDiverges();
  return signedRoot(s, variant3);
}

int stepOn(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale) {
  bool stuck = false;
  const int ended = stepSearches(searches, signs, lanes, loadScale,
                                 static_cast<int32_t>(kSearchStepLimit), stuck);
  if (stuck) sizingDiverges();
  return ended;
}

// spreadSum the written way, for a point that no fast form could certify.
float writtenSum(const ChainPlan& plan, int c, const float* flow, int stride, float t,
                 SpreadChain& chain, const NetworkModel& model) {
  chain.count = plan.count(c);
  for (int k = 0; k < chain.count; ++k) {
    const int e = plan.first[c] + k;
    chain.section[k] = plan.section[e];
    chain.length[k] = model.sectionLength[plan.section[e]];
    chain.sign[k] = plan.sign[e];
    chain.flow[k] = flow[k * stride];
  }
  const float s = spreadSum(chain, t);
  if (!std::isfinite(s)) sizingDiverges();
  return s;
}

// Cuts t at the limit and applies it to every entry of chain c, whose flows before the
// correction are flow[0], flow[stride], ... Returns |t|.
float applyCorrection(NetworkModel& model, const ChainPlan& plan, int c, const float* flow,
                      int stride, float t) {
  const int count = plan.count(c);
  double over = static_cast<double>(count > 0 ? flow[0] : 0.0f) + t + plan.limit[c];
  if (over < 0) t = static_cast<float>(static_cast<double>(t) - over);
  // Each new flow is the double sum q + sign x t rounded to float, which is the float sum
  // (spread_lanes.cc shows why).
  const int first = plan.first[c];
  for (int k = 0; k < count; ++k) {
    model.sectionFlow[plan.section[first + k]] = flow[k * stride] + plan.entrySign[first + k] * t;
  }
  return std::fabs(t);
}

// The sweeps: every chain corrected once a sweep, each as soon as the chains it waits for
// are done. Chains of up to kSpreadRows entries are searched side by side, one per lane:
// the chains that enter free lanes get their first sums together (certified in double), then
// the lanes step their searches together on certified signs, and a lane whose search has
// ended takes the next ready chain at once. Longer chains (the source paths, which may run
// the length of the network) are searched alone.
class Sweeper {
 public:
  Sweeper(NetworkModel& model, const ChainPlan& plan)
      : model_(model), plan_(plan), variant3_(model.calcVariant == kMediumHighPressure) {}

  // One sweep. Returns the largest |t| of the sweep and adds its search points to steps.
  float sweep(long& steps);

 private:
  void release(int c);
  void runAlone(int c);
  void refill();
  void stepLanes();
  int load(SpreadLaneBlock& block, std::array<int, kSpreadLanes>& rows, int lane, int c);
  void finish(int c, const float* flow, int stride, float t, int32_t step);

  NetworkModel& model_;
  const ChainPlan& plan_;
  bool variant3_;
  std::vector<int> waits_;
  std::vector<int> ready_;
  std::size_t readyAt_ = 0;
  std::size_t readyEnd_ = 0;
  SpreadLaneBlock lanes_;
  std::array<int, kSpreadLanes> laneRows_{};
  std::array<int, kSpreadLanes> laneChain_{};
  SpreadSearches laneSearches_;
  int active_ = 0;                               // mask of the lanes with a chain
  int rows_ = 0;                                 // the longest chain in a busy lane
  std::array<int, kSpreadRows + 1> rowsHeld_{};  // busy lanes by the length of their chain
  SpreadChain chain_;
  std::vector<float> along_;  // flow, length and sign columns of a chain searched alone
  float largest_ = 0.0f;
  long steps_ = 0;
};

float Sweeper::sweep(long& steps) {
  waits_ = plan_.waits;
  ready_.resize(static_cast<std::size_t>(plan_.chains()) + 1);
  readyAt_ = 0;
  readyEnd_ = 0;
  laneChain_.fill(-1);
  active_ = 0;
  rows_ = 0;
  rowsHeld_.fill(0);
  largest_ = 0.0f;
  steps_ = 0;
  for (int c = 0; c < plan_.chains(); ++c) {
    if (waits_[c] == 0) ready_[readyEnd_++] = c;
  }
  for (;;) {
    refill();
    if (active_ == 0) break;  // nothing running, nothing ready: every chain is done
    stepLanes();
  }
  steps += steps_;
  return largest_;
}

void Sweeper::release(int c) {
  // Every chain becomes ready once a sweep, so ready_ has room for all; the store is made
  // whether or not the chain is ready, and only a ready one is kept.
  int* ready = ready_.data();
  if (plan_.many[c] == 0) {
    const int* next = plan_.fewSuccessors.data() + ChainPlan::kFewSuccessors * c;
    for (int k = 0; k < ChainPlan::kFewSuccessors; ++k) {
      ready[readyEnd_] = next[k];
      readyEnd_ += (--waits_[next[k]] == 0) ? 1 : 0;
    }
    return;
  }
  for (int i = plan_.successorsFirst[c]; i < plan_.successorsFirst[c + 1]; ++i) {
    const int next = plan_.successors[i];
    ready[readyEnd_] = next;
    readyEnd_ += (--waits_[next] == 0) ? 1 : 0;
  }
}

void Sweeper::finish(int c, const float* flow, int stride, float t, int32_t step) {
  steps_ += step + 1;
  const float change = applyCorrection(model_, plan_, c, flow, stride, t);
  if (change > largest_) largest_ = change;
  release(c);
}

// Puts chain c into a lane of a block: its flows now, lengths and signs, padding below it
// down to the rows the lane held before. Returns the chain's length.
int Sweeper::load(SpreadLaneBlock& block, std::array<int, kSpreadLanes>& rows, int lane, int c) {
  const int first = plan_.first[c];
  const int count = plan_.first[c + 1] - first;
  const int16_t* section = plan_.section.data() + first;
  const float* length = plan_.entryLength.data() + first;
  const float* sign = plan_.entrySign.data() + first;
  float* flow = block.flow.data() + lane;
  for (int k = 0; k < count; ++k) {
    flow[k * kSpreadLanes] = model_.sectionFlow[section[k]];
    block.length[k * kSpreadLanes + lane] = length[k];
    block.sign[k * kSpreadLanes + lane] = sign[k];
  }
  for (int k = count; k < rows[lane]; ++k) {
    const int at = k * kSpreadLanes + lane;
    block.flow[at] = 0.0f;
    block.length[at] = 0.0f;
    block.sign[at] = 0.0f;
  }
  rows[lane] = count;
  block.t[lane] = 0.0f;
  block.bound[lane] = plan_.bound[c];
  return count;
}

// Puts ready chains into the free lanes and gives them their first point, at t = 0 with
// the exact sums, taking the first step there; a chain whose search already ends there is
// done and frees its lane again. Long chains met on the way are searched alone at once.
void Sweeper::refill() {
  constexpr int kAll = (1 << kSpreadLanes) - 1;
  while (active_ != kAll && readyAt_ < readyEnd_) {
    std::array<int, kSpreadLanes> fresh;
    int count = 0;
    int rows = 0;
    for (int free = kAll & ~active_; free != 0 && readyAt_ < readyEnd_;) {
      const int c = ready_[readyAt_++];
      if (plan_.count(c) > kSpreadRows || plan_.count(c) == 0) {
        runAlone(c);
        continue;
      }
      const int lane = std::countr_zero(static_cast<unsigned>(free));
      free &= free - 1;
      rows = std::max(rows, load(lanes_, laneRows_, lane, c));
      laneChain_[lane] = c;
      fresh[count++] = lane;
    }
    if (count == 0) continue;
    std::array<float, kSpreadSumRoom> sums;
    const int certain = laneSums(lanes_, rows, fresh.data(), count, sums.data());
    for (int left = ~certain & ((1 << count) - 1); left != 0; left &= left - 1) {
      const int k = std::countr_zero(static_cast<unsigned>(left));
      sums[k] = writtenSum(plan_, laneChain_[fresh[k]], lanes_.flow.data() + fresh[k], kSpreadLanes,
                           0.0f, chain_, model_);
    }
    // The first steps of the searches, from t = 0, as stepSearches takes them; they never
    // turn, D having the sign of S. All lanes at once, off the path of each lane's start.
    std::array<float, kSpreadSumRoom> steps;
    bool finite = true;
    for (int k = 0; k < count; ++k) {
      finite = finite && std::isfinite(sums[k]);
      steps[k] = signedRoot(sums[k], variant3_);
    }
    if (!finite) sizingDiverges();
    for (int k = 0; k < count; ++k) {
      const int lane = fresh[k];
      const int c = laneChain_[lane];
      const float* flow = lanes_.flow.data() + lane;
      const float s = sums[k];
      const float d = steps[k];
      const float next = 0.0f - d;  // float(0 - D in double): -D, and +0 for D = +-0
      if (std::fabs(d) <= model_.loadScale) {
        finish(c, flow, kSpreadLanes, next, 0);
        laneChain_[lane] = -1;
      } else {
        if (next == 0.0f) sizingDiverges();
        resumeSearch(laneSearches_, lane, next, d, static_cast<float>(signOf(s)));
        active_ |= 1 << lane;
        ++rowsHeld_[laneRows_[lane]];
        rows_ = std::max(rows_, laneRows_[lane]);
      }
    }
  }
}

// One point of every lane's search: the signs at their t, then each search steps on; a
// search that ends applies its correction and frees its lane.
void Sweeper::stepLanes() {
  bool stuck = false;
  int uncertain = 0;
  int ended = laneRound(lanes_, laneSearches_, rows_, active_, model_.loadScale,
                        static_cast<int32_t>(kSearchStepLimit), uncertain, stuck);
  if (stuck) sizingDiverges();
  if (uncertain != 0) {
    SpreadSigns signs;
    for (int left = uncertain; left != 0; left &= left - 1) {
      const int lane = std::countr_zero(static_cast<unsigned>(left));
      signs.set(lane, signOf(writtenSum(plan_, laneChain_[lane], lanes_.flow.data() + lane,
                                        kSpreadLanes, laneSearches_.t[lane], chain_, model_)));
    }
    ended |= stepOn(laneSearches_, signs, uncertain, model_.loadScale);
  }
  if (ended == 0) return;
  for (int left = ended; left != 0; left &= left - 1) {
    const int lane = std::countr_zero(static_cast<unsigned>(left));
    finish(laneChain_[lane], lanes_.flow.data() + lane, kSpreadLanes, laneSearches_.t[lane],
           laneSearches_.step[lane]);
    laneChain_[lane] = -1;
    --rowsHeld_[laneRows_[lane]];
  }
  active_ &= ~ended;
  while (rows_ > 0 && rowsHeld_[rows_] == 0) --rows_;
}

void Sweeper::runAlone(int c) {
  const int count = plan_.count(c);
  along_.assign(3 * static_cast<std::size_t>(count + kAlongSlack), 0.0f);
  float* flow = along_.data();
  float* length = flow + count + kAlongSlack;
  float* sign = length + count + kAlongSlack;
  for (int k = 0; k < count; ++k) {
    const int e = plan_.first[c] + k;
    flow[k] = model_.sectionFlow[plan_.section[e]];
    length[k] = static_cast<float>(model_.sectionLength[plan_.section[e]]);
    sign[k] = static_cast<float>(plan_.sign[e]);
  }
  SpreadSearches search;
  float s;
  if (!sumAlong(flow, length, sign, count, 0.0f, s)) {
    s = writtenSum(plan_, c, flow, 1, 0.0f, chain_, model_);
  }
  startSearch(search, 0, firstStep(s, variant3_));
  SpreadSigns signs{};
  signs.set(0, signOf(s));
  while (stepOn(search, signs, 1, model_.loadScale) == 0) {
    int next = signAlong(flow, length, sign, count, search.t[0], plan_.bound[c]);
    if (next == 0) next = signOf(writtenSum(plan_, c, flow, 1, search.t[0], chain_, model_));
    signs.set(0, next);
  }
  finish(c, flow, 1, search.t[0], search.step[0]);
}

}  // namespace

long double spreadTerm(int16_t length, float q) {
  if (q == 0) return 0.0L;
  double root = std::sqrt(std::sqrt(std::sqrt(std::fabs(static_cast<double>(q)))));
  long double term = static_cast<long double>(length) * static_cast<long double>(root);
  return q > 0 ? term : -term;
}

float spreadSum(const SpreadChain& chain, float t) {
  // The signed roots of a block of entries first: they do not depend on each other, so
  // their square roots overlap in the processor. Then the extended products and their float
  // sum, in the chain's order: the same operations as spreadTerm entry by entry.
  constexpr int kBlock = 32;
  std::array<double, kBlock> roots;
  float sum = 0.0f;
  for (int begin = 0; begin < chain.count; begin += kBlock) {
    int end = std::min(chain.count, begin + kBlock);
    for (int k = begin; k < end; ++k) {
      float trial = static_cast<float>(static_cast<double>(chain.flow[k]) +
                                       chain.sign[k] * static_cast<double>(t));
      double root = std::sqrt(std::sqrt(std::sqrt(std::fabs(static_cast<double>(trial)))));
      // sign x sign(trial): a negated root gives the negated product, exactly.
      roots[k - begin] = (trial < 0) != (chain.sign[k] < 0) ? -root : root;
    }
    for (int k = begin; k < end; ++k) {
      long double term =
          static_cast<long double>(chain.length[k]) * static_cast<long double>(roots[k - begin]);
      sum = static_cast<float>(static_cast<long double>(sum) + term);
    }
  }
  return sum;
}

void distributeInitialFlows(NetworkModel& model, SwapStore& store, InitialFlowStats* stats) {
  SourceInts sourceNode;
  SourceReals sourceFlowLimit;
  LoopEntries loopSections;
  LoopSizes loopSize;
  store.load<kSourceNodeBlock>(sourceNode);
  store.load<kSourceFlowLimitBlock>(sourceFlowLimit);
  store.load<kLoopSectionsBlock>(loopSections);
  store.load<kLoopSizeBlock>(loopSize);

  const ChainPlan plan = planChains(model, sourceNode, sourceFlowLimit, loopSections, loopSize);
  Sweeper sweeper(model, plan);
  long steps = 0;
  int sweeps = 0;
  float largest;
  SweepGuard guard(msg::kInitialSizingDiverges, kInitialFlowSweepBound, msg::kInitialFlowsProgress,
                   msg::kSlowStartHint);
  for (;;) {
    ++sweeps;
    largest = sweeper.sweep(steps);
    if (stats != nullptr) {
      stats->sweeps = sweeps;
      stats->searchSteps = steps;
    }
    if (!(largest > model.loadScale)) break;
    guard.afterSweep({stateBytes(model.sectionFlow.data(), model.lastSection + 1)}, largest);
  }
}

}  // namespace netcalc
