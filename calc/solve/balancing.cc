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

// Consecutive chains of a sweep that share no section are evaluated together, up to this
// many entries: a correction changes only the flows of its own chain, so the chains after
// it in the group see the very flows they would see one by one.
constexpr int kGroupEntries = 32;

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
  int firstChain, endChain;
  int firstEntry, endEntry;
};

// What every sweep of one balancing does, found once: the chains in sweep order (source
// paths 2..sourceCount, then the loops from the last chord down) and their groups.
struct Schedule {
  std::vector<int16_t> sections;
  std::vector<Chain> chains;
  std::vector<Group> groups;
  int longestGroup = 0;
};

void planSweep(const NetworkModel& model, const BalanceInputs& inputs, Schedule& plan) {
  std::array<int16_t, kSectionCapacity> path;
  for (int j = 2; j <= model.sourceCount; ++j) {
    const int count = sourcePath(model, inputs.sourceNode[j], path.data());
    const float w = inputs.sourcePressure[j] - inputs.supplyPressure;
    plan.chains.push_back({static_cast<int>(plan.sections.size()), count, w, false});
    plan.sections.insert(plan.sections.end(), path.begin(), path.begin() + count);
  }
  int last = model.loopEntryCount;
  for (int c = model.lastSection; c > model.nodeCount; --c) {
    const int first = last - inputs.loopSize[c - model.nodeCount] + 1;
    plan.chains.push_back({static_cast<int>(plan.sections.size()), last - first + 1, 0.0f, true});
    for (int k = last; k >= first; --k) plan.sections.push_back(inputs.loopSections[k]);
    last = first - 1;
  }

  std::array<int, kSectionCapacity> groupOf;
  groupOf.fill(-1);
  const int chainCount = static_cast<int>(plan.chains.size());
  for (int c = 0; c < chainCount; ++c) {
    const Chain& chain = plan.chains[c];
    const int16_t* sections = plan.sections.data() + chain.first;
    bool joins = !plan.groups.empty() &&
                 plan.groups.back().endEntry - plan.groups.back().firstEntry + chain.count <=
                     kGroupEntries;
    for (int k = 0; joins && k < chain.count; ++k) {
      if (groupOf[sections[k]] == static_cast<int>(plan.groups.size()) - 1) joins = false;
    }
    if (!joins) plan.groups.push_back({c, c, chain.first, chain.first});
    Group& group = plan.groups.back();
    group.endChain = c + 1;
    group.endEntry = chain.first + chain.count;
    for (int k = 0; k < chain.count; ++k) {
      groupOf[sections[k]] = static_cast<int>(plan.groups.size()) - 1;
    }
    if (group.endEntry - group.firstEntry > plan.longestGroup) {
      plan.longestGroup = group.endEntry - group.firstEntry;
    }
  }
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
float sweep(const Schedule& plan, const SectionLaws& laws, std::vector<float>& loss,
            std::vector<float>& slope, SectionReals& flow) {
  float largest = 0.0f;
  for (const Group& group : plan.groups) {
    const int16_t* sections = plan.sections.data() + group.firstEntry;
    evaluateChain(laws, flow, sections, group.endEntry - group.firstEntry, loss.data(),
                  slope.data());
    for (int c = group.firstChain; c < group.endChain; ++c) {
      const Chain& chain = plan.chains[c];
      const int offset = chain.first - group.firstEntry;
      const float dq = correctChain(chain, sections + offset, loss.data() + offset,
                                    slope.data() + offset, flow);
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
  planSweep(model, inputs, plan);
  std::vector<float> loss(static_cast<std::size_t>(plan.longestGroup));
  std::vector<float> slope(static_cast<std::size_t>(plan.longestGroup));
  if (stats != nullptr) ++stats->balancings;
  for (int sweeps = 1;; ++sweeps) {
    const float largest = sweep(plan, laws, loss, slope, model.sectionFlow);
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
