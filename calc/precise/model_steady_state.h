// The precise steady state over the network model: the solve that stands in for the loop
// balancing in a precise calculation, and the check of an exact calculation's result
// against the true steady state of its final sizes.
#ifndef CALC_PRECISE_MODEL_STEADY_STATE_H_
#define CALC_PRECISE_MODEL_STEADY_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/model/steady_state_check.h"
#include "calc/model/swap_store.h"
#include "calc/network/model_network.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"
#include "calc/solve/refinement.h"

namespace netcalc {

// The network of `records` linked to the model; REQUIRES: graph analysis has run on the
// model the records were taken from (recordsAfterReading). Loads block 17.
struct LinkedNetwork {
  PipeNetwork network;
  ModelLink link;
};
LinkedNetwork linkNetwork(const NetworkRecords& records, const NetworkModel& model,
                          SwapStore& store);

// The precise solve in place of balanceFlows and computeNodePressures, for the check of
// given sizes (a design is the precise engine's, model_design.h): each balance solves
// the steady state of the sizes given, starting from the previous solve (the first from
// the model's flows), and stores the flows and the pressures, rounded to their 32-bit
// stores, in the model's numbering.
class PreciseFlowSolution : public FlowSolution {
 public:
  PreciseFlowSolution(const NetworkRecords& records, const NetworkModel& model, SwapStore& store);
  void balance(NetworkModel& model, const SectionInts& chosenPipe) override;
  LowestPressure nodePressures(const NetworkModel& model, SectionReals& nodePressure) override;

  int solves() const { return solves_; }
  long iterations() const { return iterations_; }
  const SteadyStateStats& lastStats() const { return state_.stats; }

 private:
  LinkedNetwork linked_;
  SteadyStateSolver solver_;
  SteadyState state_;
  int solves_ = 0;
  long iterations_ = 0;
};

// REQUIRES: refinement has run (blocks 18 and 21 hold the final sizes and pressures) on a
// model linked to records. Solves the steady state of the final sizes from the exact flows.
SteadyStateCheck verifySteadyState(const NetworkRecords& records, const NetworkModel& model,
                                   SwapStore& store);

// The check as console lines (UTF-8, each ending "\n\r"), with the warning line when the
// true lowest pressure is below the target.
std::string steadyStateText(const SteadyStateCheck& check);

// A held pressure in the user's unit: the signed square root of a squared one.
double userPressure(double held, bool squared);

}  // namespace netcalc

#endif  // CALC_PRECISE_MODEL_STEADY_STATE_H_
