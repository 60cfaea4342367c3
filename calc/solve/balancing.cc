#include "calc/solve/balancing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/sweep_guard.h"
#include "calc/model/vector_lanes.h"
#include "calc/solve/chain_law.h"
#include "calc/solve/loss_law.h"
#include "calc/solve/sweep_schedule.h"

namespace netcalc {
namespace {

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
