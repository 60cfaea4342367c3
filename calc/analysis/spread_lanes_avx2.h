// The AVX2 building blocks of the lane evaluations, shared by spread_lanes_avx2.cc and
// spread_lanes_avx512.cc; both are compiled with -mavx2 (CMakeLists.txt) and called only where
// the processor has it. Everything here has internal linkage (see spread_lanes_forms.h).
#ifndef CALC_ANALYSIS_SPREAD_LANES_AVX2_H_
#define CALC_ANALYSIS_SPREAD_LANES_AVX2_H_

#include "calc/analysis/spread_lanes_forms.h"

#if !NETCALC_X86_LANES || !defined(__AVX2__)
#error "spread_lanes_avx2.h is for the files compiled with -mavx2 on x86-64"
#endif

namespace netcalc::spread_lanes {
namespace {

// y_k of eight entries. The written arithmetic rounds the double sum q + sigma t to float;
// that is the float sum q + sigma t itself (see spread_lanes.cc), one float addition.
[[gnu::always_inline]] inline __m256 trialFlows(__m256 flow, __m256 sign, __m256 t) {
  return _mm256_add_ps(flow, _mm256_mul_ps(sign, t));  // sign x t is +-t or +-0, exactly
}

// +-P_k and P_k of eight entries, as signedFloatTerm.
[[gnu::always_inline]] inline void floatTerms(__m256 y, __m256 length, __m256 sign, __m256& term,
                                              __m256& magnitude) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 root = _mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_andnot_ps(signBit, y))));
  magnitude = _mm256_mul_ps(length, root);
  term = _mm256_xor_ps(magnitude, _mm256_and_ps(_mm256_xor_ps(y, sign), signBit));
}

// The signs of eight sums as certainSign gives them.
[[gnu::always_inline]] inline void certainSigns(__m256 sum, __m256 magnitude, __m256 bound,
                                                int& positive, int& sure) {
  const __m256 limit = _mm256_add_ps(_mm256_mul_ps(bound, magnitude), _mm256_set1_ps(kBoundFloor));
  const __m256 size = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), sum);
  sure = _mm256_movemask_ps(_mm256_cmp_ps(size, limit, _CMP_GT_OQ));
  positive = _mm256_movemask_ps(_mm256_cmp_ps(sum, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// A and M of B for the eight lanes g..g + 7 at their corrections t.
[[gnu::always_inline]] inline void groupSums(const SpreadLaneBlock& block, __m256 t, int rows,
                                             int g, __m256& sum, __m256& magnitude) {
  sum = _mm256_setzero_ps();
  magnitude = _mm256_setzero_ps();
  for (int r = 0; r < rows; ++r) {
    const int at = r * kSpreadLanes + g;
    const __m256 sign = _mm256_load_ps(block.sign.data() + at);
    const __m256 y = trialFlows(_mm256_load_ps(block.flow.data() + at), sign, t);
    __m256 term;
    __m256 p;
    floatTerms(y, _mm256_load_ps(block.length.data() + at), sign, term, p);
    sum = _mm256_add_ps(sum, term);
    magnitude = _mm256_add_ps(magnitude, p);
  }
}

// The lanes of `open` in the group g..g + 7 that the estimated roots left open, signed by
// the float roots of B at t: their bits of `certain` and `positive` as certainSigns finds them.
[[gnu::always_inline]] inline void floatRootSigns(const SpreadLaneBlock& block, __m256 t, int rows,
                                                  int g, int open, int& certain, int& positive) {
  __m256 sum;
  __m256 magnitude;
  groupSums(block, t, rows, g, sum, magnitude);
  int up;
  int sure;
  certainSigns(sum, magnitude, _mm256_load_ps(block.bound.data() + g), up, sure);
  certain |= open & sure;
  positive = (positive & ~open) | (open & up);
}

[[gnu::always_inline]] inline __m128 gatherRow(const float* row, const int* at) {
  return _mm_setr_ps(row[at[0]], row[at[1]], row[at[2]], row[at[3]]);
}

// laneSums for up to eight lanes lane[0..7] (a short list repeats a lane), in two passes:
// first the trial flows of every row and their float roots and inverses, eight at a time
// (for four lanes two rows share a register), then, row after row, the Newton steps and
// the double sums of A, with the same operations as newtonTerm and addCertified. A partial
// sum goes on as float(v), which lies between float(lo) and float(hi) and so is s_k
// whenever the entry is certified; the certificate itself is off that path.
// What the first pass leaves for the second: for row r and lane j (at r x stride + j) the
// trial flow, its scaled size, the float root and inverse of that, the scale back, and the
// lane's sign and length there.
struct FirstPass {
  alignas(32) float y[kSpreadRows * 8 + 8];
  alignas(32) float root[kSpreadRows * 8 + 8];
  alignas(32) float inverse[kSpreadRows * 8 + 8];
  alignas(32) float back[kSpreadRows * 8 + 8];
  alignas(32) float size8[kSpreadRows * 8 + 8];
  alignas(32) float signs[kSpreadRows * 8];
  alignas(32) float lengths[kSpreadRows * 8];
};

template <int kHalves>
[[gnu::always_inline]] inline void firstPass(const SpreadLaneBlock& block, int rows,
                                             const int* lane, FirstPass& pass) {
  constexpr int kStride = 4 * kHalves;  // y of row r, lane j at r x kStride + j
  float* y = pass.y;
  float* root = pass.root;
  float* inverse = pass.inverse;
  float* back = pass.back;
  float* size8 = pass.size8;
  float* signs = pass.signs;
  float* lengths = pass.lengths;
  for (int h = 0; h < kHalves; ++h) {
    const __m128 t = gatherRow(block.t.data(), lane + 4 * h);
    for (int r = 0; r < rows; ++r) {
      const int row = r * kSpreadLanes;
      const int at = r * kStride + 4 * h;
      const __m128 sign = gatherRow(block.sign.data() + row, lane + 4 * h);
      _mm_store_ps(signs + at, sign);
      _mm_store_ps(lengths + at, gatherRow(block.length.data() + row, lane + 4 * h));
      // float(q + sigma t in double) is the float sum (see spread_lanes.cc)
      _mm_store_ps(y + at, _mm_add_ps(gatherRow(block.flow.data() + row, lane + 4 * h),
                                      _mm_mul_ps(sign, t)));
    }
  }
  const int values = rows * kStride;
  if (values % 8 != 0) _mm_store_ps(y + values, _mm_setzero_ps());
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  for (int i = 0; i < values; i += 8) {
    const __m256 size = _mm256_andnot_ps(signBit, _mm256_load_ps(y + i));
    const __m256 small = _mm256_cmp_ps(size, _mm256_set1_ps(kRootLow), _CMP_LT_OQ);
    const __m256 large = _mm256_cmp_ps(size, _mm256_set1_ps(kRootHigh), _CMP_GE_OQ);
    const __m256 scale =
        _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_set1_ps(0x1p-64f), large),
                         _mm256_set1_ps(0x1p64f), small);
    const __m256 scaled = _mm256_mul_ps(size, scale);
    _mm256_store_ps(size8 + i, scaled);
    _mm256_store_ps(back + i, _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(1.0f),
                                                                _mm256_set1_ps(0x1p8f), large),
                                               _mm256_set1_ps(0x1p-8f), small));
    _mm256_store_ps(root + i, _mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(scaled))));
    _mm256_store_ps(inverse + i, _mm256_div_ps(_mm256_set1_ps(1.0f),
                                               _mm256_max_ps(scaled, _mm256_set1_ps(kRootLow))));
  }
}

template <int kHalves>
[[gnu::always_inline]] inline int sumsEight(const SpreadLaneBlock& block, int rows, const int* lane,
                                            float* sums) {
  constexpr int kStride = 4 * kHalves;
  FirstPass pass;
  firstPass<kHalves>(block, rows, lane, pass);
  const float* y = pass.y;
  const float* root = pass.root;
  const float* inverse = pass.inverse;
  const float* back = pass.back;
  const float* size8 = pass.size8;
  const float* signs = pass.signs;
  const float* lengths = pass.lengths;
  const __m256d signBitD = _mm256_set1_pd(-0.0);
  const __m256d margin = _mm256_set1_pd(kSumMargin);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d eighthOf = _mm256_set1_pd(0.125);
  int certain = 0;
  for (int h = 0; h < kHalves; ++h) {
    __m128 sum = _mm_setzero_ps();
    int same = 0xf;
    for (int r = 0; r < rows; ++r) {
      const int at = r * kStride + 4 * h;
      const __m256d r1 = _mm256_cvtps_pd(_mm_load_ps(root + at));
      // Off the path of the roots: L r b (exact), the inverse over 8 (exact), the sign.
      const __m256d scaledTerm =
          _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(lengths + at)), r1),
                        _mm256_cvtps_pd(_mm_load_ps(back + at)));
      const __m256d inverse8 = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(inverse + at)), eighthOf);
      const __m256d sign = _mm256_cvtps_pd(_mm_load_ps(signs + at));
      const __m256d flip =
          _mm256_and_pd(_mm256_xor_pd(_mm256_cvtps_pd(_mm_load_ps(y + at)), sign), signBitD);
      const __m256d square = _mm256_mul_pd(r1, r1);
      const __m256d fourth = _mm256_mul_pd(square, square);
      const __m256d eighth = _mm256_mul_pd(fourth, fourth);
      const __m256d q8 =
          _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_load_ps(size8 + at)), eighth), inverse8);
      const __m256d p = _mm256_xor_pd(_mm256_mul_pd(scaledTerm, _mm256_add_pd(one, q8)), flip);
      const __m256d v = _mm256_add_pd(_mm256_cvtps_pd(sum), p);
      const __m256d e = _mm256_mul_pd(
          _mm256_add_pd(_mm256_andnot_pd(signBitD, p), _mm256_andnot_pd(signBitD, v)), margin);
      const __m256d lo = _mm256_sub_pd(v, e);
      const __m256d hi = _mm256_add_pd(v, e);
      const __m128 low = _mm256_cvtpd_ps(lo);
      const __m128 high = _mm256_cvtpd_ps(hi);
      same &= _mm256_movemask_pd(_mm256_cmp_pd(lo, hi, _CMP_LE_OQ)) &
              _mm_movemask_ps(
                  _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high))));
      sum = _mm256_cvtpd_ps(v);
    }
    _mm_storeu_ps(sums + 4 * h, sum);
    certain |= same << (4 * h);
  }
  return certain;
}

// The lanes asked for, packed four to a group; a short group repeats the first lane.
inline void packLanes(const int* lanes, int count, int* lane) {
  const int filled = (count + 3) / 4 * 4;
  for (int k = 0; k < count; ++k) lane[k] = lanes[k];
  for (int k = count; k < filled; ++k) lane[k] = lanes[0];
}

}  // namespace
}  // namespace netcalc::spread_lanes

#endif  // CALC_ANALYSIS_SPREAD_LANES_AVX2_H_
