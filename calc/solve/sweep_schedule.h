// The schedule of a balancing's sweeps, found once per balancing from the chains (the source
// paths and the loops) and the section laws.
#ifndef CALC_SOLVE_SWEEP_SCHEDULE_H_
#define CALC_SOLVE_SWEEP_SCHEDULE_H_

#include <array>
#include <cstdint>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/solve/balancing.h"
#include "calc/solve/chain_law.h"

namespace netcalc {

// A correction changes only the flows of its own chain. Two chains that share no section
// therefore commute: each sees the very flows, and leaves the very flows, that it would in
// the other order. A sweep is run in levels: a chain's level is one above the highest level
// of the chains before it in the sweep that share a section with it, so the chains of one
// level are independent of one another and every chain comes after each earlier one it
// shares a section with, as in the sweep order. The law of all entries of a level is
// evaluated at once; then its chains are corrected, four side by side where their lengths
// fit together (a block), the others one by one.
constexpr int kLanes = 4;

// One correction chain: a source path (every section with sigma = +1, the residual starting
// at w) or a loop (sigma = +1, -1, +1, ... from its last entry back, the residual starting
// at 0), its sections in the order the correction sums them. A loop's entries stand in the
// schedule's entries with their laws beside them; a source path's sections (there may be
// as many as the sources times the sections) stand in pathSections and take their laws from
// the section laws.
struct Chain {
  int first;  // index of its first entry in entries or pathSections
  int count;
  float start;       // residual before the first term
  bool alternating;  // a loop; else a source path
  int resultAt;      // where its F and F' stand among those of its level
};

// Four loops side by side (a lane each): term j of the loop in lane c is entry
// first + kLanes x j + c. A lane whose chain is shorter than the block, or that has no
// chain, holds padding there, whose terms count as -0, which leaves every sum as it is.
struct Block {
  int first;
  int rows;  // length of its longest chain
  int chains;
  std::array<float, kLanes> start;  // 0 for a lane without a chain
  std::array<int, kLanes> count;    // 0 for a lane without a chain
};

struct Level {
  int firstEntry, endEntry;  // its loop entries: the blocks, then the loops alone
  int firstBlock, endBlock;
  int firstChain, endChain;  // the chains corrected one by one: loops, then source paths
};

// What every sweep of one balancing does, found once.
struct Schedule {
  ChainEntries entries;
  std::vector<int16_t> pathSections;
  std::vector<float> sigma;      // per entry of a block: +1 or -1
  std::vector<int32_t> padding;  // per entry of a block: all ones for padding, else 0
  std::vector<Block> blocks;
  std::vector<Chain> chains;
  std::vector<Level> levels;
  int longestLevel = 0;
};

// REQUIRES: loop formation has run (inputs' loops and source paths). Appends to an empty
// plan.
void planSweep(const NetworkModel& model, const BalanceInputs& inputs, const SectionLaws& laws,
               Schedule& plan);

}  // namespace netcalc

#endif  // CALC_SOLVE_SWEEP_SCHEDULE_H_
