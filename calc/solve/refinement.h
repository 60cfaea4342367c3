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
#include "calc/solve/design_rules.h"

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
};

// solution, when given, balances and gives the pressures in place of balanceFlows and
// computeNodePressures; everything else is as without it. (The precise engine designs on
// its own, calc/precise/large_calculation.h; a solution here serves the precise check of
// given sizes.)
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

// The design rules' view (design_rules.h) of the network model during a pass.
class ModelDesignView {
 public:
  using Section = int16_t;
  using Node = int16_t;
  ModelDesignView(const NetworkModel& model, const PassInputs& inputs,
                  const SectionInts& chosenPipe)
      : model_(model), inputs_(inputs), chosenPipe_(chosenPipe) {}

  Section firstSection() const { return 2; }
  Section endSection() const { return static_cast<Section>(model_.lastSection + 1); }
  int16_t base(Section s) const { return baseCode(inputs_.diameterFlag[s]); }
  int32_t chosen(Section s) const { return chosenPipe_[s]; }
  int32_t given(Section s) const { return inputs_.givenPipe[s]; }
  int32_t sizeCount() const { return model_.pipeSizeCount; }
  float flow(Section s) const { return model_.sectionFlow[s]; }
  float pressure(Node n) const { return inputs_.nodePressure[n]; }
  int16_t length(Section s) const { return model_.sectionLength[s]; }
  Node otherEnd(Section s, Node n) const {
    return model_.sectionEnd[s] == n ? model_.sectionStart[s] : model_.sectionEnd[s];
  }
  struct Sections {
    const int16_t* first;
    const int16_t* last;
    const int16_t* begin() const { return first; }
    const int16_t* end() const { return last; }
  };
  Sections sectionsAt(Node n) const {
    const NodeSections& at = inputs_.nodeSections;
    return {at.sections.data() + at.first[n], at.sections.data() + at.first[n + 1]};
  }

 private:
  const NetworkModel& model_;
  const PassInputs& inputs_;
  const SectionInts& chosenPipe_;
};

// The rules of design_rules.h over the model (enlargeWeight, upstreamWalk, reduceSections
// with flowMark by section and no held sections).
float enlargeWeight(const NetworkModel& model, const PassInputs& inputs,
                    const SectionInts& chosenPipe, int16_t s);

using WalkResult = WalkBest<int16_t>;
WalkResult upstreamWalk(const NetworkModel& model, const PassInputs& inputs,
                        const SectionInts& chosenPipe, int16_t m, float pm);

bool reduceSections(const NetworkModel& model, const PassInputs& inputs,
                    const SectionReals& flowMark, SectionInts& chosenPipe);

}  // namespace netcalc

#endif  // CALC_SOLVE_REFINEMENT_H_
