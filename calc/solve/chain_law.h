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
#include <vector>

#include "calc/model/network_model.h"
#include "calc/solve/loss_law.h"

namespace netcalc {

// Values past the last that a form may write: it writes whole groups of four.
constexpr int kChainSlack = 3;

// A run of chain entries with the law of each entry's section beside it, column by column,
// so that the evaluation reads them in order: entry k is the section at sectionsAt(k),
// whose pipe has the parts of its PipeLaw in the first three columns and whose length is
// the fourth.
class ChainEntries {
 public:
  void append(int16_t section, const PipeLaw& pipe, double length);
  // Ends the run: the columns get room for a whole last group of lanes.
  void finish();
  int size() const { return size_; }

  const int16_t* sectionsAt(int k) const { return sections_.data() + k; }
  const double* roughnessAt(int k) const { return roughness_.data() + k; }
  const double* viscosityAt(int k) const { return viscosity_.data() + k; }
  const double* fifthAt(int k) const { return fifth_.data() + k; }
  const double* lengthAt(int k) const { return length_.data() + k; }

 private:
  int size_ = 0;
  std::vector<int16_t> sections_;
  std::vector<double> roughness_;  // PipeLaw::roughnessOverDiameter
  std::vector<double> viscosity_;  // PipeLaw::viscosityTimesDiameter
  std::vector<double> fifth_;      // PipeLaw::diameterFifth
  std::vector<double> length_;     // m
};

// loss[j], slope[j] = lossAndSlope(pipe and length of entry first + j, flow of its section)
// for j = 0..count-1, with the fastest form the processor offers. The values past count up
// to the next multiple of four are overwritten with values of no meaning.
// REQUIRES: first + count <= entries.size(), finish() called; loss and slope hold
// count + kChainSlack values.
void evaluateEntries(const ChainEntries& entries, int first, int count, const SectionReals& flow,
                     float* loss, float* slope);

// The law of every section at its present size and its length, side by side, for chains
// whose entries are too many to lay out one by one (the source paths, which may run the
// length of the network many times over).
struct alignas(32) SectionLaw {
  PipeLaw pipe;
  double length;
};
static_assert(sizeof(SectionLaw) == 4 * sizeof(double));
static_assert(offsetof(SectionLaw, length) == 3 * sizeof(double) &&
              offsetof(PipeLaw, roughnessOverDiameter) == 0 &&
              offsetof(PipeLaw, viscosityTimesDiameter) == sizeof(double) &&
              offsetof(PipeLaw, diameterFifth) == 2 * sizeof(double));
using SectionLaws = std::array<SectionLaw, kSectionCapacity>;

// loss[k], slope[k] = lossAndSlope(laws[s].pipe, laws[s].length, flow[s]) for
// s = sections[k], k = 0..count-1; loss and slope hold count + kChainSlack values, as for
// evaluateEntries.
void evaluateSections(const SectionLaws& laws, const int16_t* sections, int count,
                      const SectionReals& flow, float* loss, float* slope);

// The forms behind evaluateEntries and evaluateSections, for the tests that hold each of
// them to lossAndSlope.
namespace chain_law {
using Form = void (*)(const ChainEntries&, int, int, const SectionReals&, float*, float*);
void evaluatePlain(const ChainEntries& entries, int first, int count, const SectionReals& flow,
                   float* loss, float* slope);
// Two lanes (SSE2) and four lanes (AVX); null where this build or processor lacks them.
Form twoLanes();
Form fourLanes();

using SectionForm = void (*)(const SectionLaws&, const int16_t*, int, const SectionReals&, float*,
                             float*);
void evaluateSectionsPlain(const SectionLaws& laws, const int16_t* sections, int count,
                           const SectionReals& flow, float* loss, float* slope);
SectionForm sectionsFourLanes();  // null where this build or processor lacks AVX
}  // namespace chain_law

}  // namespace netcalc

#endif  // CALC_SOLVE_CHAIN_LAW_H_
