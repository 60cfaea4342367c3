// The AVX forms of the chain law: four sections to a register. This file is compiled with
// -mavx (CMakeLists.txt); chain_law.cc calls its forms only where the processor has AVX. The
// operations, lane by lane, are those of lossAndSlope, which the plain forms use.
#include "calc/solve/chain_law.h"
#include "calc/solve/chain_law_forms.h"

#if NETCALC_X86_LANES

#ifndef __AVX__
#error "chain_law_avx.cc is compiled with -mavx"
#endif

namespace netcalc::chain_law {
namespace {

// The law of four sections side by side, as lossAndSlope forms it for one: F and F' of the
// flows q with the pipe-law parts and lengths in the columns, stored as floats.
[[gnu::always_inline]] inline void lawFourLanes(__m256d roughness, __m256d viscosity, __m256d fifth,
                                                __m256d length, __m128 q, float* loss,
                                                float* slope) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d two = _mm256_set1_pd(static_cast<double>(2.0f));
  const __m256d four = _mm256_set1_pd(static_cast<double>(4.0f));
  const __m128 zeroFlowF = _mm_cmpeq_ps(q, _mm_setzero_ps());
  const __m256d q4 = _mm256_cvtps_pd(q);
  const __m256d zeroFlow = _mm256_cmp_pd(q4, _mm256_setzero_pd(), _CMP_EQ_OQ);
  const __m256d absFlow = _mm256_andnot_pd(signBit, q4);
  // A zero flow divides by 1 instead; its lane gives 0 and 0 below.
  const __m256d divisor = _mm256_blendv_pd(absFlow, one, zeroFlow);
  const __m256d viscous = _mm256_div_pd(viscosity, divisor);
  const __m256d friction = _mm256_add_pd(roughness, viscous);
  const __m256d root = _mm256_sqrt_pd(_mm256_sqrt_pd(friction));
  const __m256d lossValue =
      _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(length, q4), absFlow), root), fifth);
  const __m256d slopeValue =
      _mm256_mul_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(length, absFlow), root), fifth),
                    _mm256_sub_pd(two, _mm256_div_pd(viscous, _mm256_mul_pd(four, friction))));
  _mm_storeu_ps(loss, _mm_andnot_ps(zeroFlowF, _mm256_cvtpd_ps(lossValue)));
  _mm_storeu_ps(slope, _mm_andnot_ps(zeroFlowF, _mm256_cvtpd_ps(slopeValue)));
}

}  // namespace

void fourLaneColumns(const Columns& columns, int count, const float* flow, float* loss,
                     float* slope) {
  for (int k = 0; k < count; k += 4) {
    const __m256d roughness = _mm256_loadu_pd(columns.roughness + k);
    const __m256d viscosity = _mm256_loadu_pd(columns.viscosity + k);
    const __m256d fifth = _mm256_loadu_pd(columns.fifth + k);
    const __m256d length = _mm256_loadu_pd(columns.length + k);
    const int16_t* s = columns.sections + k;
    const __m128 q = _mm_setr_ps(flow[s[0]], flow[s[1]], flow[s[2]], flow[s[3]]);
    lawFourLanes(roughness, viscosity, fifth, length, q, loss + k, slope + k);
  }
}

void fourLaneSections(const SectionLaw* laws, const int16_t* sections, int count, const float* flow,
                      float* loss, float* slope) {
  for (int k = 0; k < count; k += 4) {
    int16_t s[4];
    for (int lane = 0; lane < 4; ++lane) {
      s[lane] = k + lane < count ? sections[k + lane] : sections[count - 1];
    }
    // Four laws as rows, turned into four columns.
    const __m256d row0 = _mm256_load_pd(&laws[s[0]].pipe.roughnessOverDiameter);
    const __m256d row1 = _mm256_load_pd(&laws[s[1]].pipe.roughnessOverDiameter);
    const __m256d row2 = _mm256_load_pd(&laws[s[2]].pipe.roughnessOverDiameter);
    const __m256d row3 = _mm256_load_pd(&laws[s[3]].pipe.roughnessOverDiameter);
    const __m256d even01 = _mm256_unpacklo_pd(row0, row1);
    const __m256d odd01 = _mm256_unpackhi_pd(row0, row1);
    const __m256d even23 = _mm256_unpacklo_pd(row2, row3);
    const __m256d odd23 = _mm256_unpackhi_pd(row2, row3);
    const __m256d roughness = _mm256_permute2f128_pd(even01, even23, 0x20);
    const __m256d fifth = _mm256_permute2f128_pd(even01, even23, 0x31);
    const __m256d viscosity = _mm256_permute2f128_pd(odd01, odd23, 0x20);
    const __m256d length = _mm256_permute2f128_pd(odd01, odd23, 0x31);

    const __m128 q = _mm_setr_ps(flow[s[0]], flow[s[1]], flow[s[2]], flow[s[3]]);
    lawFourLanes(roughness, viscosity, fifth, length, q, loss + k, slope + k);
  }
}

}  // namespace netcalc::chain_law

#endif  // NETCALC_X86_LANES
