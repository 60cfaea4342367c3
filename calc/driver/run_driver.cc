#include "calc/driver/run_driver.h"

#include <chrono>
#include <utility>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {
namespace {

// Exit status of a run that could not write a result file it was asked for.
constexpr int kStatusResultFileFailed = 1;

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

class RunDriver {
 public:
  RunDriver(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
            const RunOptions& options)
      : args_(args), host_(host), phases_(phases), options_(options) {}

  int run();

 private:
  bool nextDataFile(std::string& name);
  OutputChoice openOutput(const std::string& dataFileName);
  void calculate(const std::string& dataFileName);
  void writeResultFiles(const NetworkResults& results, const std::string& dataFileName,
                        const std::string& reportName);
  void endRun();

  const std::vector<std::string>& args_;
  NetcalcHost& host_;
  CalculationPhases& phases_;
  const RunOptions& options_;
  bool resultFileFailed_ = false;  // a result file could not be written: the run ends with 1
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
  return resultFileFailed_ ? kStatusResultFileFailed : kStatusOk;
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
  NetworkModel& model = *model_;
  SwapStore& store = *store_;
  model = NetworkModel{};
  RunFigures figures;
  PhaseTimer timer(figures);
  phases_.readNetwork(model, store, host_.console, host_.files, dataFileName);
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
  phases_.refineDiameters(model, store, host_.console, stats);
  timer.mark("refine");
  NetworkResults results = phases_.gatherResults(model, store);
  timer.mark("results");
  figures.refinementPasses = stats.passes;
  figures.balancings = stats.balancing.balancings;
  figures.balancingSweeps = stats.balancing.sweeps;
  figures.loadScale = results.figures.loadScale;
  results.figures = std::move(figures);

  if (reportFile_) host_.console.write(formatText(msg::kWritingTo, outputName_.c_str()));
  const std::string reportName = reportFile_ ? outputName_ : dataFileName;
  ReportTarget target;
  target.reportFile = std::move(reportFile_);
  target.files = &host_.files;
  target.console = &host_.console;
  target.printer = &host_.printer;
  target.errors = &host_.errors;
  phases_.writeReport(results, store, target, dataFileName);
  if (options_.results.any()) writeResultFiles(results, dataFileName, reportName);
}

void RunDriver::writeResultFiles(const NetworkResults& results, const std::string& dataFileName,
                                 const std::string& reportName) {
  const std::vector<std::string> failed =
      netcalc::writeResultFiles(host_.files, results, options_.results, dataFileName, reportName);
  for (const std::string& path : failed) {
    host_.errors << formatText(msg::kCannotOpenFile, path.c_str());
    resultFileFailed_ = true;
  }
  host_.errors.flush();
}

// A normal end: the swap file (and its folder) go; a missing one is no error.
void RunDriver::endRun() {
  store_->close();
  swapHost_->removeSwapFile();
}

}  // namespace

int runNetcalc(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
               const RunOptions& options) {
  RunDriver driver(args, host, phases, options);
  return driver.run();
}

std::string dataFileNameFor(const std::string& name) {
  return lastPoint(name) == std::string::npos ? name + ".dat" : name;
}

std::string batchOutputNameFor(const std::string& dataFileName) {
  return withExtension(dataFileName, ".out");
}

std::string interactiveOutputNameFor(const std::string& answer) {
  return lastPoint(answer) == std::string::npos ? answer + ".out" : answer;
}

}  // namespace netcalc
