/*
 * Raises the lowest node pressure to the design target by enlarging one section per pass. Each
 * step balances the flows for the current sizes, may step sections back after an enlargement, and
 * then computes the node pressures from which the upstream walk picks the next section. Sizes,
 * flows and flow marks carry over between steps, so the marks must be taken before an enlargement
 * and the pressures only after a balancing.
 */
#include "calc/solve/refinement.h"

#include <array>
#include <cmath>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/sweep_guard.h"
#include "calc/solve/balancing.h"
#include "calc/solve/design_rules.h"
#include "calc/solve/loss_law.h"

namespace netcalc {
namespace {

// The working storage of the phase: its blocks and the values it derives from them.
struct RefinementBlocks {
  SectionInts givenPipe;
  SectionInts diameterFlag;
  SourceInts sourceNode;
  SourceReals sourcePressure;
  PipeReals pipeOuterDiameter;
  PipeReals pipeWall;
  SectionInts chosenPipe;
  LoopEntries loopSections;
  LoopSizes loopSize;
  SectionReals nodePressure;
  PipeReals innerDiameter;
  // Flows as marked in the latest pass, before its enlargement.
  SectionReals flowMark;
  std::array<int, kSectionCapacity> enlargements;  // how often each section was enlarged
  NodeSections nodeSections;
};

void loadBlocks(SwapStore& store, RefinementBlocks& b) {
  store.load<kGivenPipeBlock>(b.givenPipe);
  store.load<kDiameterFlagBlock>(b.diameterFlag);
  store.load<kSourceNodeBlock>(b.sourceNode);
  store.load<kSourcePressureBlock>(b.sourcePressure);
  store.load<kPipeOuterDiameterBlock>(b.pipeOuterDiameter);
  store.load<kPipeWallBlock>(b.pipeWall);
  store.load<kChosenPipeBlock>(b.chosenPipe);
  store.load<kLoopSectionsBlock>(b.loopSections);
  store.load<kLoopSizeBlock>(b.loopSize);
  store.load<kNodePressureBlock>(b.nodePressure);
}

void markFlows(const NetworkModel& model, SectionReals& flowMark) {
  for (int s = 2; s <= model.lastSection; ++s) {
    flowMark[s] = netcalc::flowMark(model.sectionFlow[s]);
  }
}

}  // namespace

void findNodeSections(const NetworkModel& model, NodeSections& nodeSections) {
  std::array<int16_t, kSectionCapacity + 1> count{};
  // A section with the same node at both ends is visited once, so that node does not list it
  // twice.
  auto touches = [&](int16_t s, auto&& visit) {
    visit(model.sectionEnd[s]);
    if (model.sectionStart[s] != model.sectionEnd[s]) visit(model.sectionStart[s]);
  };
  for (int16_t s = 2; s <= model.lastSection; ++s) touches(s, [&](int16_t n) { ++count[n]; });
  nodeSections.first[1] = 0;
  // Turns the counts into offsets: counts 2, 3, 1 for nodes 1 to 3 give first = 0, 2, 5, 6. From
  // here count[n] is the next free position of node n.
  for (int n = 1; n <= model.nodeCount; ++n) {
    nodeSections.first[n + 1] = static_cast<int16_t>(nodeSections.first[n] + count[n]);
    count[n] = nodeSections.first[n];
  }
  for (int16_t s = 2; s <= model.lastSection; ++s) {
    touches(s, [&](int16_t n) { nodeSections.sections[count[n]++] = s; });
  }
}

float enlargeWeight(const NetworkModel& model, const PassInputs& inputs,
                    const SectionInts& chosenPipe, int16_t s) {
  return netcalc::enlargeWeight(ModelDesignView(model, inputs, chosenPipe), s);
}

WalkResult upstreamWalk(const NetworkModel& model, const PassInputs& inputs,
                        const SectionInts& chosenPipe, int16_t m, float pm) {
  return netcalc::upstreamWalk(ModelDesignView(model, inputs, chosenPipe), m, pm);
}

// The view refers to the same chosenPipe that the last lambda lowers, so a size read after a step
// back is the reduced one.
bool reduceSections(const NetworkModel& model, const PassInputs& inputs,
                    const SectionReals& flowMark, SectionInts& chosenPipe) {
  return netcalc::reduceSections(
      ModelDesignView(model, inputs, chosenPipe), [&](int16_t s) { return flowMark[s]; },
      [](int16_t) { return false; }, [&](int16_t s) { --chosenPipe[s]; });
}

void refineDiameters(NetworkModel& model, SwapStore& store, Console& console,
                     RefinementStats* stats, FlowSolution* solution) {
  RefinementBlocks b{};
  loadBlocks(store, b);
  const int16_t sizeCount = model.pipeSizeCount;
  int passNumber = 0;
  console.write(msg::kBalancing);
  computeInnerDiameters(b.pipeOuterDiameter, b.pipeWall, sizeCount, b.innerDiameter);
  const float pressureTarget = designTarget(model.minPressure);
  bool enlarged = false;

  const BalanceInputs balance{b.innerDiameter, b.chosenPipe, b.sourceNode,     b.sourcePressure,
                              b.loopSections,  b.loopSize,   b.nodePressure[1]};
  findNodeSections(model, b.nodeSections);
  // Holds references, so the walk sees the pressures of each step without this being rebuilt.
  const PassInputs pass{b.givenPipe, b.diameterFlag, b.nodePressure, b.nodeSections};
  // The pass line is the phase's progress; the guard only finds passes that come back to
  // sizes, flows and marks they had before.
  SweepGuard guard(msg::kRefinementDiverges, kRefinementStepBound, nullptr);
  const std::size_t entries = static_cast<std::size_t>(model.lastSection) + 1;
  for (;;) {
    // The flag and the marks belong to the state because they decide the stepping back. The
    // enlargement counts stay out: they only grow, so a state with them could not recur.
    guard.afterSweep(
        {stateBytes(model.sectionFlow.data(), entries), stateBytes(b.chosenPipe.data(), entries),
         stateBytes(enlarged), stateBytes(b.flowMark.data(), entries)},
        0.0);
    if (solution != nullptr) {
      solution->balance(model, b.chosenPipe);
    } else {
      balanceFlows(model, balance, stats != nullptr ? &stats->balancing : nullptr);
    }
    // Stepping back changes the sizes, so the flows are balanced again before any pressure is
    // computed. Clearing the flag lets that next step go on to the pressures, giving at most one
    // round of stepping back per enlargement.
    if (enlarged && reduceSections(model, pass, b.flowMark, b.chosenPipe)) {
      enlarged = false;
      continue;
    }
    const LowestPressure lowest = solution != nullptr
                                      ? solution->nodePressures(model, b.nodePressure)
                                      : computeNodePressures(model, balance, b.nodePressure);
    // Reaching the target exactly is enough, and a zero minimum sets no target, so the loop then
    // ends without enlarging.
    if (lowest.pressure >= pressureTarget || model.minPressure == 0.0f) break;
    ++passNumber;
    if (stats != nullptr) stats->passes = passNumber;
    console.write(formatText(msg::kRefinementPass, passNumber));
    markFlows(model, b.flowMark);
    const WalkResult walk = upstreamWalk(model, pass, b.chosenPipe, lowest.node, lowest.pressure);
    // Without a positive gradient there is no section to enlarge, so walk.section is not used.
    if (walk.gradient <= 0.0f) {
      if (stats != nullptr) stats->belowTarget = true;
      break;
    }
    const int16_t section = walk.section;
    // With 12 sizes, the 121st enlargement of one section ends the run.
    if (++b.enlargements[section] > kEnlargementsPerSize * sizeCount) {
      fatalText(kStatusDataFault, msg::kRefinementDiverges);
    }
    ++b.chosenPipe[section];
    enlarged = true;
  }
  // Both exits from the loop come after the pressures were computed and before any size changed,
  // so the saved sizes and pressures match.
  store.save<kGivenPipeBlock>(b.givenPipe);
  store.save<kChosenPipeBlock>(b.chosenPipe);
  store.save<kNodePressureBlock>(b.nodePressure);
  console.write(msg::kRefinementDone);
}

}  // namespace netcalc
