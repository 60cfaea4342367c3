// The precise steady state of a pipe network: global Newton iteration on the flows of all
// sections and the pressures of all nodes together (the gradient method), with the loss law
// of calc/solve/loss_law.h evaluated in double precision.
//
// Equations, for every section s from node a to node b and every node n that is not a
// supply point:
//   energy      F_s(Q_s) - (P_a - P_b) = 0
//   continuity  sum of Q into n - sum of Q out of n - demand_n = 0
// with every supply point held at its outlet pressure (the node of a supply point takes or
// gives whatever flow the network asks of it, as in the loop balancing, which holds every
// supply point at its pressure and does not apply the flow limits; only the size-free
// initial flow distribution does). Pressures are held values: kgf/m2, or squares of kgf/cm2
// for medium/high pressure, as the loss law is written.
//
// One Newton step linearises F_s about the present flow with slope g_s = F'_s(Q_s) and
// eliminates the flows: (A G^-1 A^T) P = rhs over the free nodes, A the node-section
// incidence, G = diag(g); a weighted graph Laplacian, symmetric positive definite because
// every node is connected to a supply point. It is factorised by Eigen's SimplicialLDLT
// (the ordering and the symbolic analysis once per network, the numeric factorisation per
// step); the flows follow section by section. At zero flow F' vanishes (like |Q|^(3/4)), so
// g_s is kept at least F'(qFloor), qFloor = kZeroFlowShare x the total flow: the step of a
// section near zero flow is then a damped one and the matrix stays regular.
//
// A line search halves the step while it does not lower the scaled residual (energy
// residuals over the largest pressure drop, node imbalances over the total flow), so the
// iteration converges from the exact method's flows or from a size-free start.
//
// Stop rule: the largest node imbalance below the tolerance (kStopShare unless the caller
// asks for another) of the total flow, the largest pressure step below it of the largest
// drop (highest supply pressure less lowest node pressure), and the largest flow step below
// it of the total flow.
#ifndef CALC_PRECISE_STEADY_STATE_H_
#define CALC_PRECISE_STEADY_STATE_H_

#include <memory>
#include <vector>

#include "calc/network/pipe_network.h"
#include "calc/precise/sparse_factor.h"

namespace netcalc {

constexpr double kStopShare = 1e-6;
// The tolerance a design may take for the solves inside its passes, where a solve only
// ranks sections and warm-starts the next one; its final solve takes kStopShare.
constexpr double kLooseStopShare = 1e-4;
constexpr double kZeroFlowShare = 1e-6;
// Most Newton steps one solve may take: a sound network settles in a few dozen.
constexpr int kSteadyStateStepLimit = 500;
// With a kept factorisation (SteadyStateSolver::keepFactorisation): the most iterations of
// the conjugate gradients in one step before the step is factorised afresh, and how far
// below the stop rule's flow share they take the step's imbalance and last flow change.
constexpr int kConjugateIterations = 12;
constexpr double kConjugateShare = 0.1;

struct SteadyStateStats {
  int iterations = 0;            // Newton steps
  double imbalance = 0;          // largest node imbalance at the end, m3/h
  double residual = 0;           // largest energy residual |F - (Pa - Pb)| at the end
  double pressureStep = 0;       // largest pressure change of the last step
  double largestDrop = 0;        // highest supply pressure - lowest node pressure
  long factorisations = 0;       // numeric factorisations (one per step, fewer with a kept one)
  long preconditionedSteps = 0;  // steps solved by conjugate gradients on a kept factorisation
  long conjugateIterations = 0;  // their iterations
};

struct SteadyState {
  std::vector<double> flow;      // m3/h by network section, positive from start to end
  std::vector<double> pressure;  // held pressure by network node
  SteadyStateStats stats;
};

// One solver per network topology: it keeps the symbolic factorisation across solves with
// other sizes (the refinement solves the same network many times).
class SteadyStateSolver {
 public:
  // REQUIRES: the network has at least one supply point and every node is connected to one.
  // `form` as sparse_factor.h has it: the simplicial one for every solve whose numbers reach
  // a check's report, the supernodal one allowed for a design's. A design that solves the
  // same network many times may ask for the nested dissection ordering (sparse_factor.h),
  // whose longer analysis the cheaper factorisations repay.
  SteadyStateSolver(const PipeNetwork& network, SparseFactor::Form form,
                    SparseFactor::Ordering ordering = SparseFactor::Ordering::kMinimumDegree);
  ~SteadyStateSolver();
  SteadyStateSolver(const SteadyStateSolver&) = delete;
  SteadyStateSolver& operator=(const SteadyStateSolver&) = delete;

  // Solves with the network's present sizes. state.flow, when it holds one flow per
  // section, is the start (the exact method's flows, or the previous solve's); otherwise
  // the start is size-free. `tolerance` is the stop rule's share (kStopShare for every
  // result that is reported; kLooseStopShare within a design's passes). Failures: a value
  // that is not finite, or kSteadyStateStepLimit steps without meeting the stop rule, end
  // the run with "Точный расчет потоков не сходится\n" (status 1); a caller that has a
  // better start to fall back on may give a lower `stepLimit`.
  void solve(SteadyState& state, double tolerance = kStopShare,
             int stepLimit = kSteadyStateStepLimit);

  // REQUIRES: solve has run. How the pressure of network node `node` answers a change of
  // each section's loss at the flows of the last solve: dP_node / dF_s for every section s,
  // from the linearisation of the last Newton step (one more solve with its factorisation,
  // the adjoint of the step), F_s taken from the section's start to its end. A smaller loss
  // along the way the gas takes to the node raises its pressure. All are 0 for a supply
  // point, and for a section out of service. With a kept factorisation, where the last step
  // was not factorised, the adjoint is solved by conjugate gradients on that step's matrix
  // (preconditioned as the step was) to rounding level.
  std::vector<double> lossSensitivity(int32_t node) const;
  // REQUIRES: solve has run. x with M x = b over the nodes that are not supply points, M the
  // matrix of the last Newton step of the last solve (solved as lossSensitivity solves with
  // it), b and x by network node: b's values at the supply points are not read, x's are 0.
  // `refine`: one step of iterative refinement after the solve. A design's adjoint solves
  // with it where a factorisation of its own would cost as much as a Newton step.
  std::vector<double> solveLastStep(const std::vector<double>& b, bool refine) const;
  // REQUIRES: solve has run. The slope F'(Q) of section s in the last Newton step (at least
  // the zero-flow floor's): the inverse of the section's weight in that step's matrix.
  double lastStepSlope(int32_t s) const;
  // True when the solves take the supernodal factorisation.
  bool supernodal() const;

  // The reuse of one factorisation across solves (the mode of the studies; a design may
  // switch it on for its passes with this one call). Factorises the step's matrix at the
  // flows of `at` (a state of this network, the regime in force) and keeps it: from then on
  // every Newton step of every solve first tries conjugate gradients preconditioned by the
  // kept factorisation, from the iterate's pressures, until the largest node imbalance of
  // the step's flows, and the largest change of a section's flow in the last iteration, are
  // below kConjugateShare x the solve's tolerance x the total flow; a
  // step that needs more than kConjugateIterations iterations is factorised afresh, and the
  // rest of that solve is preconditioned by that new factorisation instead (the kept one
  // stays as it is for the next solve). Costs: one more factorisation and its memory, then
  // an iteration of the gradients is a pair of triangular solves and a product with the
  // matrix, about a tenth of a factorisation on a town. Guarantees: the stop rule is the
  // same and is checked on the step's own flows, so every solve meets it as a direct one
  // does; the result differs from a direct solve's only within that tolerance (in the last
  // digits), and depends on the start, the sizes, the regime and the kept factorisation
  // alone, not on the solves before it.
  void keepFactorisation(const SteadyState& at);

  // A regime of this network on the solver's own pattern (its ordering and symbolic
  // analysis stay): section `out` (-1: none) out of service, and the nodes with supplied[n]
  // == 0 cut off with every section at them; their loads leave the total flow. A solve then
  // holds the flows of the sections out of service at 0 and the pressures of the nodes cut
  // off as the start gives them, and leaves both out of its residuals and its stop rule.
  // REQUIRES: supplied (one per node, or empty: none cut off) holds every supply point and
  // every node that the sections left in service join to one.
  void setRegime(int32_t out, const std::vector<char>& supplied);
  // Back to the whole network.
  void clearRegime();

 private:
  struct Impl;
  const PipeNetwork& network_;
  std::unique_ptr<Impl> impl_;
};

// The precise steady state with the network's present sizes, from a size-free start, by the
// simplicial factorisation.
SteadyState solveSteadyState(const PipeNetwork& network);

}  // namespace netcalc

#endif  // CALC_PRECISE_STEADY_STATE_H_
