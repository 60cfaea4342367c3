// Initial flow distribution: sweeps over the secondary source paths and the loops, each
// chain corrected by one t that makes spreadSum vanish, found by a stepping search that
// halves and turns its step at every overshoot.
#include "calc/analysis/initial_flows.h"

#include <algorithm>
#include <cmath>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/source_path.h"
#include "calc/model/sweep_guard.h"

namespace netcalc {
namespace {

constexpr float kStepReversal = -0.5f;
constexpr float kLoopLimit = 9e8f;  // the limit of a loop chain, which never binds

// A bound against a search that cannot settle. A search moves with a step of constant size
// towards the zero of spreadSum and then needs two or three steps per halving down to
// loadScale: the town grids of 1798 sections need at most 47 steps for one chain. The
// sweeps end by their progress (sweep_guard.h) within kInitialFlowSweepBound.
constexpr long kSearchStepLimit = 100000;

[[noreturn]] void sizingDiverges() { fatalText(kStatusDataFault, msg::kInitialSizingDiverges); }

// Searches the t that makes spreadSum vanish, to within loadScale, and cuts it at the limit.
float searchCorrection(const SpreadChain& chain, float limit, float loadScale, bool variant3,
                       long& steps) {
  float t = 0.0f;
  float d = 0.0f;
  bool firstPass = true;
  for (long step = 0;; ++step) {
    if (step == kSearchStepLimit) sizingDiverges();
    float s = spreadSum(chain, t);
    ++steps;
    if (!std::isfinite(s)) sizingDiverges();
    if (firstPass) {
      if (variant3) {
        d = s;
      } else {
        double root = std::sqrt(std::fabs(static_cast<double>(s)));
        d = static_cast<float>(s > 0 ? root : (s < 0 ? -root : 0.0));
      }
      firstPass = false;
    }
    if (static_cast<double>(d) * s < 0)
      d = static_cast<float>(kStepReversal * static_cast<double>(d));
    float next = static_cast<float>(static_cast<double>(t) - d);
    if (std::fabs(d) <= loadScale) {
      t = next;
      break;
    }
    // A step that no longer moves t repeats itself for ever: the same sum, the same step.
    if (next == t) sizingDiverges();
    t = next;
  }
  double over = static_cast<double>(chain.flow[0]) + t + limit;
  if (over < 0) t = static_cast<float>(static_cast<double>(t) - over);
  return t;
}

// Corrects one chain: applies the same t to every entry in the chain's direction and
// returns |t|.
float correctChain(NetworkModel& model, const SpreadChain& chain, float limit, long& steps) {
  float t = searchCorrection(chain, limit, model.loadScale,
                             model.calcVariant == kMediumHighPressure, steps);
  for (int k = 0; k < chain.count; ++k) {
    model.sectionFlow[chain.section[k]] = static_cast<float>(
        static_cast<double>(chain.flow[k]) + chain.sign[k] * static_cast<double>(t));
  }
  return std::fabs(t);
}

void appendEntry(const NetworkModel& model, SpreadChain& chain, int16_t section, int8_t sign) {
  int k = chain.count++;
  chain.section[k] = section;
  chain.length[k] = model.sectionLength[section];
  chain.sign[k] = sign;
  chain.flow[k] = model.sectionFlow[section];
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

  SpreadChain chain;
  std::array<int16_t, kSectionCapacity> path;
  long steps = 0;
  int sweeps = 0;
  float largest;
  SweepGuard guard(msg::kInitialSizingDiverges, kInitialFlowSweepBound, msg::kInitialFlowsProgress);
  for (;;) {
    ++sweeps;
    largest = 0.0f;
    for (int s = 2; s <= model.sourceCount; ++s) {
      chain.count = 0;
      int n = sourcePath(model, sourceNode[s], path.data());
      for (int k = 0; k < n; ++k) appendEntry(model, chain, path[k], +1);
      float change = correctChain(model, chain, sourceFlowLimit[s], steps);
      if (change > largest) largest = change;
    }
    int end = model.loopEntryCount;  // the last entry not yet used in this sweep
    for (int c = model.lastSection; c > model.nodeCount; --c) {
      int size = loopSize[c - model.nodeCount];
      chain.count = 0;
      for (int k = 0; k < size; ++k) {
        appendEntry(model, chain, loopSections[end - k], (k % 2 == 0) ? +1 : -1);
      }
      end -= size;
      float change = correctChain(model, chain, kLoopLimit, steps);
      if (change > largest) largest = change;
    }
    if (stats != nullptr) {
      stats->sweeps = sweeps;
      stats->searchSteps = steps;
    }
    if (!(largest > model.loadScale)) break;
    guard.afterSweep({stateBytes(model.sectionFlow.data(), model.lastSection + 1)}, largest);
  }
}

}  // namespace netcalc
