// The rules that every engine that designs shares, each stated once: the pressure target a
// design aims at, and the weights and the flow filter of the refinement's upstream walk.
#ifndef CALC_SOLVE_DESIGN_RULES_H_
#define CALC_SOLVE_DESIGN_RULES_H_

namespace netcalc {

// A design aims at 0.98 x the minimum pressure as the model holds it (for medium and high
// pressure that is the square of the pressure, so sqrt(0.98) x the minimum in the user's
// unit). The target is formed in double and held as float: float(kTargetShare x minimum).
constexpr double kTargetShare = 0.98;
// A section whose flow has fallen to 80 % or less of its mark (the flow when the mark was
// set) is passed over by the upstream walk.
constexpr double kFlowMarkShare = 0.8;
// The walk's weight for enlarging an existing pipe still in place (a new section weighs 1).
constexpr float kExistingWeight = 0.43f;

}  // namespace netcalc

#endif  // CALC_SOLVE_DESIGN_RULES_H_
