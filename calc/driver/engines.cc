#include "calc/driver/engines.h"

#include <optional>
#include <utility>

#include "calc/model/messages.h"

namespace netcalc {
namespace {

// The run's counters from the engine's steps: refinement's, the precise solver's (which
// only its engines count) and the correction tolerance of loop formation.
RunFigures countedFigures(const RefinementStats& stats, const RunFigures& precise,
                          float loadScale) {
  RunFigures figures;
  figures.refinementPasses = stats.passes;
  figures.balancings = stats.balancing.balancings;
  figures.balancingSweeps = stats.balancing.sweeps;
  figures.loadScale = loadScale;
  figures.preciseSolves = precise.preciseSolves;
  figures.newtonSteps = precise.newtonSteps;
  figures.preciseImbalance = precise.preciseImbalance;
  figures.preciseResidual = precise.preciseResidual;
  return figures;
}

// The phases over the network model, up to the gathered results. The engines differ only
// in refinement. The --verify lines are results, not progress: a quiet run shows them too.
class ModelEngine : public Engine {
 public:
  ModelEngine(const EngineRun& run, bool verify) : run_(run), verify_(verify) {}

  const ReaderLimits& limits() const final { return kModelLimits; }

  NetworkResults calculate(const NetworkFile& file, PhaseTimer& timer) final {
    CalculationPhases& phases = run_.phases;
    NetworkModel& model = run_.model;
    SwapStore& store = run_.store;
    model = NetworkModel{};
    phases.projectNetwork(file, model, store);
    const NetworkRecords records =
        verify_ || precise() ? phases.takeRecords(model, store) : NetworkRecords{};
    timer.mark("read");
    run_.progress.write(msg::kAnalysing);
    phases.analyseGraph(model, store);
    timer.mark("analyse");
    const bool sizing = phases.formLoops(model, store) != 0;
    timer.mark("loops");
    if (sizing) {
      run_.progress.write(msg::kInitialSizing);
      phases.distributeInitialFlows(model, store);
      phases.chooseInitialPipes(model, store);
      timer.mark("initial_sizing");
    }
    RefinementStats stats;
    RunFigures solver;
    refine(records, stats, solver);
    timer.mark("refine");
    std::optional<SteadyStateCheck> check;
    if (verify_) {
      check = phases.verifySteadyState(model, store, run_.console, records);
      timer.mark("verify");
    }
    NetworkResults results = phases.gatherResults(model, store);
    results.precise = precise();
    results.steadyState = std::move(check);
    results.figures = countedFigures(stats, solver, model.loadScale);
    timer.mark("results");
    return results;
  }
  // A network beyond the capacities may be one for --large.
  std::string afterFault(const FatalError& fault) const final {
    return fault.message() == msg::kTooLarge ? msg::kTooLargeTryLarge : "";
  }

 protected:
  // Balancing and refinement, counted into stats and (the precise solver's) solver.
  virtual void refine(const NetworkRecords& records, RefinementStats& stats,
                      RunFigures& solver) = 0;
  virtual bool precise() const = 0;

  const EngineRun run_;

 private:
  const bool verify_;
};

class ExactEngine : public ModelEngine {
 public:
  using ModelEngine::ModelEngine;

 protected:
  void refine(const NetworkRecords&, RefinementStats& stats, RunFigures&) override {
    run_.phases.refineDiameters(run_.model, run_.store, run_.progress, stats);
  }
  bool precise() const override { return false; }
};

class PreciseEngine : public ModelEngine {
 public:
  using ModelEngine::ModelEngine;

 protected:
  void refine(const NetworkRecords& records, RefinementStats& stats, RunFigures& solver) override {
    run_.phases.refineDiametersPrecisely(run_.model, run_.store, run_.progress, records, stats,
                                         solver);
    // A design whose passes could raise the lowest pressure no further: a result, shown in a
    // quiet run too (the loop balancing's design has always ended there silently).
    if (stats.belowTarget) run_.console.write(msg::kSteadyStateBelowTarget);
  }
  bool precise() const override { return true; }
};

// Read and calculated on the precise solver alone, beyond the model's capacities.
class LargeEngine : public Engine {
 public:
  LargeEngine(const EngineRun& run, bool verify) : run_(run), verify_(verify) {}

  const ReaderLimits& limits() const override { return kLargeLimits; }

  NetworkResults calculate(const NetworkFile& file, PhaseTimer& timer) override {
    timer.mark("read");
    RefinementStats stats;
    RunFigures solver;
    NetworkResults results =
        run_.phases.calculateLargeNetwork(file, run_.store, run_.progress, stats, solver);
    // As for --precise: a result, shown in a quiet run too.
    if (stats.belowTarget) run_.console.write(msg::kSteadyStateBelowTarget);
    // Its flows and pressures are the precise solve's own: --verify has nothing to compare.
    if (verify_) run_.console.write(msg::kSteadyStateIsTheResult);
    results.precise = true;
    results.figures = countedFigures(stats, solver, 0);
    timer.mark("calculate");
    return results;
  }
  std::string afterFault(const FatalError&) const override { return ""; }

 private:
  const EngineRun run_;
  const bool verify_;
};

}  // namespace

void PhaseTimer::mark(const char* phase) {
  const auto now = std::chrono::steady_clock::now();
  times_.push_back({phase, std::chrono::duration<double>(now - last_).count()});
  last_ = now;
}

std::unique_ptr<Engine> chooseEngine(const CalculationOptions& options, const EngineRun& run) {
  if (options.large) return std::make_unique<LargeEngine>(run, options.verify);
  if (options.precise) return std::make_unique<PreciseEngine>(run, options.verify);
  return std::make_unique<ExactEngine>(run, options.verify);
}

}  // namespace netcalc
