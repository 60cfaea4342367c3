#include "calc/solve/balancing.h"

#include <array>
#include <cmath>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/source_path.h"
#include "calc/solve/loss_law.h"

namespace netcalc {
namespace {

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

// dq = r / g of one correction. r = g = 0 (every flow of the chain at exactly 0 and nothing
// to correct) gives 0; any other result that is not finite means the flows have run away.
float correctionOf(float residual, float slope) {
  if (residual == 0.0f && slope == 0.0f) return 0.0f;
  const float dq = residual / slope;
  if (!std::isfinite(dq)) fatalText(kStatusDataFault, msg::kBalancingDiverges);
  return dq;
}

// One correction along a source path: every section is passed with sigma = +1 and the
// residual starts at w. Returns |dq|.
float correctPath(const SectionLaws& laws, const int16_t* path, int count, float w,
                  SectionReals& flow) {
  float residual = w;
  float slope = 0.0f;
  for (int k = 0; k < count; ++k) {
    const int16_t s = path[k];
    const LossAndSlope law = lossAndSlope(laws[s].pipe, laws[s].length, flow[s]);
    residual += law.loss;
    slope += law.slope;
  }
  const float dq = correctionOf(residual, slope);
  for (int k = 0; k < count; ++k) flow[path[k]] -= dq;
  return std::fabs(dq);
}

// One correction around the loop at positions first..last of loopSections, visited from
// last back to first with sigma = +1, -1, +1, ... and the residual starting at 0.
// Returns |dq|.
float correctLoop(const SectionLaws& laws, const LoopEntries& entries, int first, int last,
                  SectionReals& flow) {
  float residual = 0.0f;
  float slope = 0.0f;
  float sigma = 1.0f;
  for (int k = last; k >= first; --k) {
    const int16_t s = entries[k];
    const LossAndSlope law = lossAndSlope(laws[s].pipe, laws[s].length, flow[s]);
    residual += sigma * law.loss;
    slope += law.slope;
    sigma = -sigma;
  }
  const float dq = correctionOf(residual, slope);
  sigma = 1.0f;
  for (int k = last; k >= first; --k) {
    flow[entries[k]] -= sigma * dq;
    sigma = -sigma;
  }
  return std::fabs(dq);
}

// One sweep: the source paths, then the loops from the last chord down. Returns the
// largest |dq| of the sweep.
float sweep(NetworkModel& model, const BalanceInputs& inputs, const SectionLaws& laws,
            std::array<int16_t, kSectionCapacity>& path) {
  float largest = 0.0f;
  for (int j = 2; j <= model.sourceCount; ++j) {
    const int count = sourcePath(model, inputs.sourceNode[j], path.data());
    const float w = inputs.sourcePressure[j] - inputs.supplyPressure;
    const float dq = correctPath(laws, path.data(), count, w, model.sectionFlow);
    if (dq > largest) largest = dq;
  }
  int last = model.loopEntryCount;
  for (int c = model.lastSection; c > model.nodeCount; --c) {
    const int first = last - inputs.loopSize[c - model.nodeCount] + 1;
    const float dq = correctLoop(laws, inputs.loopSections, first, last, model.sectionFlow);
    if (dq > largest) largest = dq;
    last = first - 1;
  }
  return largest;
}

}  // namespace

void balanceFlows(NetworkModel& model, const BalanceInputs& inputs) {
  SectionLaws laws;
  formSectionLaws(model, inputs, model.lastSection, laws);
  std::array<int16_t, kSectionCapacity> path;
  for (int sweeps = 1;; ++sweeps) {
    const float largest = sweep(model, inputs, laws, path);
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
