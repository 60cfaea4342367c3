// Whether the x86-64 vector forms of the heavy loops are built: SSE2 belongs to every x86-64
// processor, AVX is chosen at run time where the processor has it. Every such form has a
// plain one beside it for other compilers and processors, built everywhere else and
// wherever NETCALC_PLAIN_LANES is defined (to test the plain forms on x86-64).
#ifndef CALC_MODEL_VECTOR_LANES_H_
#define CALC_MODEL_VECTOR_LANES_H_

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(NETCALC_PLAIN_LANES)
#define NETCALC_X86_LANES 1
#include <immintrin.h>
#else
#define NETCALC_X86_LANES 0
#endif

#endif  // CALC_MODEL_VECTOR_LANES_H_
