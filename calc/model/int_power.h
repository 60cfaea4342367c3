// The integer power of a real, as the reader and the loss law use it.
#ifndef CALC_MODEL_INT_POWER_H_
#define CALC_MODEL_INT_POWER_H_

#include <cstdint>

namespace netcalc {

// x^n by repeated multiplication from 1, the result rounded to double after each step;
// for n < 0, (1/x)^-n. n = 0 gives 1.
inline double intPower(double x, int16_t n) {
  double result = 1.0;
  int count = n;
  if (count < 0) {
    x = 1.0 / x;
    count = -count;
  }
  for (int i = 0; i < count; ++i) result = result * x;
  return result;
}

}  // namespace netcalc

#endif  // CALC_MODEL_INT_POWER_H_
