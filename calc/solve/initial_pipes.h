// The least-metal initial diameter choice: node potentials between the supply pressure and
// the minimum that make the sum of length x diameter smallest, then for each section the
// nearest size of the assortment, keeping fixed and existing sizes where the flag asks.
//
// The power law behind it: a section of length L carrying Q loses d = b L |Q|^n / D^(1/a)
// with a diameter D, so for a given d its metal L x D is metalFactor x |d|^(-a) with
// metalFactor = L (b |Q|^n L)^a.
#ifndef CALC_SOLVE_INITIAL_PIPES_H_
#define CALC_SOLVE_INITIAL_PIPES_H_

#include <cstdint>

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/solve/design_rules.h"

namespace netcalc {

// The power law of one network kind and the constants of inversePower derived from it.
struct PowerLaw {
  bool mediumOrHigh;      // calcVariant 3: n = 2, otherwise n = 1.75
  float sizeExponent;     // a: 4/19 (low pressure) or 4/21 (medium/high pressure)
  float sizeCoefficient;  // b: 2.32 or 0.00037
  float newtonFactor;     // c = 1 / (a + 1)
  float twiceExponent;    // 2a
  float fraction1;        // (a^2 - 1) / 3
  float fraction2;        // (a^2 - 4) / 15
  float fraction3;        // (a^2 - 9) / 105
  float twoToExponent;    // t = 2^a
};

// The law for calcVariant 3 (medium/high pressure) or any other variant (low pressure).
PowerLaw powerLawFor(int16_t calcVariant);

// L x (b x |Q|^n x L)^a for a section of length L (m) carrying q (m3/h).
float metalFactor(const PowerLaw& law, int32_t length, float q);

// R x |d|^(-a): |d| brought into 1..2 by powers of two, |d|^a there by a three-level
// continued fraction (about seven digits). d = 0 is the pole: +infinity for R > 0 (0 for
// R = 0); the sweeps never ask for it.
float inversePower(const PowerLaw& law, float r, float d);

// The size number for a required inner diameter (cm): 1 at or below the smallest, P above
// the largest, otherwise the nearer end of the first interval that holds it, a tie going
// to the smaller size. innerDiameter holds sizes 1..count.
int16_t nearestPipeSize(const PipeReals& innerDiameter, int16_t count, float requiredDiameter);
// The same over innerDiameter[1..count] of any store.
int32_t nearestPipeSize(const float* innerDiameter, int32_t count, float requiredDiameter);

// The constants of the least-metal choice, at their widths.
constexpr float kNoHigherNeighbour = 999.0f;  // marker and upper bound of every bracket
// The lowest potential of the initial choice: the design's target share of Pmin.
constexpr double kPotentialTargetShare = kTargetShare;
constexpr double kSweepShare = 0.009;  // sweepTolerance = 0.009 x (P0 - Pmin)
constexpr double kNodeShare = 0.31;    // nodeTolerance = 0.31 x sweepTolerance

// One node of the least-metal sweeps: a section at the node, the node at its other end and
// the section's metalFactor.
struct PotentialEntry {
  int32_t section;
  int32_t other;
  float factor;
};

// Newton on the metal sum of one node's sections, kept strictly above the highest lower and
// at most at the lowest higher neighbour, from `value` until a step is at most
// nodeTolerance; returns the node's new potential. steps counts the repeats.
float settleNodePotential(const PowerLaw& law, const PotentialEntry* entries, int count,
                          const float* potential, float value, float nodeTolerance, long& steps);

// What the choice did, for the benchmark figures.
struct InitialPipeStats {
  int sweeps = 0;
  long newtonSteps = 0;
};

// REQUIRES: the initial flow distribution has run. Saves blocks 5, 18 and 21.
// A network whose potentials become non-finite or that cannot settle ends the run
// (FatalError, status 1, "Начальный подбор диаметров не сходится\n").
void chooseInitialPipes(NetworkModel& model, SwapStore& store, InitialPipeStats* stats = nullptr);

}  // namespace netcalc

#endif  // CALC_SOLVE_INITIAL_PIPES_H_
