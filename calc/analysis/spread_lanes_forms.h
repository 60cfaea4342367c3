// What the forms of the lane evaluations share, for spread_lanes*.cc alone: the constants of
// the proofs in spread_lanes.cc, the sign test of B, and the processor forms that
// spread_lanes.cc chooses among (spread_lanes_avx2.cc, spread_lanes_avx512.cc).
//
// The processor form files are compiled for their instruction sets. An inline function
// shared with them must therefore have internal linkage: were it an ordinary inline function,
// the copy the linker keeps for the plain code could be one compiled for AVX-512.
#ifndef CALC_ANALYSIS_SPREAD_LANES_FORMS_H_
#define CALC_ANALYSIS_SPREAD_LANES_FORMS_H_

#include <cmath>
#include <cstdint>
#include <limits>

#include "calc/analysis/spread_lanes.h"
#include "calc/model/vector_lanes.h"

namespace netcalc::spread_lanes {

constexpr float kBoundMargin = 1.0f + 0x1p-7f;
constexpr float kBoundFloor = 0x1p-120f;  // above n x 2^-150 for any chain
constexpr double kSumMargin = 0x1p-42;
constexpr float kRootLow = 0x1p-126f;  // |y| is scaled into [kRootLow, kRootHigh)
constexpr float kRootHigh = 0x1p125f;
constexpr float kStepReversal = -0.5f;     // a search turns and halves its step
constexpr float kEstimateLow = 0x1p-120f;  // the sizes an estimated root is taken for (C)
constexpr float kEstimateHigh = 0x1p120f;
constexpr float kResidual = 0x1p-7f;  // how far r^8 may lie from s
constexpr float kEstimateBound = 0x1p-10f * (1.0f + 0x1p-5f);
constexpr float kNoPoint = std::numeric_limits<float>::quiet_NaN();  // equal to no t

namespace {

// The sign of B: +1 or -1 where |sum| exceeds bound x magnitude + kBoundFloor, else 0.
inline int certainSign(float sum, float magnitude, float bound) {
  const float limit = bound * magnitude + kBoundFloor;
  if (!(std::fabs(sum) > limit)) return 0;
  return sum > 0 ? 1 : -1;
}

}  // namespace

#if NETCALC_X86_LANES

// spread_lanes_avx2.cc. REQUIRES: the processor has AVX2.
void signsAvx2Form(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs);
void signsEstimatedAvx2Form(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs);
int sumsAvx2Form(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums);
int signAlongAvx2Form(const float* flow, const float* length, const float* sign, int count, float t,
                      float bound);
int stepAvx2Form(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
                 int32_t stepLimit, bool& stuck);
int roundAvx2Form(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
                  float loadScale, int32_t stepLimit, int& uncertain, bool& stuck);

// spread_lanes_avx512.cc. REQUIRES: the processor has AVX2 and AVX-512F.
int roundAvx512Form(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
                    float loadScale, int32_t stepLimit, int& uncertain, bool& stuck);
int sumsAvx512Form(const SpreadLaneBlock& block, int rows, const int* lanes, int count,
                   float* sums);

#endif

}  // namespace netcalc::spread_lanes

#endif  // CALC_ANALYSIS_SPREAD_LANES_FORMS_H_
