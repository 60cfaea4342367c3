#include "calc/solve/sweep_schedule.h"

#include <algorithm>

#include "calc/model/source_path.h"

namespace netcalc {
namespace {

// A block is formed of the longest loops of a level left while they fill at least two
// thirds of it; a loop much longer than the rest goes alone.
bool fillsBlock(const std::vector<Chain>& chains, const int* candidates, int count) {
  int filled = 0;
  for (int c = 0; c < count; ++c) filled += chains[candidates[c]].count;
  return 3 * filled >= 2 * kLanes * chains[candidates[0]].count;
}

// The chains in sweep order: the source paths of supply points 2.., then the loops from
// the last formed back to the first; `sections` holds the sections of every chain in turn.
struct SweepChains {
  std::vector<int16_t> sections;
  std::vector<Chain> chains;
};

SweepChains sweepChains(const NetworkModel& model, const BalanceInputs& inputs) {
  SweepChains sweep;
  std::vector<int16_t>& sections = sweep.sections;
  std::array<int16_t, kSectionCapacity> path;
  for (int j = 2; j <= model.sourceCount; ++j) {
    const int count = sourcePath(model, inputs.sourceNode[j], path.data());
    const float w = inputs.sourcePressure[j] - inputs.supplyPressure;
    sweep.chains.push_back({static_cast<int>(sections.size()), count, w, false, 0});
    sections.insert(sections.end(), path.begin(), path.begin() + count);
  }
  int last = model.loopEntryCount;
  for (int c = model.lastSection; c > model.nodeCount; --c) {
    const int first = last - inputs.loopSize[c - model.nodeCount] + 1;
    sweep.chains.push_back({static_cast<int>(sections.size()), last - first + 1, 0.0f, true, 0});
    for (int k = last; k >= first; --k) sections.push_back(inputs.loopSections[k]);
    last = first - 1;
  }
  return sweep;
}

// The chains' levels: a chain is one level above the highest chain before it that shares a
// section with it. The chains of level l are byLevel[levelStart[l]] ..
// byLevel[levelStart[l + 1] - 1], in sweep order.
struct ChainLevels {
  int levels = 0;
  std::vector<int> levelStart;
  std::vector<int> byLevel;
};

ChainLevels chainLevels(const SweepChains& sweep) {
  const std::vector<Chain>& chains = sweep.chains;
  const int chainCount = static_cast<int>(chains.size());
  std::vector<int> level(static_cast<std::size_t>(chainCount));
  std::array<int, kSectionCapacity> sectionLevel{};
  ChainLevels out;
  for (int c = 0; c < chainCount; ++c) {
    const int16_t* chainSections = sweep.sections.data() + chains[c].first;
    int above = 0;
    for (int k = 0; k < chains[c].count; ++k) {
      if (sectionLevel[chainSections[k]] > above) above = sectionLevel[chainSections[k]];
    }
    level[c] = above + 1;
    for (int k = 0; k < chains[c].count; ++k) sectionLevel[chainSections[k]] = level[c];
    if (level[c] > out.levels) out.levels = level[c];
  }
  out.levelStart.assign(static_cast<std::size_t>(out.levels) + 2, 0);
  for (int c = 0; c < chainCount; ++c) ++out.levelStart[level[c] + 1];
  for (int l = 1; l <= out.levels; ++l) out.levelStart[l + 1] += out.levelStart[l];
  out.byLevel.resize(static_cast<std::size_t>(chainCount));
  std::vector<int> next(out.levelStart);
  for (int c = 0; c < chainCount; ++c) out.byLevel[next[level[c]]++] = c;
  return out;
}

// Only loops are laid out entry by entry (at most kLoopEntryCapacity of them and the
// padding of their blocks).
void appendEntry(const SectionLaws& laws, int16_t section, float sigma, bool padding,
                 Schedule& plan) {
  const SectionLaw& law = laws[section];
  plan.entries.append(section, law.pipe, law.length);
  plan.sigma.push_back(sigma);
  plan.padding.push_back(padding ? -1 : 0);
}

// The blocks of a level's loops (longest first), and the loops that fill no block; returns
// the latter.
std::vector<int> layBlocks(const SweepChains& sweep, const SectionLaws& laws,
                           const std::vector<int>& loops, Schedule& plan) {
  const std::vector<Chain>& chains = sweep.chains;
  std::vector<int> alone;
  const int size = static_cast<int>(loops.size());
  for (int i = 0; i < size;) {
    const int take = std::min(kLanes, size - i);
    if (chains[loops[i]].count == 0 || !fillsBlock(chains, loops.data() + i, take)) {
      alone.push_back(loops[i]);
      ++i;
      continue;
    }
    Block block{plan.entries.size(), chains[loops[i]].count, take, {}, {}};
    for (int lane = 0; lane < take; ++lane) {
      block.start[lane] = chains[loops[i + lane]].start;
      block.count[lane] = chains[loops[i + lane]].count;
    }
    for (int row = 0; row < block.rows; ++row) {
      for (int lane = 0; lane < kLanes; ++lane) {
        if (lane < take && row < block.count[lane]) {
          const Chain& chain = chains[loops[i + lane]];
          appendEntry(laws, sweep.sections[chain.first + row], row % 2 == 0 ? 1.0f : -1.0f, false,
                      plan);
        } else {
          appendEntry(laws, sweep.sections[chains[loops[i]].first], 1.0f, true, plan);
        }
      }
    }
    plan.blocks.push_back(block);
    i += take;
  }
  return alone;
}

// One level: its loops in blocks, then the loops alone, then its source paths.
void layLevel(const SweepChains& sweep, const SectionLaws& laws, const int* first, const int* end,
              Schedule& plan) {
  const std::vector<Chain>& chains = sweep.chains;
  Level run{plan.entries.size(), 0, static_cast<int>(plan.blocks.size()), 0, 0, 0};
  // The level's source paths in sweep order, its loops longest first (in sweep order among
  // equals).
  std::vector<int> paths;
  std::vector<int> loops;
  for (const int* c = first; c != end; ++c) (chains[*c].alternating ? loops : paths).push_back(*c);
  std::stable_sort(loops.begin(), loops.end(),
                   [&](int a, int b) { return chains[a].count > chains[b].count; });
  const std::vector<int> alone = layBlocks(sweep, laws, loops, plan);
  run.endBlock = static_cast<int>(plan.blocks.size());
  run.firstChain = static_cast<int>(plan.chains.size());
  for (int c : alone) {
    const Chain& chain = chains[c];
    plan.chains.push_back({plan.entries.size(), chain.count, chain.start, true,
                           plan.entries.size() - run.firstEntry});
    for (int k = chain.first; k < chain.first + chain.count; ++k) {
      appendEntry(laws, sweep.sections[k], 1.0f, false, plan);
    }
  }
  run.endEntry = plan.entries.size();
  int resultAt = run.endEntry - run.firstEntry;
  for (int c : paths) {
    const Chain& chain = chains[c];
    plan.chains.push_back(
        {static_cast<int>(plan.pathSections.size()), chain.count, chain.start, false, resultAt});
    plan.pathSections.insert(plan.pathSections.end(), sweep.sections.begin() + chain.first,
                             sweep.sections.begin() + chain.first + chain.count);
    resultAt += chain.count;
  }
  run.endChain = static_cast<int>(plan.chains.size());
  plan.longestLevel = std::max(plan.longestLevel, resultAt);
  plan.levels.push_back(run);
}

}  // namespace

void planSweep(const NetworkModel& model, const BalanceInputs& inputs, const SectionLaws& laws,
               Schedule& plan) {
  const SweepChains sweep = sweepChains(model, inputs);
  const ChainLevels order = chainLevels(sweep);
  plan.chains.reserve(sweep.chains.size());
  for (int l = 1; l <= order.levels; ++l) {
    layLevel(sweep, laws, order.byLevel.data() + order.levelStart[l],
             order.byLevel.data() + order.levelStart[l + 1], plan);
  }
  plan.entries.finish();
}

}  // namespace netcalc
