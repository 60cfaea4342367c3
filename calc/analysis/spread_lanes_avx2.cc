// The AVX2 forms of the lane evaluations, eight lanes to a register. This file is compiled
// with -mavx2 (CMakeLists.txt); spread_lanes.cc calls its forms only where the processor has
// AVX2. The operations, lane by lane, are those of the plain forms in spread_lanes.cc, whose
// proofs cover both.
#include "calc/analysis/spread_lanes_forms.h"

#if NETCALC_X86_LANES

#include "calc/analysis/spread_lanes_avx2.h"

namespace netcalc::spread_lanes {
namespace {

// The signs of the eight lanes g..g + 7 from estimated roots (C) at kPoints corrections at
// once (t[k] for point k: the rows are read once for all): sure[k] and positive[k] as masks.
template <int kPoints>
[[gnu::always_inline]] inline void estimatedSigns(const SpreadLaneBlock& block, const __m256* t,
                                                  int rows, int g, int* sure, int* positive) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 low = _mm256_set1_ps(kEstimateLow);
  const __m256 high = _mm256_set1_ps(kEstimateHigh);
  const __m256 residualBound = _mm256_set1_ps(kResidual);
  __m256 sum[kPoints];
  __m256 magnitude[kPoints];
  __m256 bad[kPoints];
  for (int k = 0; k < kPoints; ++k) {
    sum[k] = _mm256_setzero_ps();
    magnitude[k] = _mm256_setzero_ps();
    bad[k] = _mm256_setzero_ps();
  }
  for (int r = 0; r < rows; ++r) {
    const int at = r * kSpreadLanes + g;
    const __m256 sign = _mm256_load_ps(block.sign.data() + at);
    const __m256 length = _mm256_load_ps(block.length.data() + at);
    const __m256 flow = _mm256_load_ps(block.flow.data() + at);
    const __m256 entry = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_GT_OQ);
    for (int k = 0; k < kPoints; ++k) {
      const __m256 y = trialFlows(flow, sign, t[k]);
      const __m256 size = _mm256_andnot_ps(signBit, y);
      const __m256 zero = _mm256_cmp_ps(size, _mm256_setzero_ps(), _CMP_EQ_OQ);
      const __m256 real = _mm256_andnot_ps(zero, entry);
      const __m256 s = _mm256_blendv_ps(low, size, real);
      const __m256 b = _mm256_rsqrt_ps(_mm256_rsqrt_ps(s));
      const __m256 root = _mm256_andnot_ps(zero, _mm256_mul_ps(b, _mm256_rsqrt_ps(b)));
      const __m256 square = _mm256_mul_ps(root, root);
      const __m256 fourth = _mm256_mul_ps(square, square);
      const __m256 eighth = _mm256_mul_ps(fourth, fourth);
      const __m256 residual = _mm256_andnot_ps(signBit, _mm256_sub_ps(eighth, s));
      const __m256 good = _mm256_and_ps(
          _mm256_and_ps(_mm256_cmp_ps(s, low, _CMP_GE_OQ), _mm256_cmp_ps(s, high, _CMP_LT_OQ)),
          _mm256_cmp_ps(residual, _mm256_mul_ps(s, residualBound), _CMP_LE_OQ));
      bad[k] = _mm256_or_ps(bad[k], _mm256_andnot_ps(good, real));
      const __m256 p = _mm256_mul_ps(length, root);
      sum[k] =
          _mm256_add_ps(sum[k], _mm256_xor_ps(p, _mm256_and_ps(_mm256_xor_ps(y, sign), signBit)));
      magnitude[k] = _mm256_add_ps(magnitude[k], p);
    }
  }
  const __m256 bound =
      _mm256_add_ps(_mm256_load_ps(block.bound.data() + g), _mm256_set1_ps(kEstimateBound));
  for (int k = 0; k < kPoints; ++k) {
    const __m256 limit =
        _mm256_add_ps(_mm256_mul_ps(bound, magnitude[k]), _mm256_set1_ps(kBoundFloor));
    sure[k] =
        ~_mm256_movemask_ps(bad[k]) &
        _mm256_movemask_ps(_mm256_cmp_ps(_mm256_andnot_ps(signBit, sum[k]), limit, _CMP_GT_OQ));
    positive[k] = _mm256_movemask_ps(_mm256_cmp_ps(sum[k], _mm256_setzero_ps(), _CMP_GT_OQ));
  }
}

}  // namespace

void signsEstimatedAvx2Form(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs) {
  signs = SpreadSigns{};
  for (int g = 0; g < kSpreadLanes; g += 8) {
    if (((lanes >> g) & 0xff) == 0) continue;
    int sure;
    int positive;
    const __m256 t = _mm256_load_ps(block.t.data() + g);
    estimatedSigns<1>(block, &t, rows, g, &sure, &positive);
    sure &= 0xff;
    signs.positive |= (sure & positive) << g;
    signs.negative |= (sure & ~positive) << g;
  }
}

void signsAvx2Form(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs) {
  signs = SpreadSigns{};
  // Groups of eight lanes, independent of one another.
  for (int g = 0; g < kSpreadLanes; g += 8) {
    if (((lanes >> g) & 0xff) == 0) {
      continue;
    }
    __m256 sum;
    __m256 magnitude;
    groupSums(block, _mm256_load_ps(block.t.data() + g), rows, g, sum, magnitude);
    int positive;
    int sure;
    certainSigns(sum, magnitude, _mm256_load_ps(block.bound.data() + g), positive, sure);
    // A certain sum is not 0: the lanes not positive are negative.
    signs.positive |= (sure & positive) << g;
    signs.negative |= (sure & ~positive) << g;
  }
}

int sumsAvx2Form(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums) {
  alignas(16) int lane[kSpreadLanes + 4];
  packLanes(lanes, count, lane);
  if (count <= 4) return sumsEight<1>(block, rows, lane, sums) & ((1 << count) - 1);
  int certain = sumsEight<2>(block, rows, lane, sums);
  if (count > 8) {
    certain |= (count <= 12 ? sumsEight<1>(block, rows, lane + 8, sums + 8)
                            : sumsEight<2>(block, rows, lane + 8, sums + 8))
               << 8;
  }
  return certain & ((1 << count) - 1);
}

int signAlongAvx2Form(const float* flow, const float* length, const float* sign, int count, float t,
                      float bound) {
  const __m256 tv = _mm256_set1_ps(t);
  __m256 sum = _mm256_setzero_ps();
  __m256 magnitude = _mm256_setzero_ps();
  for (int k = 0; k < count; k += 8) {
    const __m256 s = _mm256_loadu_ps(sign + k);
    const __m256 y = trialFlows(_mm256_loadu_ps(flow + k), s, tv);
    __m256 term;
    __m256 p;
    floatTerms(y, _mm256_loadu_ps(length + k), s, term, p);
    sum = _mm256_add_ps(sum, term);
    magnitude = _mm256_add_ps(magnitude, p);
  }
  // The eight partial sums into one (any order is covered by the bound).
  alignas(32) float sums[8];
  alignas(32) float magnitudes[8];
  _mm256_store_ps(sums, sum);
  _mm256_store_ps(magnitudes, magnitude);
  float total = 0.0f;
  float size = 0.0f;
  for (int lane = 0; lane < 8; ++lane) {
    total += sums[lane];
    size += magnitudes[lane];
  }
  return certainSign(total, size, bound);
}

namespace {

// All ones in the lanes whose bit is set in `bits`.
[[gnu::always_inline]] inline __m256 laneMask(int bits) {
  const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), laneBits), laneBits));
}

// stepPlain on eight lanes g..g + 7 at once, lane by lane the same operations: the halving
// -0.5f x D rounds the same exact product as in double, and t - D rounded from double is
// the float difference (see spread_lanes.cc). `sign` holds each lane's sign of S at
// its t as -1, 0 or +1; the lanes that come to a t they have passed, or to one of the points
// aheadAt[0..1] (where given) whose signs aheadSign holds, step again at once.
[[gnu::always_inline]] inline int stepEightSigned(SpreadSearches& searches, __m256 sign, int g,
                                                  int lanes, float loadScale, int32_t stepLimit,
                                                  bool& stuck, const __m256* aheadAt = nullptr,
                                                  const __m256* aheadSign = nullptr) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 scale = _mm256_set1_ps(loadScale);
  __m256 t = _mm256_load_ps(searches.t.data() + g);
  __m256 d = _mm256_load_ps(searches.d.data() + g);
  __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(searches.step.data() + g));
  __m256 seenAt[kSpreadRemembered];
  __m256 seenSign[kSpreadRemembered];
  for (int k = 0; k < kSpreadRemembered; ++k) {
    seenAt[k] = _mm256_load_ps(searches.seenAt[k].data() + g);
    seenSign[k] = _mm256_load_ps(searches.seenSign[k].data() + g);
  }
  int ended = 0;
  int moving = lanes;
  while (moving != 0) {
    const __m256 m = laneMask(moving);
    for (int k = kSpreadRemembered - 1; k > 0; --k) {
      seenAt[k] = _mm256_blendv_ps(seenAt[k], seenAt[k - 1], m);
      seenSign[k] = _mm256_blendv_ps(seenSign[k], seenSign[k - 1], m);
    }
    seenAt[0] = _mm256_blendv_ps(seenAt[0], t, m);
    seenSign[0] = _mm256_blendv_ps(seenSign[0], sign, m);
    const __m256 turn =
        _mm256_and_ps(m, _mm256_cmp_ps(_mm256_mul_ps(d, sign), _mm256_setzero_ps(), _CMP_LT_OQ));
    d = _mm256_blendv_ps(d, _mm256_mul_ps(d, _mm256_set1_ps(kStepReversal)), turn);
    const __m256 next = _mm256_sub_ps(t, d);  // float(t - D in double), see spread_lanes.cc
    const __m256 done =
        _mm256_and_ps(m, _mm256_cmp_ps(_mm256_andnot_ps(signBit, d), scale, _CMP_LE_OQ));
    const __m256 going = _mm256_andnot_ps(done, m);
    ended |= _mm256_movemask_ps(done);
    step = _mm256_sub_epi32(step, _mm256_castps_si256(going));  // +1 where going (all ones is -1)
    const int still = _mm256_movemask_ps(_mm256_and_ps(going, _mm256_cmp_ps(next, t, _CMP_EQ_OQ)));
    const int limit = _mm256_movemask_ps(_mm256_and_ps(
        going, _mm256_castsi256_ps(_mm256_cmpeq_epi32(step, _mm256_set1_epi32(stepLimit)))));
    if ((still | limit) != 0) {
      stuck = true;
      return ended;
    }
    t = _mm256_blendv_ps(t, next, m);
    __m256 known = _mm256_setzero_ps();
    for (int k = kSpreadRemembered - 1; k >= 0; --k) {
      const __m256 hit = _mm256_and_ps(going, _mm256_cmp_ps(seenAt[k], t, _CMP_EQ_OQ));
      sign = _mm256_blendv_ps(sign, seenSign[k], hit);
      known = _mm256_or_ps(known, hit);
    }
    if (aheadAt != nullptr) {
      for (int k = 0; k < 2; ++k) {
        const __m256 hit = _mm256_and_ps(going, _mm256_cmp_ps(aheadAt[k], t, _CMP_EQ_OQ));
        sign = _mm256_blendv_ps(sign, aheadSign[k], hit);
        known = _mm256_or_ps(known, hit);
      }
    }
    moving = _mm256_movemask_ps(known);
  }
  _mm256_store_ps(searches.t.data() + g, t);
  _mm256_store_ps(searches.d.data() + g, d);
  _mm256_store_si256(reinterpret_cast<__m256i*>(searches.step.data() + g), step);
  for (int k = 0; k < kSpreadRemembered; ++k) {
    _mm256_store_ps(searches.seenAt[k].data() + g, seenAt[k]);
    _mm256_store_ps(searches.seenSign[k].data() + g, seenSign[k]);
  }
  return ended;
}

}  // namespace

int stepAvx2Form(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
                 int32_t stepLimit, bool& stuck) {
  int ended = 0;
  for (int g = 0; g < kSpreadLanes && !stuck; g += 8) {
    const int group = (lanes >> g) & 0xff;
    if (group != 0) {
      __m256 sign = _mm256_blendv_ps(_mm256_setzero_ps(), _mm256_set1_ps(-1.0f),
                                     laneMask((signs.negative >> g) & 0xff));
      sign = _mm256_blendv_ps(sign, _mm256_set1_ps(1.0f), laneMask((signs.positive >> g) & 0xff));
      ended |= stepEightSigned(searches, sign, g, group, loadScale, stepLimit, stuck) << g;
    }
  }
  return ended;
}

// signsAvx2Form and stepAvx2Form in one: the signs of a group of eight lanes go straight
// from the sums to the step, in registers. Lanes whose sign is not certain are left
// unstepped and reported.
int roundAvx2Form(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
                  float loadScale, int32_t stepLimit, int& uncertain, bool& stuck) {
  int ended = 0;
  uncertain = 0;
  for (int g = 0; g < kSpreadLanes && !stuck; g += 8) {
    const int group = (lanes >> g) & 0xff;
    if (group == 0) continue;
    // The lane's t, and the two points its search may go to next: the step kept, or turned
    // and halved, as stepEightSigned forms them.
    const __m256 d = _mm256_load_ps(searches.d.data() + g);
    __m256 t[3];
    t[0] = _mm256_load_ps(searches.t.data() + g);
    t[1] = _mm256_sub_ps(t[0], d);
    t[2] = _mm256_sub_ps(t[0], _mm256_mul_ps(d, _mm256_set1_ps(kStepReversal)));
    int sure[3];
    int above[3];
    estimatedSigns<3>(block, t, rows, g, sure, above);
    int certain = group & sure[0];
    int positive = above[0];
    // The lanes the estimated roots leave open at t take the float roots of B.
    const int open = group & ~certain;
    if (open != 0) floatRootSigns(block, t[0], rows, g, open, certain, positive);
    uncertain |= (group & ~certain) << g;
    if (certain == 0) continue;
    // A certain sum is not 0: +1 where it is positive, else -1.
    const __m256 minus = _mm256_set1_ps(-1.0f);
    const __m256 plus = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_blendv_ps(minus, plus, laneMask(positive));
    // The points ahead where their signs are certain (NaN, which no t equals, elsewhere).
    const __m256 nan = _mm256_set1_ps(kNoPoint);
    __m256 aheadAt[2];
    __m256 aheadSign[2];
    for (int k = 0; k < 2; ++k) {
      aheadAt[k] = _mm256_blendv_ps(nan, t[k + 1], laneMask(sure[k + 1] & 0xff));
      aheadSign[k] = _mm256_blendv_ps(minus, plus, laneMask(above[k + 1] & 0xff));
    }
    ended |=
        stepEightSigned(searches, sign, g, certain, loadScale, stepLimit, stuck, aheadAt, aheadSign)
        << g;
  }
  return ended;
}

}  // namespace netcalc::spread_lanes

#endif  // NETCALC_X86_LANES
