#include "calc/driver/real_phases.h"

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/host/dos_text.h"
#include "calc/input/large_reader.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/network/model_network.h"
#include "calc/precise/large_calculation.h"
#include "calc/precise/model_steady_state.h"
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

void RealPhases::refineDiameters(NetworkModel& model, SwapStore& store, Console& console) {
  netcalc::refineDiameters(model, store, console);
}

void RealPhases::writeReport(NetworkModel& model, SwapStore& store, ReportTarget& target,
                             const std::string& dataFileName) {
  netcalc::writeReport(model, store, target, dataFileName);
}

NetworkRecords RealPhases::takeRecords(NetworkModel& model, SwapStore& store) {
  return recordsAfterReading(model, store);
}

void RealPhases::refineDiametersPrecisely(NetworkModel& model, SwapStore& store, Console& console,
                                          const NetworkRecords& records) {
  PreciseFlowSolution solution(records, model, store);
  netcalc::refineDiameters(model, store, console, nullptr, &solution);
}

void RealPhases::verifySteadyState(NetworkModel& model, SwapStore& store, Console& console,
                                   const NetworkRecords& records) {
  console.write(steadyStateText(netcalc::verifySteadyState(records, model, store)));
}

void RealPhases::calculateLargeNetwork(SwapStore& store, Console& console, ReportTarget& target,
                                       const std::string& dataFileName,
                                       const std::string& announce) {
  const std::optional<std::string> bytes = target.files->readFile(dataFileName);
  if (!bytes) {
    fatalText(kStatusDataFault, formatText(msg::kCannotOpenFile, dataFileName.c_str()));
  }
  console.write(formatText(msg::kReading, dataFileName.c_str()));
  const LargeNetworkFile file = readLargeNetworkText(decodeDosText(*bytes));
  const LargeResult result = calculateLarge(file, console);
  console.write(announce);
  if (target.reportFile == nullptr) {
    // The print spool lives at the swap file's path: one transfer makes its place.
    const SectionReals nothing{};
    store.save<kNodePressureBlock>(nothing);
    store.close();
  }
  const bool district = file.districtCountRead != 1 && (file.calcVariant == kReducedLengths ||
                                                        file.calcVariant == kBuildingDensity);
  const LargeReportInput input{
      file.headerLines,      result.network, result.state.flow,      result.state.pressure,
      file.diameterFlag,     file.givenPipe, file.pipeOuterDiameter, file.pipeWall,
      file.minPressure != 0, district};
  writeLargeReport(input, store, target, dataFileName);
}

}  // namespace netcalc
