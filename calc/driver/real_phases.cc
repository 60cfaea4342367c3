#include "calc/driver/real_phases.h"

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/input/reader.h"
#include "calc/network/model_network.h"
#include "calc/network/model_projection.h"
#include "calc/precise/large_calculation.h"
#include "calc/precise/model_design.h"
#include "calc/precise/model_steady_state.h"
#include "calc/results/large_results.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"

namespace netcalc {

NetworkFile RealPhases::readNetwork(Console& console, FileSystem& files,
                                    const std::string& dataFileName, const ReaderLimits& limits) {
  return loadNetworkFile(console, files, dataFileName, limits);
}

void RealPhases::projectNetwork(const NetworkFile& file, NetworkModel& model, SwapStore& store) {
  projectToModel(file, model, store);
}

void RealPhases::analyseGraph(NetworkModel& model, SwapStore& store) {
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
  if (model.minPressure != 0) {
    const ModelDesignFigures design = designModel(records, model, store, console);
    stats.passes = design.passes;
    stats.belowTarget = !design.meetsTarget;
    figures.preciseSolves = design.solves;
    figures.newtonSteps = design.newtonSteps;
    figures.preciseImbalance = design.last.imbalance;
    figures.preciseResidual = design.last.residual;
    return;
  }
  PreciseFlowSolution solution(records, model, store);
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
  const LargeResult result = calculateLarge(file, console);
  const SectionReals nothing{};
  store.save<kNodePressureBlock>(nothing);
  stats.passes = result.passes;
  stats.belowTarget = !result.meetsTarget;
  figures.preciseSolves = result.solves;
  figures.newtonSteps = result.newtonSteps;
  figures.preciseImbalance = result.state.stats.imbalance;
  figures.preciseResidual = result.state.stats.residual;
  return gatherLargeResults(file, result.network, result.state.flow, result.state.pressure);
}

}  // namespace netcalc
