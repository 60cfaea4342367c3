// A calculation's result beside the precise steady state of its final sizes (netcalc
// --verify): what the console shows and the results carry, in file numbers (a section by
// its file position 1..N, a node by its data-file number) and the user's unit (kgf/m2, or
// kgf/cm2 for medium/high pressure).
#ifndef CALC_MODEL_STEADY_STATE_CHECK_H_
#define CALC_MODEL_STEADY_STATE_CHECK_H_

#include <cstdint>
#include <vector>

namespace netcalc {

// Sections carrying less than this share of the total flow are no reversal worth the name.
constexpr double kReversalShare = 1e-3;

struct SteadyStateCheck {
  int32_t lowestNode = 0;
  double lowestPressure = 0;
  double target = 0;  // 0.98 x the minimum as the refinement holds it, in the user's unit
  bool meetsTarget = true;
  // The section of the largest |calculated - true| flow: that deviation in m3/h, as a share
  // of the total flow, and as a percentage of its own true flow.
  int32_t flowDeviationSection = 0;
  double flowDeviation = 0;
  double flowDeviationShare = 0;
  double flowDeviationPercent = 0;  // 100 |calculated - true| / |true|
  // Sections whose calculated flow runs against the true one, both flows at least
  // kReversalShare of the total flow; the count of the others that do is reversedLeftOut.
  std::vector<int32_t> reversed;
  int32_t reversedLeftOut = 0;
  int32_t pressureDeviationNode = 0;
  double pressureDeviation = 0;  // |calculated - true|, user's unit
  int iterations = 0;            // Newton steps of the solve
  double residual = 0;           // largest node imbalance of the true state, m3/h
  bool squaredPressures = false;
};

}  // namespace netcalc

#endif  // CALC_MODEL_STEADY_STATE_CHECK_H_
