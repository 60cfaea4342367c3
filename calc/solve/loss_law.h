// The pressure-loss law of one section (Altshul-type friction under the constant
// K = density x local-loss factor x loss constant):
//   F(Q)  = L Q |Q| X^(1/4) / D^5,  X = roughnessFactor / D + viscosityFactor D / |Q|,
//   F'(Q) = (L |Q| X^(1/4) / D^5) (2 - V / (4 X)),  V = viscosityFactor D / |Q|,
// with D the inner diameter in cm, L in m and Q in m3/h. The fourth root is taken as two
// square roots and D^5 by repeated multiplication; F and F' are stored as 32-bit floats.
#ifndef CALC_SOLVE_LOSS_LAW_H_
#define CALC_SOLVE_LOSS_LAW_H_

#include "calc/model/network_model.h"

namespace netcalc {

// Inner diameters of the assortment, cm: (outer - 2.0 x wall) x 0.1 for sizes 1..P.
inline void computeInnerDiameters(const PipeReals& outer, const PipeReals& wall, int16_t count,
                                  PipeReals& inner) {
  for (int p = 1; p <= count; ++p) {
    inner[p] = static_cast<float>(
        (static_cast<double>(outer[p]) - static_cast<double>(2.0f) * wall[p]) * 0.1);
  }
}

struct LossAndSlope {
  float loss;   // F(Q): pressure (or squared-pressure) drop, with the sign of Q
  float slope;  // F'(Q) > 0
};

// REQUIRES: q != 0, innerDiameter > 0.
LossAndSlope sectionLossAndSlope(const NetworkModel& model, float innerDiameter, int16_t length,
                                 float q);

// F alone, where the slope is not needed (node pressures).
float sectionLoss(const NetworkModel& model, float innerDiameter, int16_t length, float q);

}  // namespace netcalc

#endif  // CALC_SOLVE_LOSS_LAW_H_
