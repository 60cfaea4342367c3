/*
 * Solves the steady state of given pipe sizes and brings the result into the model's terms.
 * PreciseFlowSolution keeps one network, solver and state across calls: balance takes over the
 * current sizes, solves and stores flows, and nodePressures then reads the pressures of that
 * solve. verifySteadyState instead builds its own network, solves once from the model's flows and
 * gathers the differences, which steadyStateText turns into console lines. Pressures are compared
 * with the target in the held form, squared on some networks, and go through userPressure for
 * reporting.
 */
#include "calc/precise/model_steady_state.h"

#include <algorithm>
#include <cmath>

#include "calc/host/console.h"
#include "calc/model/messages.h"
#include "calc/precise/precise_law.h"
#include "calc/solve/design_rules.h"

namespace netcalc {
namespace {

// Flows below this share of the total count as no flow: they set no direction and the
// deviation of a flow is taken relative to at least this.
constexpr double kNoFlowShare = 1e-6;
// Most reversed sections named on the console.
constexpr std::size_t kReversedShown = 20;

}  // namespace

// Squared pressures can be negative, where a plain root would give NaN; the sign is carried over
// instead, so 9 gives 3 and -4 gives -2.
double userPressure(double held, bool squared) {
  if (!squared) return held;
  return held < 0 ? -std::sqrt(-held) : std::sqrt(held);
}

LinkedNetwork linkNetwork(const NetworkRecords& records, const NetworkModel& model,
                          SwapStore& store) {
  LinkedNetwork linked;
  NetworkFault fault;
  linked.network = buildPipeNetwork(records, fault);
  linked.link = linkToModel(linked.network, model, store);
  return linked;
}

// The solver is built on linked_.network, so linked_ must stay declared before solver_: members
// are initialised in order of declaration.
PreciseFlowSolution::PreciseFlowSolution(const NetworkRecords& records, const NetworkModel& model,
                                         SwapStore& store)
    : linked_(linkNetwork(records, model, store)), solver_(linked_.network) {}

// The sizes go into the network before the solve. Only the first call takes its starting flows
// from the model; later ones go on from the flows left in state_, which suits sizes that change
// little between calls.
void PreciseFlowSolution::balance(NetworkModel& model, const SectionInts& chosenPipe) {
  takeModelSizes(linked_.link, model, chosenPipe, linked_.network);
  if (solves_ == 0) state_.flow = modelFlows(linked_.link, model, linked_.network);
  solver_.solve(state_);
  ++solves_;
  iterations_ += state_.stats.iterations;
  storeModelFlows(linked_.link, state_.flow, model);
}

// Needs a balance call first, since it stores the pressures that the last solve left in state_.
// The search starts at node 1 and replaces it only on a strictly lower value, so of equal nodes
// the smallest number wins: pressures 5, 3, 3 give node 2.
LowestPressure PreciseFlowSolution::nodePressures(const NetworkModel& model,
                                                  SectionReals& nodePressure) {
  const float supply = nodePressure[1];
  storeModelPressures(linked_.link, model, state_.pressure, nodePressure);
  nodePressure[1] = supply;
  LowestPressure lowest{nodePressure[1], 1};
  for (int16_t n = 2; n <= model.nodeCount; ++n) {
    if (nodePressure[n] < lowest.pressure) lowest = {nodePressure[n], n};
  }
  return lowest;
}

SteadyStateCheck verifySteadyState(const NetworkRecords& records, const NetworkModel& model,
                                   SwapStore& store) {
  LinkedNetwork linked = linkNetwork(records, model, store);
  SectionInts chosenPipe;
  SectionReals nodePressure;
  store.load<kChosenPipeBlock>(chosenPipe);
  store.load<kNodePressureBlock>(nodePressure);
  PipeNetwork& net = linked.network;
  takeModelSizes(linked.link, model, chosenPipe, net);
  // Kept apart from state.flow, which starts as a copy and is overwritten by the solve; the
  // comparison below needs both.
  const std::vector<double> exactFlow = modelFlows(linked.link, model, net);
  const std::vector<double> exactPressure = modelPressures(linked.link, model, nodePressure, net);
  SteadyStateSolver solver(net);
  SteadyState state;
  state.flow = exactFlow;
  solver.solve(state);

  SteadyStateCheck check;
  const bool squared = net.squaredPressures;
  check.squaredPressures = squared;
  check.iterations = state.stats.iterations;
  check.residual = state.stats.imbalance;
  // Stays in the held form for the test against state.pressure; only the reported copy is
  // converted.
  const double heldTarget = designTarget(model.minPressure);
  check.target = userPressure(heldTarget, squared);
  // The lowest node in the model's order, as the calculation looks for it.
  int32_t lowest = linked.link.node[1];
  for (int n = 2; n <= model.nodeCount; ++n) {
    const int32_t k = linked.link.node[n];
    if (state.pressure[k] < state.pressure[lowest]) lowest = k;
  }
  check.lowestNode = net.nodeNumber[lowest];
  check.lowestPressure = userPressure(state.pressure[lowest], squared);
  // A minimum of 0 means that no pressure is demanded, so the target then counts as met whatever
  // the lowest node shows.
  check.meetsTarget = model.minPressure == 0 || state.pressure[lowest] >= heldTarget;

  // The floor of 1 keeps the divisions below finite on a network without flow.
  const double total = std::max(net.totalFlow, 1.0);
  const double noFlow = kNoFlowShare * total;
  const double smallFlow = kReversalShare * total;
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    const double exact = exactFlow[s], truth = state.flow[s];
    const double deviation = std::fabs(exact - truth);
    // The section is picked by absolute deviation, the first one on a tie. Its percentage is
    // relative to the true flow, but to no less than noFlow: with a total of 1000 that is 0.001,
    // so a true flow of 0 and a deviation of 0.0005 give 50 percent, not a division by zero.
    if (deviation > check.flowDeviation) {
      check.flowDeviation = deviation;
      check.flowDeviationShare = deviation / total;
      check.flowDeviationPercent = 100.0 * deviation / std::max(std::fabs(truth), noFlow);
      check.flowDeviationSection = s + 1;
    }
    // Opposite signs count only when both flows exceed noFlow: with a total of 1000, flows of 5
    // and -0.0005 are no reversal. A reversal is listed by section when both flows reach
    // smallFlow; otherwise it is merely counted.
    if (std::fabs(exact) > noFlow && std::fabs(truth) > noFlow && (exact > 0) != (truth > 0)) {
      if (std::fabs(exact) >= smallFlow && std::fabs(truth) >= smallFlow) {
        check.reversed.push_back(s + 1);
      } else {
        ++check.reversedLeftOut;
      }
    }
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    // Roots are taken before subtracting, so squared values 9 and 4 differ by 1, not 5.
    const double deviation = std::fabs(userPressure(exactPressure[n], squared) -
                                       userPressure(state.pressure[n], squared));
    if (deviation > check.pressureDeviation) {
      check.pressureDeviation = deviation;
      check.pressureDeviationNode = net.nodeNumber[n];
    }
  }
  return check;
}

std::string steadyStateText(const SteadyStateCheck& c) {
  // Low pressure in kgf/m2 to 0.01, medium/high pressure in kgf/cm2 to 0.0001.
  const bool squared = c.squaredPressures;
  std::string text = formatText(msg::kSteadyStateSolve, c.iterations, c.residual);
  text += formatText(squared ? msg::kSteadyStateLowestSquared : msg::kSteadyStateLowest,
                     c.lowestPressure, c.lowestNode, c.target);
  text += formatText(msg::kSteadyStateFlowDeviation, c.flowDeviation, 100.0 * c.flowDeviationShare,
                     c.flowDeviationSection);
  if (c.reversed.empty()) {
    text += msg::kSteadyStateNoReversal;
  } else {
    text += formatText(msg::kSteadyStateReversed, static_cast<int>(c.reversed.size()));
    // The line above gives the full count, while the names stop at kReversedShown: 23 reversed
    // sections print 23, then twenty numbers and the dots.
    for (std::size_t k = 0; k < c.reversed.size() && k < kReversedShown; ++k) {
      text += formatText(msg::kSteadyStateReversedSection, c.reversed[k]);
    }
    if (c.reversed.size() > kReversedShown) text += " ...";
    text += "\n\r";
  }
  // Independent of the branch above, so this line can also follow the one that reports no
  // reversal.
  if (c.reversedLeftOut > 0)
    text += formatText(msg::kSteadyStateReversedLeftOut, c.reversedLeftOut);
  text += formatText(
      squared ? msg::kSteadyStatePressureDeviationSquared : msg::kSteadyStatePressureDeviation,
      c.pressureDeviation, c.pressureDeviationNode);
  if (!c.meetsTarget) text += msg::kSteadyStateBelowTarget;
  return text;
}

}  // namespace netcalc
