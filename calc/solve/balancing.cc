#include "calc/solve/balancing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/source_path.h"
#include "calc/model/sweep_guard.h"
#include "calc/model/vector_lanes.h"
#include "calc/solve/chain_law.h"
#include "calc/solve/loss_law.h"

namespace netcalc {
namespace {

// A correction changes only the flows of its own chain. Two chains that share no section
// therefore commute: each sees the very flows, and leaves the very flows, that it would in
// the other order. A sweep is run in levels: a chain's level is one above the highest level
// of the chains before it in the sweep that share a section with it, so the chains of one
// level are independent of one another and every chain comes after each earlier one it
// shares a section with, as in the sweep order. The law of all entries of a level is
// evaluated at once; then its chains are corrected, four side by side where their lengths
// fit together (a block), the others one by one.
constexpr int kLanes = 4;

// The law of every section at its present size, formed once per call: sizes do not change
// inside a call, so these are the values every evaluation of the written formula forms.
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
// at 0), its sections in the order the correction sums them. A loop's entries stand in the
// schedule's entries with their laws beside them; a source path's sections (there may be
// as many as the sources times the sections) stand in pathSections and take their laws from
// the section laws.
struct Chain {
  int first;  // index of its first entry in entries or pathSections
  int count;
  float start;       // residual before the first term
  bool alternating;  // a loop; else a source path
  int resultAt;      // where its F and F' stand among those of its level
};

// Four loops side by side (a lane each): term j of the loop in lane c is entry
// first + kLanes x j + c. A lane whose chain is shorter than the block, or that has no
// chain, holds padding there, whose terms count as -0, which leaves every sum as it is.
struct Block {
  int first;
  int rows;  // length of its longest chain
  int chains;
  std::array<float, kLanes> start;  // 0 for a lane without a chain
  std::array<int, kLanes> count;    // 0 for a lane without a chain
};

struct Level {
  int firstEntry, endEntry;  // its loop entries: the blocks, then the loops alone
  int firstBlock, endBlock;
  int firstChain, endChain;  // the chains corrected one by one: loops, then source paths
};

// What every sweep of one balancing does, found once.
struct Schedule {
  ChainEntries entries;
  std::vector<int16_t> pathSections;
  std::vector<float> sigma;      // per entry of a block: +1 or -1
  std::vector<int32_t> padding;  // per entry of a block: all ones for padding, else 0
  std::vector<Block> blocks;
  std::vector<Chain> chains;
  std::vector<Level> levels;
  int longestLevel = 0;
};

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

// The corrections of a block's loops, each lane as correctChain does it: the residual
// from its start (0), then + sigma x F term by term, the slope from 0, then + F' term by
// term (padding adds -0, which leaves any sum as it is), dq = r / g (0 where both are 0),
// each flow less sigma x dq. Returns the largest |dq|.
float correctBlock(const Schedule& plan, const Block& block, const float* loss, const float* slopes,
                   SectionReals& flow) {
  const float* sigma = plan.sigma.data() + block.first;
  const int16_t* sections = plan.entries.sectionsAt(block.first);
  std::array<float, kLanes> dq;
#if NETCALC_X86_LANES
  const int32_t* padding = plan.padding.data() + block.first;
  const __m128 minusZero = _mm_set1_ps(-0.0f);
  __m128 residual = _mm_loadu_ps(block.start.data());
  __m128 slope = _mm_setzero_ps();
  for (int row = 0; row < block.rows; ++row) {
    const int at = kLanes * row;
    const __m128 pad =
        _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(padding + at)));
    const __m128 padTerm = _mm_and_ps(pad, minusZero);
    const __m128 lossTerm = _mm_mul_ps(_mm_loadu_ps(sigma + at), _mm_loadu_ps(loss + at));
    residual = _mm_add_ps(residual, _mm_or_ps(padTerm, _mm_andnot_ps(pad, lossTerm)));
    slope = _mm_add_ps(slope, _mm_or_ps(padTerm, _mm_andnot_ps(pad, _mm_loadu_ps(slopes + at))));
  }
  const __m128 nothing =
      _mm_and_ps(_mm_cmpeq_ps(residual, _mm_setzero_ps()), _mm_cmpeq_ps(slope, _mm_setzero_ps()));
  const __m128 correction = _mm_andnot_ps(nothing, _mm_div_ps(residual, slope));
  const __m128 size = _mm_andnot_ps(minusZero, correction);
  if (_mm_movemask_ps(_mm_cmple_ps(size, _mm_set1_ps(std::numeric_limits<float>::max()))) !=
      (1 << kLanes) - 1) {
    fatalText(kStatusDataFault, msg::kBalancingDiverges);
  }
  _mm_storeu_ps(dq.data(), correction);
#else
  for (int lane = 0; lane < kLanes; ++lane) {
    float residual = block.start[lane];
    float slope = 0.0f;
    for (int row = 0; row < block.count[lane]; ++row) {
      const int at = kLanes * row + lane;
      residual += sigma[at] * loss[at];
      slope += slopes[at];
    }
    dq[lane] = correctionOf(residual, slope);
  }
#endif
  float largest = 0.0f;
  for (int lane = 0; lane < block.chains; ++lane) {
    for (int row = 0; row < block.count[lane]; ++row) {
      const int at = kLanes * row + lane;
      flow[sections[at]] -= sigma[at] * dq[lane];
    }
    largest = std::max(largest, std::fabs(dq[lane]));
  }
  return largest;
}

// One sweep over the schedule. Returns the largest |dq| of the sweep.
float sweep(const Schedule& plan, const SectionLaws& laws, std::vector<float>& loss,
            std::vector<float>& slope, SectionReals& flow) {
  float largest = 0.0f;
  for (const Level& run : plan.levels) {
    evaluateEntries(plan.entries, run.firstEntry, run.endEntry - run.firstEntry, flow, loss.data(),
                    slope.data());
    for (int c = run.firstChain; c < run.endChain; ++c) {
      const Chain& chain = plan.chains[c];
      if (chain.alternating) continue;
      evaluateSections(laws, plan.pathSections.data() + chain.first, chain.count, flow,
                       loss.data() + chain.resultAt, slope.data() + chain.resultAt);
    }
    for (int b = run.firstBlock; b < run.endBlock; ++b) {
      const Block& block = plan.blocks[b];
      const int offset = block.first - run.firstEntry;
      const float dq = correctBlock(plan, block, loss.data() + offset, slope.data() + offset, flow);
      if (dq > largest) largest = dq;
    }
    for (int c = run.firstChain; c < run.endChain; ++c) {
      const Chain& chain = plan.chains[c];
      const int16_t* sections = chain.alternating ? plan.entries.sectionsAt(chain.first)
                                                  : plan.pathSections.data() + chain.first;
      const float dq = correctChain(chain, sections, loss.data() + chain.resultAt,
                                    slope.data() + chain.resultAt, flow);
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
  std::vector<float> loss(static_cast<std::size_t>(plan.longestLevel + kChainSlack));
  std::vector<float> slope(static_cast<std::size_t>(plan.longestLevel + kChainSlack));
  if (stats != nullptr) ++stats->balancings;
  SweepGuard guard(msg::kBalancingDiverges, kBalancingSweepBound, msg::kBalancingProgress,
                   msg::kSlowSettlingHint);
  for (;;) {
    const float largest = sweep(plan, laws, loss, slope, model.sectionFlow);
    if (stats != nullptr) ++stats->sweeps;
    if (!(largest > model.loadScale)) return;
    guard.afterSweep({stateBytes(model.sectionFlow.data(), model.lastSection + 1)}, largest);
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
