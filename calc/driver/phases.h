// The calculation phases as the run driver calls them, one data file at a time, in a fixed
// order. The seam lets the driver's dialogue, names and order be tested with a recording
// stand-in; real_phases.h runs the real ones.
#ifndef CALC_DRIVER_PHASES_H_
#define CALC_DRIVER_PHASES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/input/reader.h"
#include "calc/model/network_model.h"
#include "calc/model/steady_state_check.h"
#include "calc/model/swap_store.h"
#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/outages.h"
#include "calc/precise/steady_state.h"
#include "calc/report/report.h"
#include "calc/results/results.h"
#include "calc/solve/refinement.h"

namespace netcalc {

// The studies after the calculation: the emergency regimes and the reserve of every node.
struct StudyOptions {
  bool outages = false;  // --outages[=SET]
  OutageChoice choice;
  std::string set = "loops";  // SET as given
  bool reserve = false;       // --reserve
  bool reliable = false;      // --reliable: the design holds every outage of the set
  int threads = 0;            // -j N; 0: one per core
  bool any() const { return outages || reserve; }
  bool operator==(const StudyOptions&) const = default;
};

// What the options ask of the calculation beyond the exact method.
struct CalculationOptions {
  bool verify = false;   // the result beside the precise steady state of its sizes
  bool precise = false;  // the precise solve in place of every loop balancing
  bool large = false;    // networks beyond the model's capacities, on the precise solver
  StudyOptions studies{};
  bool wantsRecords() const { return verify || precise || studies.any() || studies.reliable; }
};

// What --reliable made of the precise design.
struct ReliableOutcome {
  bool ran = false;
  bool holds = true;  // every outage of the set holds
  int enlargements = 0;
  std::vector<int32_t> failing;  // file positions of the sections whose outages still fail
};

// What the studies start from: the network with the final sizes, its true steady state and
// the target as held (0.98 x the minimum; 0 for a check).
struct StudyBase {
  PipeNetwork network;
  SteadyState state;
  double heldTarget = 0;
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
  // figures, and for a design gives in figures.phaseTimes the parts of its time (the
  // engine's, designNetwork's phases), which the engine hands on after "refine".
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
  // figures (the precise solver's; for a design also the parts of its time in
  // figures.phaseTimes, which the engine hands on after "calculate"). The swap file is made, as in
  // every run (the print spool lives at its path).
  virtual NetworkResults calculateLargeNetwork(const NetworkFile&, SwapStore&, Console&,
                                               RefinementStats&, RunFigures&) {
    return {};
  }
  // --reliable, after refineDiametersPrecisely: further enlargements until every outage of
  // the choice holds (calc/precise/reliable.h), the sizes, flows and pressures stored as the
  // refinement leaves them. The list of @FILE is read by the caller.
  virtual ReliableOutcome designReliably(NetworkModel&, SwapStore&, const NetworkRecords&,
                                         const OutageChoice&, int /*threads*/) {
    return {};
  }
  // After the results are gathered, for the studies: the network of the final sizes and its
  // steady state (large: that of the last calculateLargeNetwork, handed over once; else that
  // of the model, solved from its flows). An empty network: nothing to study.
  virtual StudyBase studyBase(NetworkModel&, SwapStore&, const NetworkRecords&, bool /*large*/) {
    return {};
  }
};

}  // namespace netcalc

#endif  // CALC_DRIVER_PHASES_H_
