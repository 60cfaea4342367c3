// The precise engine's design, shared by its two files: precise_design.cc (the initial
// sizes, the solves, the enlargements and the reduction step) and design_trim.cc (the trim
// once the target holds). Only large_calculation.cc uses it (designNetwork).
#ifndef CALC_PRECISE_PRECISE_DESIGN_H_
#define CALC_PRECISE_PRECISE_DESIGN_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/host/console.h"
#include "calc/model/network_model.h"
#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/large_calculation.h"
#include "calc/precise/node_laplacian.h"
#include "calc/precise/precise_law.h"
#include "calc/precise/steady_state.h"
#include "calc/solve/design_rules.h"

namespace netcalc {

// Up to this many sections a pass enlarges one section; beyond, a batch of them
// (precise_design.cc), and the trim's batches are sized by their first-order drop.
constexpr int32_t kOneByOneSections = 5000;
// Beyond kOneByOneSections sections a pass enlarges at least one section per this many.
constexpr int32_t kSectionsPerEnlargement = 200;
// The first-order search for the size of a batch stops within 1 / this of it.
constexpr std::size_t kSearchResolution = 32;

class NetworkDesignView {
 public:
  using Section = int32_t;
  NetworkDesignView(const LargeNetworkFile& file, const PipeNetwork& net,
                    const std::vector<float>& flow)
      : file_(file), net_(net), flow_(flow) {}
  Section firstSection() const { return 0; }
  Section endSection() const { return net_.sectionCount(); }
  int16_t base(Section s) const { return baseCode(file_.diameterFlag[s]); }
  int32_t chosen(Section s) const { return net_.sectionPipe[s]; }
  int32_t given(Section s) const { return file_.givenPipe[s]; }
  int32_t sizeCount() const { return static_cast<int32_t>(net_.innerDiameter.size()) - 1; }
  float flow(Section s) const { return flow_[s]; }

 private:
  const LargeNetworkFile& file_;
  const PipeNetwork& net_;
  const std::vector<float>& flow_;
};

class PreciseDesign {
 public:
  // `form` as sparse_factor.h has it: the simplicial one for a check, whose numbers an
  // earlier report printed, the supernodal one allowed for a design.
  PreciseDesign(const LargeNetworkFile& file, LargeResult& result, SparseFactor::Form form)
      : file_(file),
        r_(result),
        net_(result.network),
        form_(form),
        solver_(net_, form),
        sizeCount_(static_cast<int32_t>(net_.innerDiameter.size()) - 1),
        target_(designTarget(file.minPressure)) {}

  // The size-free initial flows and the least-metal initial sizes; the flows also start the
  // first steady-state solve. Where those flows cannot settle the run ends (large_sizing.h).
  void chooseInitialSizes();
  // The steady state of the present sizes (a check's, from a size-free start), to the stop
  // rule's `tolerance` (steady_state.h): kStopShare for every state that is reported or
  // judged for the end of the design, kLooseStopShare inside the passes.
  void solve(double tolerance = kStopShare);
  // Balancing (the steady-state solve), the reduction step after an enlargement, and pass
  // by pass the enlargements that raise the pressures below the target most per tonne of
  // added steel, until the lowest pressure reaches the target or nothing can be enlarged;
  // the passes' solves loose, the last one, which judges the end, at kStopShare. False when
  // it ends below the target.
  bool enlarge(Console& console);
  // REQUIRES: the target holds (enlarge returned true). Steps sections back, by least loss
  // of pressure per tonne of steel saved, as long as the target still holds, within a budget
  // of passes in proportion to the enlargement passes; every batch judged by a loose warm
  // solve, the end by one at kStopShare, which takes the last batches back, one by one,
  // where it finds the target missed.
  void trim(Console& console);

 private:
  using Clock = std::chrono::steady_clock;
  // The seconds since `since`, which then moves on to now.
  static double lap(Clock::time_point& since);
  // A solve at kStopShare that judges the end of the design, its time counted apart.
  void solveFinal();
  NetworkDesignView view() const { return {file_, net_, flow_}; }
  // The node of the lowest pressure (supply point 1's unless one is strictly lower, the
  // first by number among equal ones).
  int32_t lowestNode() const;
  void showPass(Console& console);
  // The sections to enlarge in this pass (batchSize of them): those whose next size raises
  // the pressures below the target, each weighed by its shortfall, most per tonne of added
  // steel; where none does so visibly, those that raise the lowest node's pressure most.
  void chooseEnlargements(int32_t lowest, std::vector<int32_t>& enlarge);
  // How many sections a pass enlarges: 1 up to kOneByOneSections sections, beyond one per
  // kSectionsPerEnlargement sections or per kBelowPerEnlargement nodes below the target,
  // whichever is more.
  std::size_t batchSize() const;
  // Factorises the adjoint of the last solve, or beyond kOneByOneSections sections, where
  // the solver's last Newton step is of the present state (solverAtState_), takes that
  // step's: false when it fails.
  bool factoriseAdjoint();
  // REQUIRES: factoriseAdjoint. x by node with L x = b over the free nodes, L the adjoint's
  // Laplacian, b by node; x is 0 at the supply points. `refine`: one step of iterative
  // refinement after the solve.
  std::vector<double> adjointSolve(const std::vector<double>& b, bool refine);
  // REQUIRES: factoriseAdjoint. dP_c / dF_s for every section s, the sum over the nodes of
  // c x pressure against the loss of s at fixed flow.
  std::vector<double> lossSensitivity(const std::vector<double>& c);
  // Appends to enlarge the `count` sections (not in it yet) whose next size raises the sum
  // over the nodes of c x pressure most for its added steel, in that order; fewer when fewer
  // can raise it.
  void bestBySensitivity(const std::vector<double>& c, std::size_t count,
                         std::vector<int32_t>& enlarge);
  // REQUIRES: factoriseAdjoint. The lowest pressure over the free nodes, less the target
  // and less what the final solve resolves, to first order at fixed slopes once the first
  // `count` sections of `sections` change by `step` sizes each (+1 enlarged, -1 stepped
  // back): what trimMargin would be after that change.
  double predictedMargin(const std::vector<int32_t>& sections, std::size_t count, int step);
  // REQUIRES: factoriseAdjoint. The first-order change of the pressures (by node) once the
  // first `count` of `sections` change by `step` sizes each.
  std::vector<double> pressureChange(const std::vector<int32_t>& sections, std::size_t count,
                                     int step);
  // Beyond kOneByOneSections sections: of the enlargements in `enlarge` (in their order),
  // the fewest whose first-order rise brings every node to the target, at least `least`;
  // enlarge is cut to them.
  void enoughEnlargements(std::size_t least, std::vector<int32_t>& enlarge);
  // Beyond kOneByOneSections sections: the trim pass by pass, each stepping back the most
  // candidates (in their order) whose first-order drop leaves every node at the target,
  // verified by a loose warm solve and halved until it holds.
  void trimLarge(Console& console, std::vector<std::vector<int32_t>>& kept);
  // The sections that may step back, in increasing loss of the trim's weighed pressures
  // per tonne saved, each with its first-order drop at the node nearest the target.
  struct TrimCandidate {
    double harmPerSteel;
    double drop;
    int32_t section;
  };
  std::vector<TrimCandidate> trimCandidates(const std::vector<char>& refused);
  // Back to a state solved before (a trim's batch taken back), solved to beforeTolerance;
  // the solver's last step is then no longer of it.
  void restoreState(const SteadyState& before, double beforeTolerance);
  // The trim's last solve at kStopShare; batches (kept in the order taken) taken back from
  // the last while it misses the target.
  void settleTrim(std::vector<std::vector<int32_t>>& kept);
  bool reduce();
  double loss(int32_t s, int32_t size) const {
    return preciseLoss(pipes_[size], net_.sectionLength[s], r_.state.flow[s]).loss;
  }
  // The steel of the present sizes, up to steel()'s factor.
  double steelOfSizes() const {
    double sum = 0;
    for (int32_t s = 0; s < net_.sectionCount(); ++s) {
      sum += net_.sectionLength[s] * steel(net_.sectionPipe[s]);
    }
    return sum;
  }
  // Steel per metre of size p, up to a constant factor (as the metal table weighs it).
  double steel(int32_t p) const {
    return static_cast<double>(file_.pipeWall[p]) *
           (file_.pipeOuterDiameter[p] - file_.pipeWall[p]);
  }
  // What the trim leaves above the target: the last solve's lowest pressure less the target
  // and less what the final solve resolves (its stop rule's pressure step), so that a
  // trimmed design meets the target in any steady state solved as closely, not only in its
  // own. A loose solve's pressures are closer than its stop rule: the trim judges its
  // batches on them by this margin, and its last solve at kStopShare confirms them.
  double trimMargin() const {
    const double lowest = *std::min_element(r_.state.pressure.begin(), r_.state.pressure.end());
    return lowest - target_ - kStopShare * r_.state.stats.largestDrop;
  }

  const LargeNetworkFile& file_;
  LargeResult& r_;
  PipeNetwork& net_;
  const SparseFactor::Form form_;
  SteadyStateSolver solver_;
  double tolerance_ = kStopShare;  // of the last solve
  int enlargementPasses_ = 0;
  const int32_t sizeCount_;
  const float target_;
  std::vector<float> pressure_, flow_, flowMark_;  // as the model holds them: 32-bit
  std::unique_ptr<NodeLaplacian> adjoint_;
  // The solver's last Newton step is of the present sizes and state (a trim that takes a
  // batch back restores a state that the solver has left), and the adjoint is that step's.
  bool solverAtState_ = false, adjointBySolver_ = false;
  std::vector<double> inverseSlope_;  // by section, of the last factorised adjoint
  std::vector<PrecisePipe> pipes_;    // by size number
  std::vector<int32_t> stepBacks_;    // by section: how often the reduction step took it back
  // By section: enlarged for a pressure, never stepped back by the reduction step.
  std::vector<char> held_;
};

}  // namespace netcalc

#endif  // CALC_PRECISE_PRECISE_DESIGN_H_
