/*
 * Computes the pressure loss and its slope by flow for runs of sections, at the flows of the
 * moment. The laws come either from columns that append fills and finish pads, or from a table
 * indexed by section number. evaluateEntries and evaluateSections each pick a form on their first
 * call, by what the build and the processor offer, and keep it. The vector form for two lanes
 * works in whole steps, so it can read and write past count: the columns need their slack, and the
 * result arrays need spare room too.
 */
#include "calc/solve/chain_law.h"

#include "calc/model/vector_lanes.h"
#include "calc/solve/chain_law_forms.h"

namespace netcalc {

// The five columns run in parallel, one entry at the same index in each. Append before finish: an
// entry added later would land behind the slack, while size_ would count it as if it came before.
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
  // With no entries back() has nothing to return, hence the unit law, whose fifth power of 1 also
  // keeps the division defined.
  const PipeLaw pipe = size_ > 0 ? PipeLaw{roughness_.back(), viscosity_.back(), fifth_.back()}
                                 : PipeLaw{1.0, 1.0, 1.0};
  const double length = size_ > 0 ? length_.back() : 1.0;
  // size_ stays as it is, so the slack is not counted as entries.
  for (int k = 0; k < kChainSlack; ++k) {
    sections_.push_back(section);
    roughness_.push_back(pipe.roughnessOverDiameter);
    viscosity_.push_back(pipe.viscosityTimesDiameter);
    fifth_.push_back(pipe.diameterFifth);
    length_.push_back(length);
  }
}

namespace chain_law {

// One entry at a time, touching exactly count results. It needs neither slack nor vector
// instructions, which makes it the last resort of fastestForm.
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

// The section number indexes both the laws and the flows, so the list may be in any order; results
// follow the list's order, not the numbers'.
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
  // -0.0 has only its sign bit set, so and-not with it yields the absolute value.
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d two = _mm_set1_pd(static_cast<double>(2.0f));
  const __m128d four = _mm_set1_pd(static_cast<double>(4.0f));
  // An odd count runs one lane over: with count 5 the last step, k = 4, reads entry 5 and writes
  // loss[5] and slope[5].
  for (int k = 0; k < count; k += 2) {
    const __m128d roughness = _mm_loadu_pd(roughnessColumn + k);
    const __m128d viscosity = _mm_loadu_pd(viscosityColumn + k);
    const __m128d fifth = _mm_loadu_pd(fifthColumn + k);
    const __m128d length = _mm_loadu_pd(lengthColumn + k);
    const __m128 q = _mm_setr_ps(flow[sections[k]], flow[sections[k + 1]], 0.0f, 0.0f);
    // The same test is made in float and in double, because a mask must match the lane width of
    // what it selects: this one the results, the other the divisor.
    const __m128 zeroFlowF = _mm_cmpeq_ps(q, _mm_setzero_ps());
    const __m128d q2 = _mm_cvtps_pd(q);
    const __m128d zeroFlow = _mm_cmpeq_pd(q2, _mm_setzero_pd());
    const __m128d absFlow = _mm_andnot_pd(signBit, q2);
    // A zero flow divides by 1 instead; its lane gives 0 and 0 below.
    const __m128d divisor = _mm_or_pd(_mm_and_pd(zeroFlow, one), _mm_andnot_pd(zeroFlow, absFlow));
    const __m128d viscous = _mm_div_pd(viscosity, divisor);
    const __m128d friction = _mm_add_pd(roughness, viscous);
    // Two square roots make the fourth root: 16 gives 4, then 2.
    const __m128d root = _mm_sqrt_pd(_mm_sqrt_pd(friction));
    // One factor is the signed flow and the other its size, so the loss takes the flow's
    // direction. With length 3, flow -2, roughness 15, viscosity 2 and fifth 4: viscous is 1,
    // friction 16, root 2, and the loss 3 * -2 * 2 * 2 / 4 = -6.
    const __m128d lossValue =
        _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(length, q2), absFlow), root), fifth);
    // The derivative of the loss by the flow. The 2 comes from the squared flow, and the part
    // subtracted from the friction falling as the flow grows. In the example above it is 3 * (2 -
    // 1/64), about 5.95; it is positive for either direction of flow.
    const __m128d slopeValue =
        _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(length, absFlow), root), fifth),
                   _mm_sub_pd(two, _mm_div_pd(viscous, _mm_mul_pd(four, friction))));
    // Rounded to float only here, after the arithmetic in double. The mask also turns the -0 that
    // a flow of -0 would give into +0.
    const __m128 lossLanes = _mm_andnot_ps(zeroFlowF, _mm_cvtpd_ps(lossValue));
    const __m128 slopeLanes = _mm_andnot_ps(zeroFlowF, _mm_cvtpd_ps(slopeValue));
    _mm_storel_pi(reinterpret_cast<__m64*>(loss + k), lossLanes);
    _mm_storel_pi(reinterpret_cast<__m64*>(slope + k), slopeLanes);
  }
}

}  // namespace

Form twoLanes() { return evaluateTwoLanes; }

namespace {
// Asked of the processor at run time and remembered, so one build serves machines with and without
// AVX.
bool haveAvx() {
  static const bool have = __builtin_cpu_supports("avx");
  return have;
}

void evaluateFourLanes(const ChainEntries& entries, int first, int count, const SectionReals& flow,
                       float* loss, float* slope) {
  fourLaneColumns({entries.sectionsAt(first), entries.roughnessAt(first),
                   entries.viscosityAt(first), entries.fifthAt(first), entries.lengthAt(first)},
                  count, flow.data(), loss, slope);
}

void evaluateSectionsFourLanes(const SectionLaws& laws, const int16_t* sections, int count,
                               const SectionReals& flow, float* loss, float* slope) {
  fourLaneSections(laws.data(), sections, count, flow.data(), loss, slope);
}

}  // namespace

// Null tells the caller to choose another form; running the AVX code on a processor without it
// would stop the program.
Form fourLanes() { return haveAvx() ? evaluateFourLanes : nullptr; }
SectionForm sectionsFourLanes() { return haveAvx() ? evaluateSectionsFourLanes : nullptr; }

#else  // no vector forms in this build

Form twoLanes() { return nullptr; }
Form fourLanes() { return nullptr; }
SectionForm sectionsFourLanes() { return nullptr; }

#endif

}  // namespace chain_law

namespace {

// Widest form first. A null form fails its test and the next is tried; the plain one is there in
// any build.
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
  // Sections looked up by number have no form for two lanes, so without AVX they go straight to
  // the plain loop.
  static const chain_law::SectionForm form = chain_law::sectionsFourLanes() != nullptr
                                                 ? chain_law::sectionsFourLanes()
                                                 : chain_law::evaluateSectionsPlain;
  form(laws, sections, count, flow, loss, slope);
}

}  // namespace netcalc
