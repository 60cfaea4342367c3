// A calculation's result beside the precise steady state of its final sizes (netcalc
// --verify): what the console shows and the results carry, in file numbers (a section by
// its file position 1..N, a node by its data-file number) and the user's unit (kgf/m2, or
// kgf/cm2 for medium/high pressure).
#ifndef CALC_PRECISE_STEADY_STATE_CHECK_H_
#define CALC_PRECISE_STEADY_STATE_CHECK_H_

#include <cstdint>
#include <vector>

namespace netcalc {

struct SteadyStateCheck {
  int32_t lowestNode = 0;
  double lowestPressure = 0;
  double target = 0;  // 0.98 x the minimum as the refinement holds it, in the user's unit
  bool meetsTarget = true;
  int32_t flowDeviationSection = 0;
  double flowDeviationPercent = 0;  // 100 |calculated - true| / |true|
  std::vector<int32_t> reversed;    // sections whose calculated flow runs against the true one
  int32_t pressureDeviationNode = 0;
  double pressureDeviation = 0;  // |calculated - true|, user's unit
  int iterations = 0;            // Newton steps of the solve
  double residual = 0;           // largest node imbalance of the true state, m3/h
  bool squaredPressures = false;
};

}  // namespace netcalc

#endif  // CALC_PRECISE_STEADY_STATE_CHECK_H_
