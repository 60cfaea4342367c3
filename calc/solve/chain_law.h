// F and F' of every entry of one or more correction chains at once. The balancing needs,
// for each correction, the law of all sections of a chain at the flows before the
// correction; those evaluations do not depend on one another, so they are formed here side
// by side (two or four at a time where the processor has the vector registers) and only
// then summed in order by the caller. Each lane does exactly the double operations of
// lossAndSlope (loss_law.h) in its order: IEEE division, square root, products and the
// final rounding to float are correctly rounded lane by lane, and no fused multiply-add or
// reciprocal estimate is used, so every value is the very float lossAndSlope gives.
#ifndef CALC_SOLVE_CHAIN_LAW_H_
#define CALC_SOLVE_CHAIN_LAW_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "calc/model/network_model.h"
#include "calc/solve/loss_law.h"

namespace netcalc {

// The law of one section at its present size and its length, side by side as one
// evaluation reads them.
struct alignas(32) SectionLaw {
  PipeLaw pipe;
  double length;
};
static_assert(sizeof(SectionLaw) == 4 * sizeof(double));
static_assert(offsetof(SectionLaw, pipe) == 0 && offsetof(SectionLaw, length) == 24);
static_assert(offsetof(PipeLaw, roughnessOverDiameter) == 0 &&
              offsetof(PipeLaw, viscosityTimesDiameter) == 8 &&
              offsetof(PipeLaw, diameterFifth) == 16);

using SectionLaws = std::array<SectionLaw, kSectionCapacity>;

// loss[k], slope[k] = lossAndSlope(laws[s].pipe, laws[s].length, flow[s]) for
// s = sections[k], k = 0..count-1, with the fastest form the processor offers.
void evaluateChain(const SectionLaws& laws, const SectionReals& flow, const int16_t* sections,
                   int count, float* loss, float* slope);

// The forms behind evaluateChain, for the tests that hold each of them to lossAndSlope.
namespace chain_law {
void evaluatePlain(const SectionLaws& laws, const SectionReals& flow, const int16_t* sections,
                   int count, float* loss, float* slope);
// Two lanes (SSE2) and four lanes (AVX); false where this build or processor lacks them.
bool haveTwoLanes();
bool haveFourLanes();
void evaluateTwoLanes(const SectionLaws& laws, const SectionReals& flow,
                      const int16_t* sections, int count, float* loss, float* slope);
void evaluateFourLanes(const SectionLaws& laws, const SectionReals& flow,
                       const int16_t* sections, int count, float* loss, float* slope);
}  // namespace chain_law

}  // namespace netcalc

#endif  // CALC_SOLVE_CHAIN_LAW_H_
