// The calculation phases as the run driver calls them, one data file at a time, in a fixed
// order. The seam lets the driver's dialogue, names and order be tested with a recording
// stand-in; real_phases.h runs the real ones.
#ifndef CALC_DRIVER_PHASES_H_
#define CALC_DRIVER_PHASES_H_

#include <cstdint>
#include <string>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/input/reader.h"
#include "calc/model/network_model.h"
#include "calc/model/steady_state_check.h"
#include "calc/model/swap_store.h"
#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/report/report.h"
#include "calc/results/results.h"
#include "calc/solve/refinement.h"

namespace netcalc {

// What the options ask of the calculation beyond the exact method.
struct CalculationOptions {
  bool verify = false;   // the result beside the precise steady state of its sizes
  bool precise = false;  // the precise solve in place of every loop balancing
  bool large = false;    // networks beyond the model's capacities, on the precise solver
};

// Every phase either completes or ends the run by throwing FatalError.
class CalculationPhases {
 public:
  virtual ~CalculationPhases() = default;
  // The one reader of every engine: the data file read into the network structure within
  // the limits (kModelLimits, or kLargeLimits for --large).
  virtual NetworkFile readNetwork(Console& console, FileSystem& files,
                                  const std::string& dataFileName, const ReaderLimits& limits) = 0;
  // The exact engine's network model and its blocks 5 to 14, projected from the structure.
  virtual void projectNetwork(const NetworkFile& file, NetworkModel& model, SwapStore& store) = 0;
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

  // The precise solver's phases. Each has a plain default, so that a stand-in need not
  // know them.
  // Right after reading: the records the precise solver builds its network from.
  virtual NetworkRecords takeRecords(NetworkModel&, SwapStore&) { return {}; }
  // Refinement with the precise solve in place of every balancing; counts into stats and
  // figures.
  virtual void refineDiametersPrecisely(NetworkModel& model, SwapStore& store, Console& console,
                                        const NetworkRecords&, RefinementStats& stats,
                                        RunFigures&) {
    refineDiameters(model, store, console, stats);
  }
  // After refinement: the result beside the precise steady state of its sizes, shown on
  // the console.
  virtual SteadyStateCheck verifySteadyState(NetworkModel&, SwapStore&, Console&,
                                             const NetworkRecords&) {
    return {};
  }
  // A data file beyond the model's capacities (--large), read within kLargeLimits:
  // calculated on the precise solver alone (progress lines on the console) and its results
  // gathered; counts into stats (the passes, whether the design ended below its target) and
  // figures (the precise solver's). The swap file is made, as in every run (the print spool
  // lives at its path).
  virtual NetworkResults calculateLargeNetwork(const NetworkFile&, SwapStore&, Console&,
                                               RefinementStats&, RunFigures&) {
    return {};
  }
};

}  // namespace netcalc

#endif  // CALC_DRIVER_PHASES_H_
