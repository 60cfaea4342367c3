// The rules that every engine that designs shares, each stated once: the pressure target a
// design aims at, and the weights and the flow filter of the refinement's upstream walk.
#ifndef CALC_SOLVE_DESIGN_RULES_H_
#define CALC_SOLVE_DESIGN_RULES_H_

#include "calc/model/design_target.h"  // the target share, which the results report too

namespace netcalc {

// A section whose flow has fallen to 80 % or less of its mark (the flow when the mark was
// set) is passed over by the upstream walk.
constexpr double kFlowMarkShare = 0.8;
// The walk's weight for enlarging an existing pipe still in place (a new section weighs 1).
constexpr float kExistingWeight = 0.43f;

}  // namespace netcalc

#endif  // CALC_SOLVE_DESIGN_RULES_H_
