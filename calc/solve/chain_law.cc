#include "calc/solve/chain_law.h"

#include "calc/model/vector_lanes.h"

namespace netcalc {

void ChainEntries::append(int16_t section, const PipeLaw& pipe, double length) {
  sections_.push_back(section);
  roughness_.push_back(pipe.roughnessOverDiameter);
  viscosity_.push_back(pipe.viscosityTimesDiameter);
  fifth_.push_back(pipe.diameterFifth);
  length_.push_back(length);
  ++size_;
}

// The slack repeats the last entry (or holds section 0 with a unit law), so that every lane
// reads defined values; its results are not used.
void ChainEntries::finish() {
  const int16_t section = size_ > 0 ? sections_.back() : int16_t{0};
  const PipeLaw pipe = size_ > 0 ? PipeLaw{roughness_.back(), viscosity_.back(), fifth_.back()}
                                 : PipeLaw{1.0, 1.0, 1.0};
  const double length = size_ > 0 ? length_.back() : 1.0;
  for (int k = 0; k < kChainSlack; ++k) {
    sections_.push_back(section);
    roughness_.push_back(pipe.roughnessOverDiameter);
    viscosity_.push_back(pipe.viscosityTimesDiameter);
    fifth_.push_back(pipe.diameterFifth);
    length_.push_back(length);
  }
}

namespace chain_law {

void evaluatePlain(const ChainEntries& entries, int first, int count, const SectionReals& flow,
                   float* loss, float* slope) {
  const int16_t* sections = entries.sectionsAt(first);
  const double* roughness = entries.roughnessAt(first);
  const double* viscosity = entries.viscosityAt(first);
  const double* fifth = entries.fifthAt(first);
  const double* length = entries.lengthAt(first);
  for (int k = 0; k < count; ++k) {
    const LossAndSlope value =
        lossAndSlope(PipeLaw{roughness[k], viscosity[k], fifth[k]}, length[k], flow[sections[k]]);
    loss[k] = value.loss;
    slope[k] = value.slope;
  }
}

void evaluateSectionsPlain(const SectionLaws& laws, const int16_t* sections, int count,
                           const SectionReals& flow, float* loss, float* slope) {
  for (int k = 0; k < count; ++k) {
    const SectionLaw& law = laws[sections[k]];
    const LossAndSlope value = lossAndSlope(law.pipe, law.length, flow[sections[k]]);
    loss[k] = value.loss;
    slope[k] = value.slope;
  }
}

#if NETCALC_X86_LANES

namespace {

// SSE2 belongs to every x86-64 processor.
void evaluateTwoLanes(const ChainEntries& entries, int first, int count, const SectionReals& flow,
                      float* loss, float* slope) {
  const int16_t* sections = entries.sectionsAt(first);
  const double* roughnessColumn = entries.roughnessAt(first);
  const double* viscosityColumn = entries.viscosityAt(first);
  const double* fifthColumn = entries.fifthAt(first);
  const double* lengthColumn = entries.lengthAt(first);
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d two = _mm_set1_pd(static_cast<double>(2.0f));
  const __m128d four = _mm_set1_pd(static_cast<double>(4.0f));
  for (int k = 0; k < count; k += 2) {
    const __m128d roughness = _mm_loadu_pd(roughnessColumn + k);
    const __m128d viscosity = _mm_loadu_pd(viscosityColumn + k);
    const __m128d fifth = _mm_loadu_pd(fifthColumn + k);
    const __m128d length = _mm_loadu_pd(lengthColumn + k);
    const __m128 q = _mm_setr_ps(flow[sections[k]], flow[sections[k + 1]], 0.0f, 0.0f);
    const __m128 zeroFlowF = _mm_cmpeq_ps(q, _mm_setzero_ps());
    const __m128d q2 = _mm_cvtps_pd(q);
    const __m128d zeroFlow = _mm_cmpeq_pd(q2, _mm_setzero_pd());
    const __m128d absFlow = _mm_andnot_pd(signBit, q2);
    // A zero flow divides by 1 instead; its lane gives 0 and 0 below.
    const __m128d divisor = _mm_or_pd(_mm_and_pd(zeroFlow, one), _mm_andnot_pd(zeroFlow, absFlow));
    const __m128d viscous = _mm_div_pd(viscosity, divisor);
    const __m128d friction = _mm_add_pd(roughness, viscous);
    const __m128d root = _mm_sqrt_pd(_mm_sqrt_pd(friction));
    const __m128d lossValue =
        _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(length, q2), absFlow), root), fifth);
    const __m128d slopeValue =
        _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(length, absFlow), root), fifth),
                   _mm_sub_pd(two, _mm_div_pd(viscous, _mm_mul_pd(four, friction))));
    const __m128 lossLanes = _mm_andnot_ps(zeroFlowF, _mm_cvtpd_ps(lossValue));
    const __m128 slopeLanes = _mm_andnot_ps(zeroFlowF, _mm_cvtpd_ps(slopeValue));
    _mm_storel_pi(reinterpret_cast<__m64*>(loss + k), lossLanes);
    _mm_storel_pi(reinterpret_cast<__m64*>(slope + k), slopeLanes);
  }
}

// The law of four sections side by side, as lossAndSlope forms it for one: F and F' of the
// flows q with the pipe-law parts and lengths in the columns, stored as floats.
__attribute__((target("avx"), always_inline)) inline void lawFourLanes(__m256d roughness,
                                                                       __m256d viscosity,
                                                                       __m256d fifth,
                                                                       __m256d length, __m128 q,
                                                                       float* loss, float* slope) {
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

__attribute__((target("avx"))) void evaluateFourLanes(const ChainEntries& entries, int first,
                                                      int count, const SectionReals& flow,
                                                      float* loss, float* slope) {
  const int16_t* sections = entries.sectionsAt(first);
  const double* roughnessColumn = entries.roughnessAt(first);
  const double* viscosityColumn = entries.viscosityAt(first);
  const double* fifthColumn = entries.fifthAt(first);
  const double* lengthColumn = entries.lengthAt(first);
  for (int k = 0; k < count; k += 4) {
    const __m256d roughness = _mm256_loadu_pd(roughnessColumn + k);
    const __m256d viscosity = _mm256_loadu_pd(viscosityColumn + k);
    const __m256d fifth = _mm256_loadu_pd(fifthColumn + k);
    const __m256d length = _mm256_loadu_pd(lengthColumn + k);
    const __m128 q = _mm_setr_ps(flow[sections[k]], flow[sections[k + 1]], flow[sections[k + 2]],
                                 flow[sections[k + 3]]);
    lawFourLanes(roughness, viscosity, fifth, length, q, loss + k, slope + k);
  }
}

// Lanes past the end of the chain repeat its last section.
__attribute__((target("avx"))) void evaluateSectionsFourLanes(const SectionLaws& laws,
                                                              const int16_t* sections, int count,
                                                              const SectionReals& flow, float* loss,
                                                              float* slope) {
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

}  // namespace

Form twoLanes() { return evaluateTwoLanes; }

namespace {
bool haveAvx() {
  static const bool have = __builtin_cpu_supports("avx");
  return have;
}
}  // namespace

Form fourLanes() { return haveAvx() ? evaluateFourLanes : nullptr; }
SectionForm sectionsFourLanes() { return haveAvx() ? evaluateSectionsFourLanes : nullptr; }

#else  // no vector forms in this build

Form twoLanes() { return nullptr; }
Form fourLanes() { return nullptr; }
SectionForm sectionsFourLanes() { return nullptr; }

#endif

}  // namespace chain_law

namespace {

chain_law::Form fastestForm() {
  if (chain_law::Form form = chain_law::fourLanes()) return form;
  if (chain_law::Form form = chain_law::twoLanes()) return form;
  return chain_law::evaluatePlain;
}

}  // namespace

void evaluateEntries(const ChainEntries& entries, int first, int count, const SectionReals& flow,
                     float* loss, float* slope) {
  static const chain_law::Form form = fastestForm();
  form(entries, first, count, flow, loss, slope);
}

void evaluateSections(const SectionLaws& laws, const int16_t* sections, int count,
                      const SectionReals& flow, float* loss, float* slope) {
  static const chain_law::SectionForm form = chain_law::sectionsFourLanes() != nullptr
                                                 ? chain_law::sectionsFourLanes()
                                                 : chain_law::evaluateSectionsPlain;
  form(laws, sections, count, flow, loss, slope);
}

}  // namespace netcalc
