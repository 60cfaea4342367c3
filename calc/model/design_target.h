// The pressure target a design aims at. The engines design to it and the results report it
// beside the lowest pressure, so it lives below both.
#ifndef CALC_MODEL_DESIGN_TARGET_H_
#define CALC_MODEL_DESIGN_TARGET_H_

namespace netcalc {

// A design aims at 0.98 x the minimum pressure as the model holds it (for medium and high
// pressure that is the square of the pressure, so sqrt(0.98) x the minimum in the user's
// unit). The target is formed in double and held as float: float(kTargetShare x minimum).
constexpr double kTargetShare = 0.98;

}  // namespace netcalc

#endif  // CALC_MODEL_DESIGN_TARGET_H_
