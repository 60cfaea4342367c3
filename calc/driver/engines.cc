#include "calc/driver/engines.h"

#include <optional>
#include <utility>

#include "calc/driver/studies.h"
#include "calc/model/messages.h"
#include "calc/precise/task_pool.h"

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

// --outages, --reserve: after the results are gathered, over the final sizes.
void study(const EngineRun& run, const StudyOptions& studies, NetworkResults& results,
           const NetworkRecords& records, bool large, PhaseTimer& timer) {
  if (!studies.any()) return;
  const StudyBase base = run.phases.studyBase(run.model, run.store, records, large);
  runStudies(studies, base, run.files, run.console, results);
  timer.mark("studies");
}

// The phases over the network model, up to the gathered results. The engines differ only
// in refinement. The --verify lines are results, not progress: a quiet run shows them too.
class ModelEngine : public Engine {
 public:
  ModelEngine(const EngineRun& run, const CalculationOptions& options)
      : run_(run),
        studies_(options.studies),
        verify_(options.verify),
        recordsWanted_(options.wantsRecords()) {}

  const ReaderLimits& limits() const final { return kModelLimits; }

  NetworkResults calculate(const NetworkFile& file, PhaseTimer& timer) final {
    CalculationPhases& phases = run_.phases;
    NetworkModel& model = run_.model;
    SwapStore& store = run_.store;
    model = NetworkModel{};
    phases.projectNetwork(file, model, store);
    const NetworkRecords records =
        recordsWanted_ ? phases.takeRecords(model, store) : NetworkRecords{};
    timer.mark("read");
    run_.progress.write(msg::kAnalysing);
    phases.analyseGraph(model, store);
    timer.mark("analyse");
    const bool sizing = phases.formLoops(model, store) != 0;
    timer.mark("loops");
    if (sizing) {
      run_.progress.write(msg::kInitialSizing);
      if (exactInitialSizing()) {
        phases.distributeInitialFlows(model, store);
        phases.chooseInitialPipes(model, store);
      }
      timer.mark("initial_sizing");
    }
    RefinementStats stats;
    RunFigures solver;
    refine(records, stats, solver);
    const ReliableDesignText reliable = designReliably(records);
    timer.mark("refine");
    for (const PhaseTime& part : solver.phaseTimes) timer.add(part);
    std::optional<SteadyStateCheck> check;
    if (verify_) {
      check = phases.verifySteadyState(model, store, run_.console, records);
      timer.mark("verify");
    }
    NetworkResults results = phases.gatherResults(model, store);
    results.precise = precise();
    results.steadyState = std::move(check);
    results.figures = countedFigures(stats, solver, model.loadScale);
    if (reliable.outcome.ran) run_.console.write(reliableText(reliable, results));
    timer.mark("results");
    study(run_, studies_, results, records, false, timer);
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
  // Whether a design starts from the method's initial flows and sizes (the precise design
  // finds its own, from the size-free flows, within its refinement).
  virtual bool exactInitialSizing() const = 0;
  // --reliable, after refinement (the precise engine's): what it did, or nothing (not ran).
  virtual ReliableDesignText designReliably(const NetworkRecords&) { return {}; }

  const EngineRun run_;
  const StudyOptions studies_;

 private:
  const bool verify_;
  const bool recordsWanted_;  // the precise solver's records, for --verify, --precise, studies
};

class ExactEngine : public ModelEngine {
 public:
  using ModelEngine::ModelEngine;

 protected:
  void refine(const NetworkRecords&, RefinementStats& stats, RunFigures&) override {
    run_.phases.refineDiameters(run_.model, run_.store, run_.progress, stats);
  }
  bool precise() const override { return false; }
  bool exactInitialSizing() const override { return true; }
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
  bool exactInitialSizing() const override { return false; }
  // The precise design enlarged until every outage of the set holds, with the metal of the
  // plain design to tell the difference by.
  ReliableDesignText designReliably(const NetworkRecords& records) override {
    ReliableDesignText reliable;
    if (!studies_.reliable) return reliable;
    reliable.set = studies_.set;
    reliable.plainMetal = run_.phases.gatherResults(run_.model, run_.store).metal.totals[1];
    const OutageChoice choice = outageChoiceWithList(
        studies_, static_cast<int32_t>(records.sectionStart.size()), run_.files);
    const int threads = studies_.threads > 0 ? studies_.threads : defaultThreadCount();
    reliable.outcome = run_.phases.designReliably(run_.model, run_.store, records, choice, threads);
    return reliable;
  }
};

// Read and calculated on the precise solver alone, beyond the model's capacities.
class LargeEngine : public Engine {
 public:
  LargeEngine(const EngineRun& run, const CalculationOptions& options)
      : run_(run), studies_(options.studies), verify_(options.verify) {}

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
    for (const PhaseTime& part : solver.phaseTimes) timer.add(part);
    study(run_, studies_, results, NetworkRecords{}, true, timer);
    return results;
  }
  std::string afterFault(const FatalError&) const override { return ""; }

 private:
  const EngineRun run_;
  const StudyOptions studies_;
  const bool verify_;
};

}  // namespace

void PhaseTimer::mark(const char* phase) {
  const auto now = std::chrono::steady_clock::now();
  times_.push_back({phase, std::chrono::duration<double>(now - last_).count()});
  last_ = now;
}

std::unique_ptr<Engine> chooseEngine(const CalculationOptions& options, const EngineRun& run) {
  if (options.large) return std::make_unique<LargeEngine>(run, options);
  if (options.precise) return std::make_unique<PreciseEngine>(run, options);
  return std::make_unique<ExactEngine>(run, options);
}

}  // namespace netcalc
