// The AVX-512 forms of the lane evaluations: all sixteen lanes in one register. This file
// is compiled with -mavx2 -mavx512f (CMakeLists.txt); spread_lanes.cc calls its forms only
// where the processor has both.
#include "calc/analysis/spread_lanes_forms.h"

#if NETCALC_X86_LANES

#include "calc/analysis/spread_lanes_avx2.h"

#ifndef __AVX512F__
#error "spread_lanes_avx512.cc is compiled with -mavx512f"
#endif

namespace netcalc::spread_lanes {
namespace {

// The AVX-512 round: the sixteen lanes in one register, the estimates of C from the
// 14-bit reciprocal square roots (the check of C holds whatever the estimate), the float
// roots of B for the lanes left open, and the step of stepEightSigned on all sixteen.
constexpr __mmask16 kAllLanes = 0xffff;  // (the unmasked estimate leaves GCC 12 in doubt)

// Gives p the sign of y times sign by moving the xor of their sign bits onto p. With p = 2, y = -3
// and sign = -1 the bits cancel and 2 stays; with sign = +1 the result is -2. The work goes
// through integers because AVX-512F alone has no xor of float registers.
[[gnu::always_inline]] inline __m512 flipSigns(__m512 p, __m512 y, __m512 sign) {
  const __m512i signBit = _mm512_set1_epi32(static_cast<int>(0x80000000u));
  const __m512i flip = _mm512_and_si512(
      _mm512_xor_si512(_mm512_castps_si512(y), _mm512_castps_si512(sign)), signBit);
  return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(p), flip));
}

// Judges all sixteen lanes at kPoints trial corrections in one walk over the rows, so each row is
// loaded once for all points. Bit j of sure[k] says that lane j is decided at t[k]; its bit in
// positive[k] means something only then.
template <int kPoints>
[[gnu::always_inline]] inline void estimatedSigns16(const SpreadLaneBlock& block, const __m512* t,
                                                    int rows, int* sure, int* positive) {
  const __m512 low = _mm512_set1_ps(kEstimateLow);
  const __m512 high = _mm512_set1_ps(kEstimateHigh);
  const __m512 residualBound = _mm512_set1_ps(kResidual);
  const __m512 zeros = _mm512_setzero_ps();
  __m512 sum[kPoints];
  __m512 magnitude[kPoints];
  __mmask16 bad[kPoints];
  for (int k = 0; k < kPoints; ++k) {
    sum[k] = zeros;
    magnitude[k] = zeros;
    bad[k] = 0;
  }
  for (int r = 0; r < rows; ++r) {
    const int at = r * kSpreadLanes;
    const __m512 sign = _mm512_loadu_ps(block.sign.data() + at);
    const __m512 length = _mm512_loadu_ps(block.length.data() + at);
    const __m512 flow = _mm512_loadu_ps(block.flow.data() + at);
    // An entry of length zero adds nothing to either sum, so it must not be able to spoil its lane
    // through bad.
    const __mmask16 entry = _mm512_cmp_ps_mask(length, zeros, _CMP_GT_OQ);
    for (int k = 0; k < kPoints; ++k) {
      const __m512 y = _mm512_add_ps(flow, _mm512_mul_ps(sign, t[k]));
      const __m512 size = _mm512_abs_ps(y);
      const __mmask16 zero = _mm512_cmp_ps_mask(size, zeros, _CMP_EQ_OQ);
      const __mmask16 real = entry & static_cast<__mmask16>(~zero);
      const __m512 s = _mm512_mask_mov_ps(low, real, size);
      const __m512 b = _mm512_maskz_rsqrt14_ps(kAllLanes, _mm512_maskz_rsqrt14_ps(kAllLanes, s));
      const __m512 root = _mm512_maskz_mov_ps(
          static_cast<__mmask16>(~zero), _mm512_mul_ps(b, _mm512_maskz_rsqrt14_ps(kAllLanes, b)));
      const __m512 square = _mm512_mul_ps(root, root);
      const __m512 fourth = _mm512_mul_ps(square, square);
      const __m512 eighth = _mm512_mul_ps(fourth, fourth);
      // The estimate is checked rather than assumed: its eighth power must lie within s x 2^-7 of
      // s, so for s = 256 within 2.
      const __m512 residual = _mm512_abs_ps(_mm512_sub_ps(eighth, s));
      // The comparisons are ordered, so a NaN fails them and counts as bad, as does a size outside
      // [kEstimateLow, kEstimateHigh).
      const __mmask16 good =
          _mm512_cmp_ps_mask(s, low, _CMP_GE_OQ) & _mm512_cmp_ps_mask(s, high, _CMP_LT_OQ) &
          _mm512_cmp_ps_mask(residual, _mm512_mul_ps(s, residualBound), _CMP_LE_OQ);
      bad[k] |= real & static_cast<__mmask16>(~good);
      const __m512 p = _mm512_mul_ps(length, root);
      sum[k] = _mm512_add_ps(sum[k], flipSigns(p, y, sign));
      magnitude[k] = _mm512_add_ps(magnitude[k], p);
    }
  }
  // The estimated roots are coarser than float roots, so the lane's bound is widened by
  // kEstimateBound before the test.
  const __m512 bound =
      _mm512_add_ps(_mm512_loadu_ps(block.bound.data()), _mm512_set1_ps(kEstimateBound));
  for (int k = 0; k < kPoints; ++k) {
    const __m512 limit =
        _mm512_add_ps(_mm512_mul_ps(bound, magnitude[k]), _mm512_set1_ps(kBoundFloor));
    sure[k] = static_cast<__mmask16>(~bad[k]) &
              _mm512_cmp_ps_mask(_mm512_abs_ps(sum[k]), limit, _CMP_GT_OQ);
    positive[k] = _mm512_cmp_ps_mask(sum[k], zeros, _CMP_GT_OQ);
  }
}

// stepEightSigned on all sixteen lanes, the same operations lane by lane.
[[gnu::always_inline]] inline int stepSixteenSigned(SpreadSearches& searches, __m512 sign,
                                                    int lanes, float loadScale, int32_t stepLimit,
                                                    bool& stuck, const __m512* aheadAt,
                                                    const __m512* aheadSign) {
  const __m512 scale = _mm512_set1_ps(loadScale);
  __m512 t = _mm512_loadu_ps(searches.t.data());
  __m512 d = _mm512_loadu_ps(searches.d.data());
  __m512i step = _mm512_loadu_si512(searches.step.data());
  __m512 seenAt[kSpreadRemembered];
  __m512 seenSign[kSpreadRemembered];
  for (int k = 0; k < kSpreadRemembered; ++k) {
    seenAt[k] = _mm512_loadu_ps(searches.seenAt[k].data());
    seenSign[k] = _mm512_loadu_ps(searches.seenSign[k].data());
  }
  int ended = 0;
  // Only lanes in moving change in a pass. A lane goes on for as long as the sign at its new point
  // is already known, which saves an evaluation of the block.
  __mmask16 moving = static_cast<__mmask16>(lanes);
  while (moving != 0) {
    // Runs from the oldest slot down, so that each slot is copied on before it is overwritten.
    for (int k = kSpreadRemembered - 1; k > 0; --k) {
      seenAt[k] = _mm512_mask_mov_ps(seenAt[k], moving, seenAt[k - 1]);
      seenSign[k] = _mm512_mask_mov_ps(seenSign[k], moving, seenSign[k - 1]);
    }
    seenAt[0] = _mm512_mask_mov_ps(seenAt[0], moving, t);
    seenSign[0] = _mm512_mask_mov_ps(seenSign[0], moving, sign);
    // A step whose direction disagrees with the sign is reversed and halved. With d = 8 and sign =
    // -1 the product is negative, d becomes -4 and the next point is t + 4.
    const __mmask16 turn =
        _mm512_mask_cmp_ps_mask(moving, _mm512_mul_ps(d, sign), _mm512_setzero_ps(), _CMP_LT_OQ);
    d = _mm512_mask_mul_ps(d, turn, d, _mm512_set1_ps(kStepReversal));
    const __m512 next = _mm512_sub_ps(t, d);  // float(t - D in double), see spread_lanes.cc
    // A lane whose step has shrunk to loadScale has ended. It still takes this last step below,
    // since t moves under moving, but its step count stays.
    const __mmask16 done = _mm512_mask_cmp_ps_mask(moving, _mm512_abs_ps(d), scale, _CMP_LE_OQ);
    const __mmask16 going = moving & static_cast<__mmask16>(~done);
    ended |= done;
    step = _mm512_mask_add_epi32(step, going, step, _mm512_set1_epi32(1));
    const __mmask16 still = _mm512_mask_cmp_ps_mask(going, next, t, _CMP_EQ_OQ);
    const __mmask16 limit = _mm512_mask_cmpeq_epi32_mask(going, step, _mm512_set1_epi32(stepLimit));
    // Either the step is too small to change t as a float or a lane has reached stepLimit. The
    // return comes before the stores, so searches keeps the values it had on entry.
    if ((still | limit) != 0) {
      stuck = true;
      return ended;
    }
    t = _mm512_mask_mov_ps(t, moving, next);
    __mmask16 known = 0;
    // From oldest to newest, so that the latest remembered sign wins if a point occurs twice; the
    // points ahead, looked up next, override both.
    for (int k = kSpreadRemembered - 1; k >= 0; --k) {
      const __mmask16 hit = _mm512_mask_cmp_ps_mask(going, seenAt[k], t, _CMP_EQ_OQ);
      sign = _mm512_mask_mov_ps(sign, hit, seenSign[k]);
      known |= hit;
    }
    for (int k = 0; k < 2; ++k) {
      const __mmask16 hit = _mm512_mask_cmp_ps_mask(going, aheadAt[k], t, _CMP_EQ_OQ);
      sign = _mm512_mask_mov_ps(sign, hit, aheadSign[k]);
      known |= hit;
    }
    // Lanes without a known sign stop here, with t at the point the next round has to evaluate.
    moving = known;
  }
  _mm512_storeu_ps(searches.t.data(), t);
  _mm512_storeu_ps(searches.d.data(), d);
  _mm512_storeu_si512(searches.step.data(), step);
  for (int k = 0; k < kSpreadRemembered; ++k) {
    _mm512_storeu_ps(searches.seenAt[k].data(), seenAt[k]);
    _mm512_storeu_ps(searches.seenSign[k].data(), seenSign[k]);
  }
  return ended;
}

}  // namespace

// Finds the sign of B at each search's t, first by estimates and then by float roots, and steps
// the lanes it could decide. Returns the lanes whose search ended; those in uncertain have not
// moved and need a more exact evaluation by the caller.
int roundAvx512Form(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
                    float loadScale, int32_t stepLimit, int& uncertain, bool& stuck) {
  uncertain = 0;
  const int group = lanes & 0xffff;
  if (group == 0) return 0;
  const __m512 d = _mm512_loadu_ps(searches.d.data());
  __m512 t[3];
  // The current point and the two that the first step can reach: for t = 10 and d = 4 these are
  // 10, 6 and, after a reversal, 12. They are formed with the same float operations as in
  // stepSixteenSigned, which finds them again by exact equality.
  t[0] = _mm512_loadu_ps(searches.t.data());
  t[1] = _mm512_sub_ps(t[0], d);
  t[2] = _mm512_sub_ps(t[0], _mm512_mul_ps(d, _mm512_set1_ps(kStepReversal)));
  int sure[3];
  int above[3];
  estimatedSigns16<3>(block, t, rows, sure, above);
  int certain = group & sure[0];
  int positive = above[0];
  const int open = group & ~certain;
  // Only the current point is worth the float roots, and only in halves with a lane still open; an
  // undecided point ahead merely ends the stepping sooner.
  for (int g = 0; g < kSpreadLanes; g += 8) {
    const int part = (open >> g) & 0xff;
    if (part == 0) continue;
    int settled = 0;
    int up = (positive >> g) & 0xff;
    floatRootSigns(block, _mm256_load_ps(searches.t.data() + g), rows, g, part, settled, up);
    certain |= settled << g;
    positive = (positive & ~(0xff << g)) | (up << g);
  }
  uncertain = group & ~certain;
  if (certain == 0) return 0;
  const __m512 minus = _mm512_set1_ps(-1.0f);
  const __m512 plus = _mm512_set1_ps(1.0f);
  const __m512 sign = _mm512_mask_mov_ps(minus, static_cast<__mmask16>(positive), plus);
  const __m512 nan = _mm512_set1_ps(kNoPoint);
  __m512 aheadAt[2];
  __m512 aheadSign[2];
  for (int k = 0; k < 2; ++k) {
    // An undecided point ahead becomes NaN, which equals no t, so its meaningless sign is never
    // picked up.
    aheadAt[k] = _mm512_mask_mov_ps(nan, static_cast<__mmask16>(sure[k + 1]), t[k + 1]);
    aheadSign[k] = _mm512_mask_mov_ps(minus, static_cast<__mmask16>(above[k + 1]), plus);
  }
  return stepSixteenSigned(searches, sign, certain, loadScale, stepLimit, stuck, aheadAt,
                           aheadSign);
}

namespace {

// sumsEight<2> with its second pass on all eight lanes at once: the same operations, lane by
// lane, in one register of eight doubles.
[[gnu::always_inline]] inline __m512d flipDoubles(__m512d value, __m512i bits) {
  return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(value), bits));
}

// The conversions, masked (their unmasked forms leave GCC 12 in doubt).
[[gnu::always_inline]] inline __m512d widen(__m256 value) {
  return _mm512_maskz_cvtps_pd(0xff, value);
}
[[gnu::always_inline]] inline __m256 narrow(__m512d value) {
  return _mm512_maskz_cvtpd_ps(static_cast<__mmask8>(0xff), value);
}

[[gnu::always_inline]] inline int sumsEightWide(const SpreadLaneBlock& block, int rows,
                                                const int* lane, float* sums) {
  FirstPass pass;
  // Two halves of four lanes give a stride of eight, hence r x 8 below.
  firstPass<2>(block, rows, lane, pass);
  const __m512i signBit = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
  const __m512d margin = _mm512_set1_pd(kSumMargin);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d eighthOf = _mm512_set1_pd(0.125);
  __m256 sum = _mm256_setzero_ps();
  __mmask8 same = 0xff;
  for (int r = 0; r < rows; ++r) {
    const int at = r * 8;
    const __m512d r1 = widen(_mm256_load_ps(pass.root + at));
    const __m512d scaledTerm =
        _mm512_mul_pd(_mm512_mul_pd(widen(_mm256_load_ps(pass.lengths + at)), r1),
                      widen(_mm256_load_ps(pass.back + at)));
    // The first pass clamps the divisor at kRootLow, so a zero flow has a finite inverse and its
    // term comes out as zero.
    const __m512d inverse8 = _mm512_mul_pd(widen(_mm256_load_ps(pass.inverse + at)), eighthOf);
    const __m512i flip = _mm512_and_si512(
        _mm512_xor_si512(_mm512_castpd_si512(widen(_mm256_load_ps(pass.y + at))),
                         _mm512_castpd_si512(widen(_mm256_load_ps(pass.signs + at)))),
        signBit);
    const __m512d square = _mm512_mul_pd(r1, r1);
    const __m512d fourth = _mm512_mul_pd(square, square);
    const __m512d eighth = _mm512_mul_pd(fourth, fourth);
    // One Newton step for the eighth root: r (1 + (s - r^8) / (8 s)). For s = 1 and r = 1.01, r^8
    // is about 1.0829, q8 about -0.0104 and the improved root about 0.9995.
    const __m512d q8 =
        _mm512_mul_pd(_mm512_sub_pd(widen(_mm256_load_ps(pass.size8 + at)), eighth), inverse8);
    const __m512d p = flipDoubles(_mm512_mul_pd(scaledTerm, _mm512_add_pd(one, q8)), flip);
    const __m512d v = _mm512_add_pd(widen(sum), p);
    const __m512d e = _mm512_mul_pd(_mm512_add_pd(_mm512_abs_pd(p), _mm512_abs_pd(v)), margin);
    const __m512d lo = _mm512_sub_pd(v, e);
    const __m512d hi = _mm512_add_pd(v, e);
    const __m256 low = narrow(lo);
    const __m256 high = narrow(hi);
    // The row is certified if both ends of the error interval round to the same float, bit for
    // bit; lo <= hi rules out NaN. A lane that fails once stays uncertified, as later rows build
    // on that sum.
    same &= _mm512_cmp_pd_mask(lo, hi, _CMP_LE_OQ) &
            static_cast<__mmask8>(_mm256_movemask_ps(_mm256_castsi256_ps(
                _mm256_cmpeq_epi32(_mm256_castps_si256(low), _mm256_castps_si256(high)))));
    // Rounded to float after every row, because the sum being reproduced is a float one; carrying
    // the double on would give other results.
    sum = narrow(v);
  }
  _mm256_storeu_ps(sums, sum);
  return same;
}

}  // namespace

// sumsAvx2Form with the groups of five to eight lanes in one pass.
int sumsAvx512Form(const SpreadLaneBlock& block, int rows, const int* lanes, int count,
                   float* sums) {
  // packLanes fills up to a multiple of four, and whole groups are stored, so sums needs room for
  // count rounded up likewise. For count = 10 the first eight lanes go wide, the other two run as
  // a group of four, and the final mask 0x3ff drops the bits of the repeats.
  alignas(16) int lane[kSpreadLanes + 4];
  packLanes(lanes, count, lane);
  if (count <= 4) return sumsEight<1>(block, rows, lane, sums) & ((1 << count) - 1);
  int certain = sumsEightWide(block, rows, lane, sums);
  if (count > 8) {
    certain |= (count <= 12 ? sumsEight<1>(block, rows, lane + 8, sums + 8)
                            : sumsEightWide(block, rows, lane + 8, sums + 8))
               << 8;
  }
  return certain & ((1 << count) - 1);
}

}  // namespace netcalc::spread_lanes

#endif  // NETCALC_X86_LANES
