// Diameter refinement: balances the flows and, pass by pass, enlarges one section at a time
// along a walk from the lowest node towards rising pressure until the lowest node pressure
// reaches 0.98 of the minimum, stepping back sections whose flow has fallen away.
#ifndef CALC_SOLVE_REFINEMENT_H_
#define CALC_SOLVE_REFINEMENT_H_

#include <array>
#include <cstdint>

#include "calc/host/console.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/solve/balancing.h"

namespace netcalc {

// REQUIRES: loop formation (and initial sizing, when wanted) has run.
// Loads blocks 5, 6, 7, 8, 10, 11, 18, 19, 20, 21; shows "Увязка потоков ...\n\r", a pass
// line "\rУточнение диаметров %d ..." per pass and "\n\r" at the end; saves blocks 5, 18
// and 21 (the node pressures of the final sizes and flows). Balancing that cannot settle
// ends the run (balancing.h); a section enlarged more than kEnlargementsPerSize x
// pipeSizeCount times (it keeps being stepped back and enlarged again, so the passes
// cycle), a step that comes back exactly to the sizes, flows and flow marks of an earlier
// one, or kRefinementStepBound steps end it with "Уточнение диаметров не сходится\n"
// (status 1). A step is one balancing with what follows it.
// stats, when given, counts the passes, the balancings and their sweeps (for the benchmark
// figures).
struct RefinementStats {
  int passes = 0;
  BalanceStats balancing;
  // The passes ended with the lowest pressure still below the target (nothing left that
  // could raise it).
  bool belowTarget = false;
};

struct PassInputs;

// What stands in for the loop balancing and the node pressures down the tree: the precise
// steady-state solve (calc/precise/) replaces both when it is asked for.
class FlowSolution {
 public:
  virtual ~FlowSolution() = default;
  // Sets sectionFlow for the sizes chosenPipe.
  virtual void balance(NetworkModel& model, const SectionInts& chosenPipe) = 0;
  // Writes nodePressure[2..nodeCount] for the flows just balanced; returns the lowest
  // pressure and its node as computeNodePressures does (node 1 unless one is strictly
  // lower, the first of equal ones).
  virtual LowestPressure nodePressures(const NetworkModel& model, SectionReals& nodePressure) = 0;

  // When the upstream walk from the lowest node finds nothing to enlarge while its pressure
  // is below the target: the section to enlarge by one size instead, or 0 when none can
  // raise that pressure. A section enlarged on this choice is never stepped back by the
  // reduction step afterwards. The loop balancing has no such choice: its passes end there.
  struct Enlargement {
    const PassInputs& pass;
    const SectionInts& chosenPipe;
    const PipeReals& outerDiameter;  // mm, by size number
    const PipeReals& wall;           // mm, by size number
    int16_t lowestNode;
  };
  virtual int16_t nextEnlargement(const NetworkModel& /*model*/, const Enlargement& /*at*/) {
    return 0;
  }
};

// solution, when given, balances and gives the pressures in place of balanceFlows and
// computeNodePressures, and where the walk ends below the target it may name another
// section to enlarge (nextEnlargement); everything else is as without it.
void refineDiameters(NetworkModel& model, SwapStore& store, Console& console,
                     RefinementStats* stats = nullptr, FlowSolution* solution = nullptr);

// Passes can cycle: enlarging one section draws the flow off another, which is stepped
// back; enlarging that one again later draws the flow back, and the first is stepped back.
// Every cycle re-enlarges some section, while a section that settles is enlarged at most
// once per size above its lower bound plus once per step back; 10 x the assortment's size
// count is beyond any network that settles.
constexpr int kEnlargementsPerSize = 10;
// Far beyond the enlargements that rule allows on the largest network and the steps back
// between them.
constexpr long kRefinementStepBound = 10000000;

// The sections at every node, each node's in increasing section order: the order in which
// the upstream walk looks at them. sections[first[n]] .. sections[first[n + 1] - 1] are
// those of node n.
struct NodeSections {
  std::array<int16_t, kSectionCapacity + 1> first;
  std::array<int16_t, 2 * kSectionCapacity> sections;
};

// REQUIRES: graph analysis has run (every end node in 1..nodeCount).
void findNodeSections(const NetworkModel& model, NodeSections& nodeSections);

// The steps of one pass, over the blocks that refineDiameters holds.
struct PassInputs {
  const SectionInts& givenPipe;
  const SectionInts& diameterFlag;
  const SectionReals& nodePressure;  // from computeNodePressures
  const NodeSections& nodeSections;
};

// Weight of enlarging section s by one size: 0 for a fixed section (base code 1 or 3) or
// one at the largest size, 0.43 for an existing section (base code 2) still at its
// existing size, else 1.
float enlargeWeight(const NetworkModel& model, const PassInputs& inputs,
                    const SectionInts& chosenPipe, int16_t s);

struct WalkResult {
  float gradient;   // best weighted gradient G along the walk; 0 when none is positive
  int16_t section;  // its section b; 0 when G is 0
};

// The upstream walk from the lowest node m (pressure pm): at each node the sections towards
// a pressure not lower, filtered by flow (a section is looked at only when its |flow| is
// at least that of every section looked at before it at the node), and a step along the
// one of largest (pressure rise) x weight / length while that is positive.
WalkResult upstreamWalk(const NetworkModel& model, const PassInputs& inputs,
                        const SectionInts& chosenPipe, int16_t m, float pm);

// The reduction step after the balancing that follows an enlargement: every section whose
// |flow| has fallen to flowMark (0.8 of its |flow| at the start of the pass) or below is
// stepped down one size, unless it is fixed, at its given size, or at its lower bound (its
// existing size for base code 2, else size 1). Returns whether any section was reduced.
bool reduceSections(const NetworkModel& model, const PassInputs& inputs,
                    const SectionReals& flowMark, SectionInts& chosenPipe);

}  // namespace netcalc

#endif  // CALC_SOLVE_REFINEMENT_H_
