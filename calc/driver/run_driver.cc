#include "calc/driver/run_driver.h"

#include <chrono>
#include <utility>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {
namespace {

// Where the last part of a path begins.
std::size_t baseNameStart(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the last '.' in the last part of the path, or npos.
std::size_t lastPoint(const std::string& path) {
  std::size_t point = path.find_last_of('.');
  return point != std::string::npos && point >= baseNameStart(path) ? point : std::string::npos;
}

enum class OutputChoice {
  kFile,          // the output file is open
  kPrinter,       // the report goes to the printer
  kEndOfInput,    // the output prompt met end of input: the run ends normally
  kCannotCreate,  // batch mode: the output file cannot be created, the run ends
};

class PhaseTimer;

class RunDriver {
 public:
  RunDriver(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
            const CalculationOptions& options)
      : args_(args), host_(host), phases_(phases), options_(options) {}

  int run();

 private:
  bool nextDataFile(std::string& name);
  OutputChoice openOutput(const std::string& dataFileName);
  void calculate(const std::string& dataFileName);
  NetworkResults calculateModel(const std::string& dataFileName, PhaseTimer& timer);
  void endRun();

  const std::vector<std::string>& args_;
  NetcalcHost& host_;
  CalculationPhases& phases_;
  const CalculationOptions options_;
  std::size_t nextArgument_ = 0;
  bool interactive_ = false;
  std::unique_ptr<SwapFileHost> swapHost_;
  std::unique_ptr<SwapStore> store_;
  std::unique_ptr<NetworkModel> model_ = std::make_unique<NetworkModel>();
  std::unique_ptr<std::ostream> reportFile_;  // null: the printer
  std::string outputName_;
};

int RunDriver::run() {
  char drive = 'C';
  if (!args_.empty() && args_[0].size() >= 2 && args_[0][1] == ':') {
    drive = args_[0][0];
    nextArgument_ = 1;
  }
  swapHost_ = host_.swapHostForDrive(drive);
  store_ = std::make_unique<SwapStore>(*swapHost_);
  interactive_ = nextArgument_ == args_.size();
  host_.console.write(msg::kBanner);
  try {
    std::string dataFileName;
    while (nextDataFile(dataFileName)) {
      OutputChoice choice = openOutput(dataFileName);
      if (choice == OutputChoice::kEndOfInput || choice == OutputChoice::kCannotCreate) break;
      calculate(dataFileName);
    }
  } catch (const FatalError& fault) {
    host_.errors << fault.message();
    host_.errors.flush();
    return fault.status();
  }
  endRun();
  return kStatusOk;
}

// The next data-file name with the ".dat" rule applied; false when the run is over.
bool RunDriver::nextDataFile(std::string& name) {
  if (interactive_) {
    host_.console.write(msg::kAskDataFile);
    if (!host_.console.readLine(name) || name.empty()) return false;
  } else {
    if (nextArgument_ == args_.size()) return false;
    name = args_[nextArgument_++];
  }
  name = dataFileNameFor(name);
  return true;
}

OutputChoice RunDriver::openOutput(const std::string& dataFileName) {
  for (;;) {
    if (interactive_) {
      host_.console.write(msg::kAskOutput);
      std::string answer;
      if (!host_.console.readLine(answer)) return OutputChoice::kEndOfInput;
      if (answer.empty()) {
        reportFile_.reset();
        return OutputChoice::kPrinter;
      }
      outputName_ = interactiveOutputNameFor(answer);
    } else {
      outputName_ = batchOutputNameFor(dataFileName);
    }
    reportFile_ = host_.files.createFile(outputName_);
    if (reportFile_) return OutputChoice::kFile;
    host_.errors << formatText(msg::kCannotOpenFile, outputName_.c_str());
    host_.errors.flush();
    if (!interactive_) return OutputChoice::kCannotCreate;
  }
}

// Times the phases of one data file on a steady clock.
class PhaseTimer {
 public:
  explicit PhaseTimer(RunFigures& figures) : figures_(figures) {}
  // Ends the phase under way (the time since the last mark) under this name.
  void mark(const char* phase) {
    const auto now = std::chrono::steady_clock::now();
    figures_.phaseTimes.push_back({phase, std::chrono::duration<double>(now - last_).count()});
    last_ = now;
  }

 private:
  RunFigures& figures_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The road of one data file: read, analyse, form loops, size, balance and refine, gather
// the results, report.
void RunDriver::calculate(const std::string& dataFileName) {
  RunFigures figures;
  PhaseTimer timer(figures);
  NetworkResults results;
  if (options_.large) {
    results = phases_.calculateLargeNetwork(*store_, host_.console, host_.files, dataFileName);
    timer.mark("calculate");
    figures.refinementPasses = results.figures.refinementPasses;
    figures.preciseSolves = results.figures.preciseSolves;
    figures.newtonSteps = results.figures.newtonSteps;
    figures.preciseImbalance = results.figures.preciseImbalance;
    figures.preciseResidual = results.figures.preciseResidual;
  } else {
    results = calculateModel(dataFileName, timer);
    figures.refinementPasses = results.figures.refinementPasses;
    figures.balancings = results.figures.balancings;
    figures.balancingSweeps = results.figures.balancingSweeps;
    figures.loadScale = results.figures.loadScale;
    figures.preciseSolves = results.figures.preciseSolves;
    figures.newtonSteps = results.figures.newtonSteps;
    figures.preciseImbalance = results.figures.preciseImbalance;
    figures.preciseResidual = results.figures.preciseResidual;
  }
  timer.mark("results");
  results.figures = std::move(figures);

  if (reportFile_) host_.console.write(formatText(msg::kWritingTo, outputName_.c_str()));
  ReportTarget target;
  target.reportFile = std::move(reportFile_);
  target.files = &host_.files;
  target.console = &host_.console;
  target.printer = &host_.printer;
  target.errors = &host_.errors;
  phases_.writeReport(results, *store_, target, dataFileName);
}

// The phases of the network model, up to the gathered results (whose figures hold the
// counters; the times are the timer's).
NetworkResults RunDriver::calculateModel(const std::string& dataFileName, PhaseTimer& timer) {
  NetworkModel& model = *model_;
  SwapStore& store = *store_;
  model = NetworkModel{};
  phases_.readNetwork(model, store, host_.console, host_.files, dataFileName);
  const NetworkRecords records =
      options_.wantsRecords() ? phases_.takeRecords(model, store) : NetworkRecords{};
  timer.mark("read");
  host_.console.write(msg::kAnalysing);
  phases_.analyseGraph(model, store);
  timer.mark("analyse");
  const bool sizing = phases_.formLoops(model, store) != 0;
  timer.mark("loops");
  if (sizing) {
    host_.console.write(msg::kInitialSizing);
    phases_.distributeInitialFlows(model, store);
    phases_.chooseInitialPipes(model, store);
    timer.mark("initial_sizing");
  }
  RefinementStats stats;
  RunFigures precise;
  if (options_.precise) {
    phases_.refineDiametersPrecisely(model, store, host_.console, records, stats, precise);
  } else {
    phases_.refineDiameters(model, store, host_.console, stats);
  }
  timer.mark("refine");
  std::optional<SteadyStateCheck> check;
  if (options_.verify) {
    check = phases_.verifySteadyState(model, store, host_.console, records);
    timer.mark("verify");
  }
  NetworkResults results = phases_.gatherResults(model, store);
  results.precise = options_.precise;
  results.steadyState = std::move(check);
  results.figures.refinementPasses = stats.passes;
  results.figures.balancings = stats.balancing.balancings;
  results.figures.balancingSweeps = stats.balancing.sweeps;
  results.figures.preciseSolves = precise.preciseSolves;
  results.figures.newtonSteps = precise.newtonSteps;
  results.figures.preciseImbalance = precise.preciseImbalance;
  results.figures.preciseResidual = precise.preciseResidual;
  return results;
}

// A normal end: the swap file (and its folder) go; a missing one is no error.
void RunDriver::endRun() {
  store_->close();
  swapHost_->removeSwapFile();
}

}  // namespace

int runNetcalc(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
               const CalculationOptions& options) {
  RunDriver driver(args, host, phases, options);
  return driver.run();
}

std::string dataFileNameFor(const std::string& name) {
  return lastPoint(name) == std::string::npos ? name + ".dat" : name;
}

std::string batchOutputNameFor(const std::string& dataFileName) {
  return dataFileName.substr(0, lastPoint(dataFileName)) + ".out";
}

std::string interactiveOutputNameFor(const std::string& answer) {
  return lastPoint(answer) == std::string::npos ? answer + ".out" : answer;
}

}  // namespace netcalc
