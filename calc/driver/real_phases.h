// The real calculation phases behind the driver's seam.
#ifndef CALC_DRIVER_REAL_PHASES_H_
#define CALC_DRIVER_REAL_PHASES_H_

#include "calc/driver/phases.h"

namespace netcalc {

class RealPhases : public CalculationPhases {
 public:
  void readNetwork(NetworkModel& model, SwapStore& store, Console& console, FileSystem& files,
                   const std::string& dataFileName) override;
  void analyseGraph(NetworkModel& model, SwapStore& store) override;
  int16_t formLoops(NetworkModel& model, SwapStore& store) override;
  void distributeInitialFlows(NetworkModel& model, SwapStore& store) override;
  void chooseInitialPipes(NetworkModel& model, SwapStore& store) override;
  void refineDiameters(NetworkModel& model, SwapStore& store, Console& console) override;
  void writeReport(NetworkModel& model, SwapStore& store, ReportTarget& target,
                   const std::string& dataFileName) override;
  NetworkRecords takeRecords(NetworkModel& model, SwapStore& store) override;
  void refineDiametersPrecisely(NetworkModel& model, SwapStore& store, Console& console,
                                const NetworkRecords& records) override;
  void verifySteadyState(NetworkModel& model, SwapStore& store, Console& console,
                         const NetworkRecords& records) override;
  void calculateLargeNetwork(SwapStore& store, Console& console, ReportTarget& target,
                             const std::string& dataFileName, const std::string& announce) override;
};

}  // namespace netcalc

#endif  // CALC_DRIVER_REAL_PHASES_H_
