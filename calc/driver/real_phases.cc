/*
 * Runs the calculation phases by handing each to the function that does the work, and translates
 * between the model's numbering and the precise solver's network where the two meet. The model and
 * the swap store carry the sizes, flows and pressures from phase to phase, so the phases rely on
 * their predecessors having run. The records taken after reading let the later precise phases
 * build their network again. One result is kept in the object itself: calculateLargeNetwork leaves
 * its network and state in largeBase_ for studyBase to hand out.
 */
#include "calc/driver/real_phases.h"

#include <utility>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/input/reader.h"
#include "calc/network/model_network.h"
#include "calc/network/model_projection.h"
#include "calc/precise/large_calculation.h"
#include "calc/precise/model_design.h"
#include "calc/precise/model_steady_state.h"
#include "calc/precise/reliable.h"
#include "calc/results/large_results.h"
#include "calc/solve/design_rules.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"

namespace netcalc {
namespace {

// The precise engine's design, phase by phase, as parts of the run's phase that holds it.
std::vector<PhaseTime> designPhases(const DesignSeconds& s) {
  return {{"design_initial_flows", s.initialFlows},
          {"design_initial_sizes", s.initialSizes},
          {"design_enlargement", s.enlargement},
          {"design_trim", s.trim},
          {"design_final_solve", s.finalSolve}};
}

}  // namespace

NetworkFile RealPhases::readNetwork(Console& console, FileSystem& files,
                                    const std::string& dataFileName, const ReaderLimits& limits) {
  return loadNetworkFile(console, files, dataFileName, limits);
}

void RealPhases::projectNetwork(const NetworkFile& file, NetworkModel& model, SwapStore& store) {
  projectToModel(file, model, store);
}

void RealPhases::analyseGraph(NetworkModel& model, SwapStore& store) {
  // The qualification is needed: inside the class the plain name finds this method, which would
  // call itself without end. The same holds for the other forwarding methods named like their
  // function.
  netcalc::analyseGraph(model, store);
}

int16_t RealPhases::formLoops(NetworkModel& model, SwapStore& store) {
  return netcalc::formLoops(model, store);
}

void RealPhases::distributeInitialFlows(NetworkModel& model, SwapStore& store) {
  netcalc::distributeInitialFlows(model, store);
}

void RealPhases::chooseInitialPipes(NetworkModel& model, SwapStore& store) {
  netcalc::chooseInitialPipes(model, store);
}

void RealPhases::refineDiameters(NetworkModel& model, SwapStore& store, Console& console,
                                 RefinementStats& stats) {
  netcalc::refineDiameters(model, store, console, &stats);
}

NetworkResults RealPhases::gatherResults(const NetworkModel& model, SwapStore& store) {
  return netcalc::gatherResults(model, store);
}

void RealPhases::writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                             const std::string& dataFileName) {
  netcalc::writeReport(results, store, target, dataFileName);
}

NetworkRecords RealPhases::takeRecords(NetworkModel& model, SwapStore& store) {
  return recordsAfterReading(model, store);
}

// A design is the precise engine's on the network of the records (the same as --large
// gives the same data file); a check solves the steady state of the given sizes from the
// exact method's flows.
void RealPhases::refineDiametersPrecisely(NetworkModel& model, SwapStore& store, Console& console,
                                          const NetworkRecords& records, RefinementStats& stats,
                                          RunFigures& figures) {
  // A minimum pressure other than 0 means a design; 0 means a check of given sizes, which
  // continues below.
  if (model.minPressure != 0) {
    const ModelDesignFigures design = designModel(records, model, store, console);
    stats.passes = design.passes;
    stats.belowTarget = !design.meetsTarget;
    figures.preciseSolves = design.solves;
    figures.newtonSteps = design.newtonSteps;
    figures.preciseImbalance = design.last.imbalance;
    figures.preciseResidual = design.last.residual;
    figures.phaseTimes = designPhases(design.seconds);
    return;
  }
  PreciseFlowSolution solution(records, model, store);
  // The same refinement as the exact method's, with the solution passed in to do the balancing.
  // Its counters are read only afterwards, when the solves have been made.
  netcalc::refineDiameters(model, store, console, &stats, &solution);
  figures.preciseSolves = solution.solves();
  figures.newtonSteps = solution.iterations();
  figures.preciseImbalance = solution.lastStats().imbalance;
  figures.preciseResidual = solution.lastStats().residual;
}

SteadyStateCheck RealPhases::verifySteadyState(NetworkModel& model, SwapStore& store,
                                               Console& console, const NetworkRecords& records) {
  SteadyStateCheck check = netcalc::verifySteadyState(records, model, store);
  console.write(steadyStateText(check));
  return check;
}

NetworkResults RealPhases::calculateLargeNetwork(const NetworkFile& file, SwapStore& store,
                                                 Console& console, RefinementStats& stats,
                                                 RunFigures& figures) {
  LargeResult result = calculateLarge(file, console);
  const SectionReals nothing{};
  // Saved so that the swap file exists in this run too. The zeros are not the results' pressures,
  // which come from result.state.
  store.save<kNodePressureBlock>(nothing);
  stats.passes = result.passes;
  stats.belowTarget = !result.meetsTarget;
  figures.preciseSolves = result.solves;
  figures.newtonSteps = result.newtonSteps;
  figures.preciseImbalance = result.state.stats.imbalance;
  figures.preciseResidual = result.state.stats.residual;
  // Only a design has these parts; for a check the phase times are left as they were.
  if (file.minPressure != 0) figures.phaseTimes = designPhases(result.seconds);
  // Must come before the moves below, which empty the network and the state that it reads.
  NetworkResults results =
      gatherLargeResults(file, result.network, result.state.flow, result.state.pressure);
  largeBase_.network = std::move(result.network);
  largeBase_.state = std::move(result.state);
  // Rounded to single precision before being stored as a double, as in the other two places that
  // compute it, so that all hold to the same number. It is 0 for a check.
  largeBase_.heldTarget = static_cast<float>(kTargetShare * file.minPressure);
  return results;
}

ReliableOutcome RealPhases::designReliably(NetworkModel& model, SwapStore& store,
                                           const NetworkRecords& records,
                                           const OutageChoice& choice, int threads) {
  LinkedNetwork linked = linkNetwork(records, model, store);
  // A reference, so the sizes the design changes in net are the ones read back through linked
  // further down.
  PipeNetwork& net = linked.network;
  SectionInts chosenPipe, flag, given;
  PipeReals outer, wall;
  store.load<kChosenPipeBlock>(chosenPipe);
  store.load<kDiameterFlagBlock>(flag);
  store.load<kGivenPipeBlock>(given);
  store.load<kPipeOuterDiameterBlock>(outer);
  store.load<kPipeWallBlock>(wall);
  // Puts the refinement's sizes into the network; the steady state solved below, from which the
  // outages are chosen, depends on them.
  takeModelSizes(linked.link, model, chosenPipe, net);
  GrowthRules rules;
  rules.largestSize = model.pipeSizeCount;
  // Sections start with weight 1 and no existing size; the loop below changes only those with a
  // fixed or existing pipe.
  rules.weight.assign(static_cast<std::size_t>(net.sectionCount()), 1.0f);
  rules.existingSize.assign(rules.weight.size(), 0);
  for (int16_t j = 2; j <= model.lastSection; ++j) {
    // j is the model's section number, starting at 2 here, and s the index in the network. The
    // rules are indexed by s, the swap blocks by j.
    const int32_t s = linked.link.section[j];
    const int16_t base = baseCode(flag[j]);
    if (base == kNewFixed || base == kExistingFixed) rules.weight[s] = 0.0f;
    if (base == kExisting) {
      rules.existingSize[s] = given[j];
      // Only while the section still has its given pipe; one the refinement has already replaced
      // keeps weight 1, though its existing size is recorded all the same.
      if (chosenPipe[j] == given[j]) rules.weight[s] = kExistingWeight;
    }
  }
  for (int16_t p = 0; p <= model.pipeSizeCount; ++p) {
    // The steel's cross-section without the constant factor pi, enough to compare sizes: an outer
    // diameter of 100 with a wall of 4 gives 4 x 96 = 384. Entry 0 is filled too, so that the
    // position equals the pipe's code.
    rules.steelPerMetre.push_back(static_cast<double>(wall[p]) * (outer[p] - wall[p]));
  }
  const double heldTarget = static_cast<float>(kTargetShare * model.minPressure);
  const std::vector<int32_t> sections = chooseOutages(net, solveSteadyState(net), choice);
  const ReliableDesign design = netcalc::designReliably(net, rules, sections, heldTarget, threads);

  ReliableOutcome outcome;
  outcome.ran = true;
  outcome.holds = design.holds;
  outcome.enlargements = design.enlargements;
  // The network counts sections from 0, file positions from 1.
  for (int32_t s : design.failing) outcome.failing.push_back(s + 1);
  // Without an enlargement the store already holds the right sizes, flows and pressures. Outages
  // may still be failing, and the outcome says so.
  if (design.enlargements == 0) return outcome;
  // The new sizes, their flows and pressures where the refinement leaves its own.
  for (int16_t j = 2; j <= model.lastSection; ++j)
    chosenPipe[j] = net.sectionPipe[linked.link.section[j]];
  // Saved before the solution is built over the same store, then balanced for the new sizes; the
  // pressures follow from those flows, so the order matters.
  store.save<kChosenPipeBlock>(chosenPipe);
  PreciseFlowSolution solution(records, model, store);
  solution.balance(model, chosenPipe);
  SectionReals nodePressure;
  // Loaded first so that entries the solution does not set keep their stored values.
  store.load<kNodePressureBlock>(nodePressure);
  solution.nodePressures(model, nodePressure);
  store.save<kNodePressureBlock>(nodePressure);
  return outcome;
}

StudyBase RealPhases::studyBase(NetworkModel& model, SwapStore& store,
                                const NetworkRecords& records, bool large) {
  // Leaves an empty base behind, so a second call without a new calculation finds nothing to
  // study. The model and the records play no part here.
  if (large) return std::exchange(largeBase_, StudyBase{});
  StudyBase base;
  LinkedNetwork linked = linkNetwork(records, model, store);
  SectionInts chosenPipe;
  store.load<kChosenPipeBlock>(chosenPipe);
  takeModelSizes(linked.link, model, chosenPipe, linked.network);
  base.network = std::move(linked.network);
  // The model's flows are the solver's starting point, and solve then replaces them in place.
  // linked.network has been moved from by now, hence base.network.
  base.state.flow = modelFlows(linked.link, model, base.network);
  SteadyStateSolver solver(base.network, SparseFactor::Form::kSimplicial);
  solver.solve(base.state);
  base.heldTarget = static_cast<float>(kTargetShare * model.minPressure);
  return base;
}

}  // namespace netcalc
