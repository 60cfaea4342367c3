// The calculation phases as the run driver calls them, one data file at a time, in a fixed
// order. The seam lets the driver's dialogue, names and order be tested with a recording
// stand-in; real_phases.h runs the real ones.
#ifndef CALC_DRIVER_PHASES_H_
#define CALC_DRIVER_PHASES_H_

#include <cstdint>
#include <string>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/report/report.h"
#include "calc/results/results.h"
#include "calc/solve/refinement.h"

namespace netcalc {

// Every phase either completes or ends the run by throwing FatalError.
class CalculationPhases {
 public:
  virtual ~CalculationPhases() = default;
  virtual void readNetwork(NetworkModel& model, SwapStore& store, Console& console,
                           FileSystem& files, const std::string& dataFileName) = 0;
  virtual void analyseGraph(NetworkModel& model, SwapStore& store) = 0;
  // 1 when the initial flows and diameters are wanted, else 0.
  virtual int16_t formLoops(NetworkModel& model, SwapStore& store) = 0;
  virtual void distributeInitialFlows(NetworkModel& model, SwapStore& store) = 0;
  virtual void chooseInitialPipes(NetworkModel& model, SwapStore& store) = 0;
  // Balancing and refinement; shows its own progress lines and counts into stats.
  virtual void refineDiameters(NetworkModel& model, SwapStore& store, Console& console,
                               RefinementStats& stats) = 0;
  // The results step, after the calculation: everything the report and the other writers
  // read.
  virtual NetworkResults gatherResults(const NetworkModel& model, SwapStore& store) = 0;
  virtual void writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                           const std::string& dataFileName) = 0;
};

}  // namespace netcalc

#endif  // CALC_DRIVER_PHASES_H_
