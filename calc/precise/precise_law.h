// The loss law of calc/solve/loss_law.h in double precision throughout, for the precise
// solver: the same formula, the same order of operations, no 32-bit stores in between.
#ifndef CALC_PRECISE_PRECISE_LAW_H_
#define CALC_PRECISE_PRECISE_LAW_H_

#include <cmath>

#include "calc/model/int_power.h"

namespace netcalc {

struct PrecisePipe {
  double roughnessOverDiameter;   // roughnessFactor / D
  double viscosityTimesDiameter;  // viscosityFactor x D
  double diameterFifth;           // D^5
};

inline PrecisePipe precisePipe(float roughnessFactor, float viscosityFactor, float innerDiameter) {
  const double d = innerDiameter;
  return {static_cast<double>(roughnessFactor) / d, static_cast<double>(viscosityFactor) * d,
          intPower(d, 5)};
}

struct PreciseLoss {
  double loss;   // F(Q), with the sign of Q; 0 at Q = 0
  double slope;  // F'(Q) >= 0; 0 at Q = 0
};

inline PreciseLoss preciseLoss(const PrecisePipe& pipe, double length, double q) {
  if (q == 0.0) return {0.0, 0.0};
  const double absFlow = std::fabs(q);
  const double viscous = pipe.viscosityTimesDiameter / absFlow;
  const double friction = pipe.roughnessOverDiameter + viscous;
  const double part = length * absFlow * std::sqrt(std::sqrt(friction)) / pipe.diameterFifth;
  return {part * q, part * (2.0 - viscous / (4.0 * friction))};
}

}  // namespace netcalc

#endif  // CALC_PRECISE_PRECISE_LAW_H_
