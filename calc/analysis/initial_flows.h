// The size-free initial flow distribution: before any pipe size exists, the flows are shared
// between the branches of every loop and between source 1 and every secondary source so
// that the signed sum of L x |q|^(1/8) vanishes around each loop and along each source path.
#ifndef CALC_ANALYSIS_INITIAL_FLOWS_H_
#define CALC_ANALYSIS_INITIAL_FLOWS_H_

#include <array>
#include <cstdint>

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// One loop or source path as it is corrected: its sections in the order in which they are
// treated, the direction in which the chain passes each (+1 along, -1 against), and the
// flows before this chain's correction. The buffer holds any loop or path the model can
// carry (at most one entry per section).
struct SpreadChain {
  int count = 0;
  std::array<int16_t, kSectionCapacity> section{};
  std::array<int16_t, kSectionCapacity> length{};  // m, the section's length
  std::array<int8_t, kSectionCapacity> sign{};
  std::array<float, kSectionCapacity> flow{};  // m3/h
};

// sign(q) x length x |q|^(1/8): the root as three square roots in double precision, the
// product in extended precision.
long double spreadTerm(int16_t length, float q);

// The sum of sign x spreadTerm over the chain for a correction t: each trial flow
// flow + sign x t is rounded to float before its root, each term is added into a float sum.
float spreadSum(const SpreadChain& chain, float t);

// What the step did, for the benchmark figures.
struct InitialFlowStats {
  int sweeps = 0;
  long searchSteps = 0;  // spreadSum evaluations over all chains and sweeps
};

// Most sweeps the distribution may take. The slowest settling networks measured, grids
// with chords or diagonals fed by 59 supply points with limited flows, need up to 594,000
// sweeps (bench/README.md); meshes that still move without settling are ended here.
constexpr long kInitialFlowSweepBound = 2000000;

// REQUIRES: loop formation has run. Changes only sectionFlow; saves nothing.
// A network whose flows become non-finite, whose sweeps come back to flows they had
// before, or that reaches kInitialFlowSweepBound ends the run (FatalError, status 1,
// "Начальный подбор диаметров не сходится\n"). On long runs the sweep count and the
// largest correction are shown on the console (sweep_guard.h). stats, when given, is
// filled.
void distributeInitialFlows(NetworkModel& model, SwapStore& store,
                            InitialFlowStats* stats = nullptr);

}  // namespace netcalc

#endif  // CALC_ANALYSIS_INITIAL_FLOWS_H_
