// The pressure-loss law of one section (Altshul-type friction under the constant
// K = density x local-loss factor x loss constant):
//   F(Q)  = L Q |Q| X^(1/4) / D^5,  X = roughnessFactor / D + V,  V = viscosityFactor D / |Q|,
//   F'(Q) = (L |Q| X^(1/4) / D^5) (2 - V / (4 X)),
// with D the inner diameter in cm, L in m and Q in m3/h. Everything inside one evaluation is
// double, in the order written; the fourth root is taken as two square roots and D^5 by
// repeated multiplication; F and F' are stored as 32-bit floats.
//
// Q = 0 (a flow that the balancing drives to exactly zero) divides by zero in V. There the
// law gives its limits, F = 0 and F' = 0 (F' vanishes like |Q|^(3/4)); every nonzero flow
// is evaluated exactly as written.
#ifndef CALC_SOLVE_LOSS_LAW_H_
#define CALC_SOLVE_LOSS_LAW_H_

#include <cmath>
#include <cstdint>

#include "calc/model/int_power.h"
#include "calc/model/network_model.h"

namespace netcalc {

// The parts of the law that depend on the pipe alone. Forming them once per size gives the
// very values that the written formula forms for every evaluation.
struct PipeLaw {
  double roughnessOverDiameter;   // roughnessFactor / D
  double viscosityTimesDiameter;  // viscosityFactor x D
  double diameterFifth;           // D^5 by intPower
};

inline PipeLaw pipeLaw(const NetworkModel& model, float innerDiameter) {
  const double d = innerDiameter;
  return {static_cast<double>(model.roughnessFactor) / d,
          static_cast<double>(model.viscosityFactor) * d, intPower(d, 5)};
}

struct LossAndSlope {
  float loss;   // F(Q): pressure (or squared-pressure) drop, with the sign of Q
  float slope;  // F'(Q) > 0 (0 at Q = 0)
};

// F and F' of a pipe of the given length (m) at flow q (m3/h).
inline LossAndSlope lossAndSlope(const PipeLaw& pipe, double length, float q) {
  if (q == 0.0f) return {0.0f, 0.0f};
  const double flow = q;
  const double absFlow = std::fabs(flow);
  const double viscous = pipe.viscosityTimesDiameter / absFlow;
  const double friction = pipe.roughnessOverDiameter + viscous;
  const double root = std::sqrt(std::sqrt(friction));
  const float loss = static_cast<float>(length * flow * absFlow * root / pipe.diameterFifth);
  const float slope = static_cast<float>(
      length * absFlow * root / pipe.diameterFifth *
      (static_cast<double>(2.0f) - viscous / (static_cast<double>(4.0f) * friction)));
  return {loss, slope};
}

// F alone, where the slope is not needed (node pressures).
inline float lossOnly(const PipeLaw& pipe, double length, float q) {
  if (q == 0.0f) return 0.0f;
  const double flow = q;
  const double absFlow = std::fabs(flow);
  const double friction = pipe.roughnessOverDiameter + pipe.viscosityTimesDiameter / absFlow;
  const double root = std::sqrt(std::sqrt(friction));
  return static_cast<float>(length * flow * absFlow * root / pipe.diameterFifth);
}

// One section of inner diameter innerDiameter (cm, > 0) and length (m) at flow q (m3/h):
// F and F' together, F alone, F' alone.
LossAndSlope sectionLossAndSlope(const NetworkModel& model, float innerDiameter, int16_t length,
                                 float q);
float sectionLoss(const NetworkModel& model, float innerDiameter, int16_t length, float q);
float lossSlope(const NetworkModel& model, float innerDiameter, int16_t length, float q);

}  // namespace netcalc

#endif  // CALC_SOLVE_LOSS_LAW_H_
