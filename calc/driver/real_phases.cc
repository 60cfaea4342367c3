#include "calc/driver/real_phases.h"

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/input/reader.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"

namespace netcalc {

void RealPhases::readNetwork(NetworkModel& model, SwapStore& store, Console& console,
                             FileSystem& files, const std::string& dataFileName) {
  netcalc::readNetwork(model, store, console, files, dataFileName);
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

}  // namespace netcalc
