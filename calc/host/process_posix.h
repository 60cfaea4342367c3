// What the netcalc process needs of a POSIX host for itself: standard descriptors that are
// surely open, and a clean end when a signal interrupts the run.
#ifndef CALC_HOST_PROCESS_POSIX_H_
#define CALC_HOST_PROCESS_POSIX_H_

#include "calc/host/process.h"

namespace netcalc {

// The signals installInterruptHandlers catches.
inline constexpr int kInterruptSignalCount = 4;
extern const int kInterruptSignals[kInterruptSignalCount];

}  // namespace netcalc

#endif  // CALC_HOST_PROCESS_POSIX_H_
