#include "calc/solve/chain_law.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NETCALC_X86_LANES 1
#include <immintrin.h>
#else
#define NETCALC_X86_LANES 0
#endif

namespace netcalc {
namespace chain_law {

void evaluatePlain(const SectionLaws& laws, const SectionReals& flow, const int16_t* sections,
                   int count, float* loss, float* slope) {
  for (int k = 0; k < count; ++k) {
    const SectionLaw& law = laws[sections[k]];
    const LossAndSlope value = lossAndSlope(law.pipe, law.length, flow[sections[k]]);
    loss[k] = value.loss;
    slope[k] = value.slope;
  }
}

#if NETCALC_X86_LANES

bool haveTwoLanes() { return true; }  // SSE2 belongs to every x86-64 processor

bool haveFourLanes() {
  static const bool have = __builtin_cpu_supports("avx");
  return have;
}

// Lanes past the end of the chain repeat its last section; their results are dropped.
void evaluateTwoLanes(const SectionLaws& laws, const SectionReals& flow,
                      const int16_t* sections, int count, float* loss, float* slope) {
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d two = _mm_set1_pd(static_cast<double>(2.0f));
  const __m128d four = _mm_set1_pd(static_cast<double>(4.0f));
  for (int k = 0; k < count; k += 2) {
    const int16_t s0 = sections[k];
    const int16_t s1 = k + 1 < count ? sections[k + 1] : s0;
    const double* law0 = &laws[s0].pipe.roughnessOverDiameter;
    const double* law1 = &laws[s1].pipe.roughnessOverDiameter;
    const __m128d head0 = _mm_load_pd(law0), tail0 = _mm_load_pd(law0 + 2);
    const __m128d head1 = _mm_load_pd(law1), tail1 = _mm_load_pd(law1 + 2);
    const __m128d roughness = _mm_unpacklo_pd(head0, head1);
    const __m128d viscosity = _mm_unpackhi_pd(head0, head1);
    const __m128d fifth = _mm_unpacklo_pd(tail0, tail1);
    const __m128d length = _mm_unpackhi_pd(tail0, tail1);

    const __m128 q = _mm_setr_ps(flow[s0], flow[s1], 0.0f, 0.0f);
    const __m128 zeroFlowF = _mm_cmpeq_ps(q, _mm_setzero_ps());
    const __m128d q2 = _mm_cvtps_pd(q);
    const __m128d zeroFlow = _mm_cmpeq_pd(q2, _mm_setzero_pd());
    const __m128d absFlow = _mm_andnot_pd(signBit, q2);
    // A zero flow divides by 1 instead; its lane gives 0 and 0 below.
    const __m128d divisor = _mm_or_pd(_mm_and_pd(zeroFlow, one), _mm_andnot_pd(zeroFlow, absFlow));
    const __m128d viscous = _mm_div_pd(viscosity, divisor);
    const __m128d friction = _mm_add_pd(roughness, viscous);
    const __m128d root = _mm_sqrt_pd(_mm_sqrt_pd(friction));
    const __m128d lossValue = _mm_div_pd(
        _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(length, q2), absFlow), root), fifth);
    const __m128d slopeValue =
        _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(length, absFlow), root), fifth),
                   _mm_sub_pd(two, _mm_div_pd(viscous, _mm_mul_pd(four, friction))));
    alignas(16) float lossLanes[4];
    alignas(16) float slopeLanes[4];
    _mm_store_ps(lossLanes, _mm_andnot_ps(zeroFlowF, _mm_cvtpd_ps(lossValue)));
    _mm_store_ps(slopeLanes, _mm_andnot_ps(zeroFlowF, _mm_cvtpd_ps(slopeValue)));
    loss[k] = lossLanes[0];
    slope[k] = slopeLanes[0];
    if (k + 1 < count) {
      loss[k + 1] = lossLanes[1];
      slope[k + 1] = slopeLanes[1];
    }
  }
}

__attribute__((target("avx"))) void evaluateFourLanes(const SectionLaws& laws,
                                                      const SectionReals& flow,
                                                      const int16_t* sections, int count,
                                                      float* loss, float* slope) {
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d two = _mm256_set1_pd(static_cast<double>(2.0f));
  const __m256d four = _mm256_set1_pd(static_cast<double>(4.0f));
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
    const __m128 zeroFlowF = _mm_cmpeq_ps(q, _mm_setzero_ps());
    const __m256d q4 = _mm256_cvtps_pd(q);
    const __m256d zeroFlow = _mm256_cmp_pd(q4, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m256d absFlow = _mm256_andnot_pd(signBit, q4);
    // A zero flow divides by 1 instead; its lane gives 0 and 0 below.
    const __m256d divisor = _mm256_blendv_pd(absFlow, one, zeroFlow);
    const __m256d viscous = _mm256_div_pd(viscosity, divisor);
    const __m256d friction = _mm256_add_pd(roughness, viscous);
    const __m256d root = _mm256_sqrt_pd(_mm256_sqrt_pd(friction));
    const __m256d lossValue = _mm256_div_pd(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(length, q4), absFlow), root), fifth);
    const __m256d slopeValue = _mm256_mul_pd(
        _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(length, absFlow), root), fifth),
        _mm256_sub_pd(two, _mm256_div_pd(viscous, _mm256_mul_pd(four, friction))));
    const __m128 lossLanes = _mm_andnot_ps(zeroFlowF, _mm256_cvtpd_ps(lossValue));
    const __m128 slopeLanes = _mm_andnot_ps(zeroFlowF, _mm256_cvtpd_ps(slopeValue));
    if (k + 4 <= count) {
      _mm_storeu_ps(loss + k, lossLanes);
      _mm_storeu_ps(slope + k, slopeLanes);
    } else {
      alignas(16) float lossTail[4];
      alignas(16) float slopeTail[4];
      _mm_store_ps(lossTail, lossLanes);
      _mm_store_ps(slopeTail, slopeLanes);
      for (int lane = 0; k + lane < count; ++lane) {
        loss[k + lane] = lossTail[lane];
        slope[k + lane] = slopeTail[lane];
      }
    }
  }
}

#else  // no vector forms in this build

bool haveTwoLanes() { return false; }
bool haveFourLanes() { return false; }

void evaluateTwoLanes(const SectionLaws& laws, const SectionReals& flow,
                      const int16_t* sections, int count, float* loss, float* slope) {
  evaluatePlain(laws, flow, sections, count, loss, slope);
}

void evaluateFourLanes(const SectionLaws& laws, const SectionReals& flow,
                       const int16_t* sections, int count, float* loss, float* slope) {
  evaluatePlain(laws, flow, sections, count, loss, slope);
}

#endif

}  // namespace chain_law

namespace {

using ChainForm = void (*)(const SectionLaws&, const SectionReals&, const int16_t*, int, float*,
                           float*);

ChainForm fastestForm() {
  if (chain_law::haveFourLanes()) return chain_law::evaluateFourLanes;
  if (chain_law::haveTwoLanes()) return chain_law::evaluateTwoLanes;
  return chain_law::evaluatePlain;
}

}  // namespace

void evaluateChain(const SectionLaws& laws, const SectionReals& flow, const int16_t* sections,
                   int count, float* loss, float* slope) {
  static const ChainForm form = fastestForm();
  form(laws, flow, sections, count, loss, slope);
}

}  // namespace netcalc
