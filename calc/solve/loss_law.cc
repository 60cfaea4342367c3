/*
 * Evaluates the loss law for one section straight from the model, forming the pipe constants anew
 * on each call; the slope alone comes from the joint evaluation, so both agree.
 */
#include "calc/solve/loss_law.h"

namespace netcalc {

LossAndSlope sectionLossAndSlope(const NetworkModel& model, float innerDiameter, int16_t length,
                                 float q) {
  return lossAndSlope(pipeLaw(model, innerDiameter), length, q);
}

float sectionLoss(const NetworkModel& model, float innerDiameter, int16_t length, float q) {
  return lossOnly(pipeLaw(model, innerDiameter), length, q);
}

float lossSlope(const NetworkModel& model, float innerDiameter, int16_t length, float q) {
  return lossAndSlope(pipeLaw(model, innerDiameter), length, q).slope;
}

}  // namespace netcalc
