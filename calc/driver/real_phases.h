// The real calculation phases behind the driver's seam.
#ifndef CALC_DRIVER_REAL_PHASES_H_
#define CALC_DRIVER_REAL_PHASES_H_

#include "calc/driver/phases.h"

namespace netcalc {

// Carries out the steps of a network's calculation, from reading the data file to writing the
// report. Most steps share no state through this object: they work on the NetworkModel and
// SwapStore the caller passes in, so the caller must keep the order and hand the same pair along.
// The exception is largeBase_, which links a large calculation to a later studyBase, so both calls
// need the same object.
class RealPhases : public CalculationPhases {
 public:
  NetworkFile readNetwork(Console& console, FileSystem& files, const std::string& dataFileName,
                          const ReaderLimits& limits) override;
  void projectNetwork(const NetworkFile& file, NetworkModel& model, SwapStore& store) override;
  void analyseGraph(NetworkModel& model, SwapStore& store) override;
  int16_t formLoops(NetworkModel& model, SwapStore& store) override;
  void distributeInitialFlows(NetworkModel& model, SwapStore& store) override;
  void chooseInitialPipes(NetworkModel& model, SwapStore& store) override;
  void refineDiameters(NetworkModel& model, SwapStore& store, Console& console,
                       RefinementStats& stats) override;
  NetworkResults gatherResults(const NetworkModel& model, SwapStore& store) override;
  // Failures of the printer or the export copy come back in target's flags, which the driver turns
  // into its exit status. Files registered in target.pending get their final names only when the
  // driver commits them afterwards.
  void writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                   const std::string& dataFileName) override;
  NetworkRecords takeRecords(NetworkModel& model, SwapStore& store) override;
  void refineDiametersPrecisely(NetworkModel& model, SwapStore& store, Console& console,
                                const NetworkRecords& records, RefinementStats& stats,
                                RunFigures& figures) override;
  SteadyStateCheck verifySteadyState(NetworkModel& model, SwapStore& store, Console& console,
                                     const NetworkRecords& records) override;
  // Takes the file instead of a NetworkModel, so the caller's model isn't available to carry the
  // network on to studyBase.
  NetworkResults calculateLargeNetwork(const NetworkFile& file, SwapStore& store, Console& console,
                                       RefinementStats& stats, RunFigures& figures) override;
  ReliableOutcome designReliably(NetworkModel& model, SwapStore& store,
                                 const NetworkRecords& records, const OutageChoice& choice,
                                 int threads) override;
  StudyBase studyBase(NetworkModel& model, SwapStore& store, const NetworkRecords& records,
                      bool large) override;

 private:
  // The last --large calculation's network and steady state, until studyBase takes them.
  StudyBase largeBase_;
};

}  // namespace netcalc

#endif  // CALC_DRIVER_REAL_PHASES_H_
