// The reserve of every node (netcalc --reserve): the largest extra load (m3/h) that can be
// taken at that node alone with every node still at the target in the true steady state of
// the network's present sizes. It begins with the first-order estimate from the solver's
// adjoint sensitivity (SteadyStateSolver::lossSensitivity) and closes in by a few warm-
// started solves, bracketing the reserve between a load that holds and one that does not
// (regula falsi with the Illinois step, bisection where a solve does not settle), until the
// bracket is within kReserveShare of the reserve or kReserveFlow.
#ifndef CALC_PRECISE_RESERVE_H_
#define CALC_PRECISE_RESERVE_H_

#include <cstdint>
#include <vector>

#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"

namespace netcalc {

constexpr double kReserveShare = 0.01;
constexpr double kReserveFlow = 0.1;  // m3/h

// The reserve at `node` (a node that is not a supply point): the largest load found to
// hold, the one above it in the bracket failing. solver: one over `network` (whose demand
// at `node` is changed during the call and restored). base: the steady state of the present
// sizes. heldTarget: the target as held. 0 when the base state is below the target anywhere.
double nodeReserve(PipeNetwork& network, SteadyStateSolver& solver, const SteadyState& base,
                   int32_t node, double heldTarget);

// The reserve of every node on `threads` threads (each with a copy of the network and a
// solver of its own), by node; a supply point, which takes any load from its own supply, has
// a NaN. The progress line is shown on long runs.
std::vector<double> studyReserves(const PipeNetwork& network, const SteadyState& base,
                                  double heldTarget, int threads);

}  // namespace netcalc

#endif  // CALC_PRECISE_RESERVE_H_
