#include "calc/solve/balancing.h"

#include <array>
#include <cmath>
#include <vector>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/source_path.h"
#include "calc/solve/chain_law.h"
#include "calc/solve/loss_law.h"

namespace netcalc {
namespace {

// A correction changes only the flows of its own chain. Two chains that share no section
// therefore commute: each sees the very flows, and leaves the very flows, that it would in
// the other order. A sweep is run in levels: a chain's level is one above the highest level
// of the chains before it in the sweep that share a section with it, so the chains of one
// level are independent of one another and every chain comes after each earlier one it
// shares a section with, as in the sweep order. The law of a whole group of chains of one
// level is evaluated at once, up to this many entries a group.
constexpr int kGroupEntries = 64;

// The law of every section at its present size, formed once per call: sizes do not change
// inside a call, so these are the values every evaluation of the written formula forms.
struct SectionLaw {
  PipeLaw pipe;
  double length;
};
using SectionLaws = std::array<SectionLaw, kSectionCapacity>;

void formSectionLaws(const NetworkModel& model, const BalanceInputs& inputs, int16_t last,
                     SectionLaws& laws) {
  std::array<PipeLaw, kPipeSizeCapacity> sizes{};
  for (int p = 1; p <= model.pipeSizeCount; ++p) sizes[p] = pipeLaw(model, inputs.innerDiameter[p]);
  for (int s = 2; s <= last; ++s) {
    laws[s] = {sizes[inputs.chosenPipe[s]], static_cast<double>(model.sectionLength[s])};
  }
}

// One correction chain: a source path (every section with sigma = +1, the residual starting
// at w) or a loop (sigma = +1, -1, +1, ... from its last entry back, the residual starting
// at 0). Its sections stand in the schedule in the order the correction sums them.
struct Chain {
  int first;  // index of its first entry in the schedule
  int count;
  float start;  // residual before the first term
  bool alternating;
};

struct Group {
  int firstChain, endChain;  // in the schedule's chains
  int firstEntry, endEntry;
};

// What every sweep of one balancing does, found once: the chains in the order they are run
// (level by level; the sweep order of source paths 2..sourceCount, then the loops from the
// last chord down, within a level) and their groups.
struct Schedule {
  ChainEntries entries;
  std::vector<Chain> chains;
  std::vector<Group> groups;
  int longestGroup = 0;
};

void planSweep(const NetworkModel& model, const BalanceInputs& inputs, const SectionLaws& laws,
               Schedule& plan) {
  // The chains in sweep order.
  std::vector<int16_t> sections;
  std::vector<Chain> chains;
  std::array<int16_t, kSectionCapacity> path;
  for (int j = 2; j <= model.sourceCount; ++j) {
    const int count = sourcePath(model, inputs.sourceNode[j], path.data());
    const float w = inputs.sourcePressure[j] - inputs.supplyPressure;
    chains.push_back({static_cast<int>(sections.size()), count, w, false});
    sections.insert(sections.end(), path.begin(), path.begin() + count);
  }
  int last = model.loopEntryCount;
  for (int c = model.lastSection; c > model.nodeCount; --c) {
    const int first = last - inputs.loopSize[c - model.nodeCount] + 1;
    chains.push_back({static_cast<int>(sections.size()), last - first + 1, 0.0f, true});
    for (int k = last; k >= first; --k) sections.push_back(inputs.loopSections[k]);
    last = first - 1;
  }

  // Their levels.
  const int chainCount = static_cast<int>(chains.size());
  std::vector<int> level(static_cast<std::size_t>(chainCount));
  std::array<int, kSectionCapacity> sectionLevel{};
  int levels = 0;
  for (int c = 0; c < chainCount; ++c) {
    const int16_t* chainSections = sections.data() + chains[c].first;
    int above = 0;
    for (int k = 0; k < chains[c].count; ++k) {
      if (sectionLevel[chainSections[k]] > above) above = sectionLevel[chainSections[k]];
    }
    level[c] = above + 1;
    for (int k = 0; k < chains[c].count; ++k) sectionLevel[chainSections[k]] = level[c];
    if (level[c] > levels) levels = level[c];
  }

  // Level by level, in groups.
  plan.chains.reserve(chains.size());
  for (int l = 1; l <= levels; ++l) {
    bool newGroup = true;
    for (int c = 0; c < chainCount; ++c) {
      if (level[c] != l) continue;
      const Chain& chain = chains[c];
      const int first = plan.entries.size();
      if (!newGroup && plan.groups.back().endEntry - plan.groups.back().firstEntry + chain.count >
                           kGroupEntries) {
        newGroup = true;
      }
      if (newGroup) {
        const int chainIndex = static_cast<int>(plan.chains.size());
        plan.groups.push_back({chainIndex, chainIndex, first, first});
        newGroup = false;
      }
      plan.chains.push_back({first, chain.count, chain.start, chain.alternating});
      for (int k = chain.first; k < chain.first + chain.count; ++k) {
        const SectionLaw& law = laws[sections[k]];
        plan.entries.append(sections[k], law.pipe, law.length);
      }
      Group& group = plan.groups.back();
      group.endChain = static_cast<int>(plan.chains.size());
      group.endEntry = plan.entries.size();
      if (group.endEntry - group.firstEntry > plan.longestGroup) {
        plan.longestGroup = group.endEntry - group.firstEntry;
      }
    }
  }
  plan.entries.finish();
}

// dq = r / g of one correction. r = g = 0 (every flow of the chain at exactly 0 and nothing
// to correct) gives 0; any other result that is not finite means the flows have run away.
float correctionOf(float residual, float slope) {
  if (residual == 0.0f && slope == 0.0f) return 0.0f;
  const float dq = residual / slope;
  if (!std::isfinite(dq)) fatalText(kStatusDataFault, msg::kBalancingDiverges);
  return dq;
}

// One correction with the chain's F and F' at the flows before it. Returns |dq|.
float correctChain(const Chain& chain, const int16_t* sections, const float* loss,
                   const float* slopes, SectionReals& flow) {
  float residual = chain.start;
  float slope = 0.0f;
  if (chain.alternating) {
    float sigma = 1.0f;
    for (int k = 0; k < chain.count; ++k) {
      residual += sigma * loss[k];
      slope += slopes[k];
      sigma = -sigma;
    }
  } else {
    for (int k = 0; k < chain.count; ++k) {
      residual += loss[k];
      slope += slopes[k];
    }
  }
  const float dq = correctionOf(residual, slope);
  if (chain.alternating) {
    float sigma = 1.0f;
    for (int k = 0; k < chain.count; ++k) {
      flow[sections[k]] -= sigma * dq;
      sigma = -sigma;
    }
  } else {
    for (int k = 0; k < chain.count; ++k) flow[sections[k]] -= dq;
  }
  return std::fabs(dq);
}

// One sweep over the schedule. Returns the largest |dq| of the sweep.
float sweep(const Schedule& plan, std::vector<float>& loss, std::vector<float>& slope,
            SectionReals& flow) {
  float largest = 0.0f;
  for (const Group& group : plan.groups) {
    const int16_t* sections = plan.entries.sectionsAt(group.firstEntry);
    evaluateEntries(plan.entries, group.firstEntry, group.endEntry - group.firstEntry, flow,
                    loss.data(), slope.data());
    for (int c = group.firstChain; c < group.endChain; ++c) {
      const Chain& chain = plan.chains[c];
      const int offset = chain.first - group.firstEntry;
      const float dq =
          correctChain(chain, sections + offset, loss.data() + offset, slope.data() + offset, flow);
      if (dq > largest) largest = dq;
    }
  }
  return largest;
}

}  // namespace

void balanceFlows(NetworkModel& model, const BalanceInputs& inputs, BalanceStats* stats) {
  SectionLaws laws;
  formSectionLaws(model, inputs, model.lastSection, laws);
  Schedule plan;
  planSweep(model, inputs, laws, plan);
  std::vector<float> loss(static_cast<std::size_t>(plan.longestGroup + kChainSlack));
  std::vector<float> slope(static_cast<std::size_t>(plan.longestGroup + kChainSlack));
  if (stats != nullptr) ++stats->balancings;
  for (int sweeps = 1;; ++sweeps) {
    const float largest = sweep(plan, loss, slope, model.sectionFlow);
    if (stats != nullptr) ++stats->sweeps;
    if (!(largest > model.loadScale)) return;
    if (sweeps >= kBalancingSweepLimit) fatalText(kStatusDataFault, msg::kBalancingDiverges);
  }
}

LowestPressure computeNodePressures(const NetworkModel& model, const BalanceInputs& inputs,
                                    SectionReals& nodePressure) {
  std::array<PipeLaw, kPipeSizeCapacity> sizes{};
  for (int p = 1; p <= model.pipeSizeCount; ++p) sizes[p] = pipeLaw(model, inputs.innerDiameter[p]);
  LowestPressure lowest{nodePressure[1], 1};
  for (int16_t n = 2; n <= model.nodeCount; ++n) {
    const float loss =
        lossOnly(sizes[inputs.chosenPipe[n]], model.sectionLength[n], model.sectionFlow[n]);
    nodePressure[n] = nodePressure[model.sectionStart[n]] - loss;
    if (!std::isfinite(nodePressure[n])) fatalText(kStatusDataFault, msg::kBalancingDiverges);
    if (nodePressure[n] < lowest.pressure) lowest = {nodePressure[n], n};
  }
  return lowest;
}

}  // namespace netcalc
