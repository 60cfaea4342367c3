// The AVX forms of the chain law, in chain_law_avx.cc, compiled with -mavx; chain_law.cc
// calls them only where the processor has AVX. They take plain columns and pointers, so that
// no inline function of a shared header is compiled for AVX (the linker could keep that copy
// for the plain code as well).
#ifndef CALC_SOLVE_CHAIN_LAW_FORMS_H_
#define CALC_SOLVE_CHAIN_LAW_FORMS_H_

#include <cstdint>

#include "calc/model/vector_lanes.h"

namespace netcalc {

struct SectionLaw;

namespace chain_law {

#if NETCALC_X86_LANES

// Entries 0..count - 1 of the columns (count rounded up to four, the columns' slack
// readable): loss and slope of each entry's section at its flow.
struct Columns {
  const int16_t* sections;
  const double* roughness;
  const double* viscosity;
  const double* fifth;
  const double* length;
};
void fourLaneColumns(const Columns& columns, int count, const float* flow, float* loss,
                     float* slope);

// Sections 0..count - 1 of the list, their laws read from laws[section]; lanes past the end
// repeat the last section (loss and slope are written for count rounded up to four).
void fourLaneSections(const SectionLaw* laws, const int16_t* sections, int count, const float* flow,
                      float* loss, float* slope);

#endif

}  // namespace chain_law
}  // namespace netcalc

#endif  // CALC_SOLVE_CHAIN_LAW_FORMS_H_
