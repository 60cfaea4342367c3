#include "calc/driver/run_driver.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "calc/driver/engines.h"
#include "calc/driver/options.h"
#include "calc/host/pending_files.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/model/sweep_guard.h"
#include "calc/report/export_file.h"
#include "calc/results/markup_text.h"
#include "calc/results/node_positions.h"

namespace netcalc {
namespace {

// Exit status of a run that could not write a result file it was asked for.
constexpr int kStatusResultFileFailed = 1;
// A map layer asked for without the side file of node positions, like a usage fault.
constexpr int kStatusMapWithoutPositions = 2;

// The present time as the results name it, "2027-01-04 15:35 UTC".
std::string calculationTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm* utc = std::gmtime(&now);
  if (utc == nullptr) return "";
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", utc) ? text : "";
}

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
  kFile,          // the output file is open (under its temporary name)
  kPrinter,       // the report goes to the printer
  kEndOfInput,    // the output prompt met end of input: the run ends normally
  kCannotCreate,  // batch mode: the output file cannot be created, the run ends
  kClash,         // two files of the network's results would replace one another
};

// The console without its output, for a quiet run's banner and progress lines.
class SilentConsole : public Console {
 public:
  explicit SilentConsole(Console& console) : console_(console) {}
  void write(std::string_view) override {}
  bool readLine(std::string& line) override { return console_.readLine(line); }
  int readKey() override { return console_.readKey(); }

 private:
  Console& console_;
};

// The progress of long iterations goes to the console, timed by the steady clock.
class ConsoleSweepWatch : public SweepWatch {
 public:
  explicit ConsoleSweepWatch(Console& console) : console_(console) {}
  double seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void show(std::string_view utf8) override { console_.write(utf8); }

 private:
  Console& console_;
};

// Installs a watch for the length of the run, unless one is installed already (a test's).
class RunWatch {
 public:
  explicit RunWatch(Console& console) : watch_(console) {
    if (sweepWatch() == nullptr) {
      setSweepWatch(&watch_);
      installed_ = true;
    }
  }
  ~RunWatch() {
    if (installed_) setSweepWatch(nullptr);
  }
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

 private:
  ConsoleSweepWatch watch_;
  bool installed_ = false;
};

class RunDriver {
 public:
  RunDriver(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
            const RunOptions& options)
      : args_(args),
        host_(host),
        phases_(phases),
        options_(options),
        silent_(host.console),
        progress_(options.quiet ? silent_ : host.console) {}

  int run();

 private:
  bool nextDataFile(std::string& name);
  OutputChoice openOutput(const std::string& dataFileName);
  bool createOutput(const std::string& dataFileName);
  void requireReadable(const std::string& dataFileName);
  void complain(const std::string& text);
  void calculate(const std::string& dataFileName);
  bool refuseClash(const std::string& dataFileName, const std::string* reportName);
  void writeResultFiles(const NetworkResults& results, const std::string& dataFileName,
                        const std::string& reportName, PendingFiles& pending);
  void putResultsInPlace(PendingFiles& pending);
  void showVerdict(const NetworkResults& results, bool afterPrinter);
  void endRun();
  void discardSwapFile();

  const std::vector<std::string>& args_;
  NetcalcHost& host_;
  CalculationPhases& phases_;
  RunOptions options_;
  SilentConsole silent_;
  Console& progress_;  // banner and progress lines
  int status_ = kStatusOk;
  std::size_t nextArgument_ = 0;
  bool interactive_ = false;
  std::unique_ptr<SwapFileHost> swapHost_;
  std::unique_ptr<SwapStore> store_;
  std::unique_ptr<NetworkModel> model_ = std::make_unique<NetworkModel>();
  std::unique_ptr<Engine> engine_;               // chosen once from the options
  std::unique_ptr<ReplacementFile> reportFile_;  // null: the printer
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
  engine_ = chooseEngine(options_.calculation,
                         {phases_, *model_, *store_, host_.files, progress_, host_.console});
  interactive_ = nextArgument_ == args_.size();
  // In batch mode every name is known now: files that would replace one another are refused
  // before anything is written.
  for (std::size_t k = nextArgument_; k < args_.size(); ++k) {
    const std::string dataFileName = dataFileNameFor(args_[k]);
    const std::string reportName = batchOutputNameFor(dataFileName);
    if (refuseClash(dataFileName, &reportName)) return kStatusUsage;
  }
  RunWatch watch(progress_);
  progress_.write(msg::kBanner);
  try {
    std::string dataFileName;
    while (nextDataFile(dataFileName)) {
      OutputChoice choice = openOutput(dataFileName);
      if (choice == OutputChoice::kEndOfInput) break;
      if (choice == OutputChoice::kCannotCreate) {
        status_ = kStatusDataFault;
        break;
      }
      if (choice == OutputChoice::kClash) {
        status_ = kStatusUsage;
        break;
      }
      calculate(dataFileName);
    }
  } catch (const FatalError& fault) {
    reportFile_.reset();  // the results of a failed calculation never take the file's name
    host_.errors << fault.message();
    if (options_.faultDetails) host_.errors << fault.detail();
    if (fault.status() == kStatusBadBlock) {
      // An internal fault: its swap file is what there is to inspect.
      host_.errors << formatText(msg::kSwapKept, store_->path().c_str());
    } else {
      discardSwapFile();
    }
    host_.errors.flush();
    host_.console.write(engine_->afterFault(fault));
    return fault.status();
  }
  endRun();
  return status_;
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
        if (refuseClash(dataFileName, nullptr)) return OutputChoice::kClash;
        requireReadable(dataFileName);
        return OutputChoice::kPrinter;
      }
      // A device is used as typed, as DOS took NUL or PRN whatever their extension: the
      // answer /dev/null discards the report instead of making /dev/null.out.
      outputName_ = host_.files.isDevice(answer) ? answer : interactiveOutputNameFor(answer);
      if (refuseClash(dataFileName, &outputName_)) return OutputChoice::kClash;
    } else {
      outputName_ = batchOutputNameFor(dataFileName);
    }
    if (createOutput(dataFileName)) return OutputChoice::kFile;
    if (!interactive_) return OutputChoice::kCannotCreate;
  }
}

// The results file under its temporary name; false, with the message written, when it is
// the data file itself or cannot be created. It is opened before the data file is read, so a
// results file that cannot be created is the complaint even when the data file is missing
// too; the temporary name keeps whatever is under the final name untouched while the data
// file is checked.
bool RunDriver::createOutput(const std::string& dataFileName) {
  if (host_.files.sameFile(outputName_, dataFileName)) {
    complain(formatText(msg::kReportIsDataFile, outputName_.c_str()));
    return false;
  }
  std::error_code error;
  std::unique_ptr<ReplacementFile> file = host_.files.replaceFile(outputName_, error);
  if (!file) {
    complain(formatText(msg::kCannotOpenFile, outputName_.c_str()) +
             formatText(msg::kSystemReason, outputName_.c_str(), error.message().c_str()));
    return false;
  }
  requireReadable(dataFileName);
  reportFile_ = std::move(file);
  return true;
}

// A data file that is not a readable regular file ends the run as the reader would end it,
// before any results file is made.
void RunDriver::requireReadable(const std::string& dataFileName) {
  if (host_.files.checkReadable(dataFileName)) {
    fatalText(kStatusDataFault, formatText(msg::kCannotOpenFile, dataFileName.c_str()));
  }
}

// Whether two files that one network's run writes would replace one another, or a result
// file would replace a data file of the run; if so, the message names both. reportName: null
// for the printer. The report and the export copy keep their own answer when they are the
// data file itself (createOutput, writeExportFile).
bool RunDriver::refuseClash(const std::string& dataFileName, const std::string* reportName) {
  const ResultNames names = resultNames(host_.files, options_.results, dataFileName,
                                        reportName ? *reportName : dataFileName);
  const std::vector<std::string> results = names.all();
  std::vector<std::string> written;
  if (reportName) written.push_back(*reportName);
  written.push_back(exportPath(dataFileName));
  written.insert(written.end(), results.begin(), results.end());
  for (std::size_t a = 0; a < written.size(); ++a) {
    for (std::size_t b = a + 1; b < written.size(); ++b) {
      if (!sameDestination(host_.files, written[a], written[b])) continue;
      complain(formatText(msg::kResultFilesClash, written[a].c_str(), written[b].c_str()));
      return true;
    }
  }
  // Map layers go only where the side file places the nodes: without it they are refused
  // before anything is written.
  const bool maps = !names.geojson.empty() || !names.gpkg.empty();
  if (maps && host_.files.checkReadable(positionsFileFor(dataFileName)) ==
                  std::errc::no_such_file_or_directory) {
    complain(formatText(msg::kNoPositionsFile, positionsFileFor(dataFileName).c_str()));
    return true;
  }
  std::vector<std::string> dataFiles{dataFileName};
  for (std::size_t k = nextArgument_; k < args_.size() && !interactive_; ++k) {
    dataFiles.push_back(dataFileNameFor(args_[k]));
  }
  for (const std::string& result : results) {
    for (const std::string& data : dataFiles) {
      if (!sameDestination(host_.files, result, data)) continue;
      complain(formatText(msg::kResultFileIsDataFileNamed, result.c_str(), data.c_str()));
      return true;
    }
  }
  return false;
}

void RunDriver::complain(const std::string& text) {
  host_.errors << text;
  host_.errors.flush();
}

// The road of one data file: read within the chosen engine's limits, calculated by it, then
// reported and written (the export copy from the file's records).
void RunDriver::calculate(const std::string& dataFileName) {
  PhaseTimer timer;
  const NetworkFile file =
      phases_.readNetwork(progress_, host_.files, dataFileName, engine_->limits());
  NetworkResults results = engine_->calculate(file, timer);
  results.figures.phaseTimes = timer.times();
  results.calculatedAt = calculationTime();

  if (reportFile_) progress_.write(formatText(msg::kWritingTo, outputName_.c_str()));
  const bool toPrinter = !reportFile_;
  const std::string reportName = toPrinter ? dataFileName : outputName_;
  ReportTarget target;
  target.reportFile = std::move(reportFile_);
  target.utf8 = options_.utf8Report;
  target.files = &host_.files;
  target.network = &file;
  target.console = &host_.console;
  target.printer = &host_.printer;
  target.errors = &host_.errors;
  target.sayMissingExportFolder = options_.consoleOnTerminal;
  // Every file of this network's results waits under its temporary name until all are
  // written: an interruption leaves the previous set whole.
  PendingFiles pending;
  target.pending = &pending;
  phases_.writeReport(results, *store_, target, dataFileName);
  if (target.printerFailed || target.exportFailed) status_ = kStatusDataFault;
  if (options_.results.any()) writeResultFiles(results, dataFileName, reportName, pending);
  putResultsInPlace(pending);
  showVerdict(results, toPrinter);
}

// The verdict closes the network's run; the precise solver's engines have said already that
// their design could not reach the target, so only the exact method's line names --precise.
// After the printer's page lines, which end without a line end, it takes a line of its own.
void RunDriver::showVerdict(const NetworkResults& results, bool afterPrinter) {
  const bool warns = results.verdict.warns();
  if (options_.consoleOnTerminal || warns) {
    if (afterPrinter) host_.console.write(msg::kLineEnd);
    host_.console.write(verdictLine(results, !results.precise));
  }
  if (warns && options_.strict && status_ == kStatusOk) status_ = kStatusVerdictWarns;
}

void RunDriver::writeResultFiles(const NetworkResults& results, const std::string& dataFileName,
                                 const std::string& reportName, PendingFiles& pending) {
  for (const ResultFileFailure& failure : netcalc::writeResultFiles(
           host_.files, results, options_.results, dataFileName, reportName, &pending)) {
    const char* path = failure.path.c_str();
    switch (failure.kind) {
      case ResultFileFailure::Kind::kIsDataFile:
        host_.errors << formatText(msg::kReportIsDataFile, path);
        break;
      case ResultFileFailure::Kind::kCannotCreate:
        host_.errors << formatText(msg::kCannotOpenFile, path)
                     << formatText(msg::kSystemReason, path, failure.error.message().c_str());
        break;
      case ResultFileFailure::Kind::kCannotWrite:
        host_.errors << formatText(msg::kCannotWriteFile, path)
                     << formatText(msg::kSystemReason, path, failure.error.message().c_str());
        break;
      case ResultFileFailure::Kind::kSideFileNotRegular:
        host_.errors << formatText(msg::kSideFileNotRegular, path);
        break;
      case ResultFileFailure::Kind::kSideFileTooLarge:
        host_.errors << formatText(msg::kSideFileTooLarge, path);
        break;
      case ResultFileFailure::Kind::kSideFileCannotRead:
        host_.errors << formatText(msg::kSideFileCannotRead, path)
                     << formatText(msg::kSystemReason, path, failure.error.message().c_str());
        break;
      case ResultFileFailure::Kind::kBadNodePosition:
        host_.errors << formatText(msg::kBadNodePosition, path)
                     << formatText(msg::kFieldLocation, path, failure.line,
                                   markupText(failure.field).c_str());
        break;
      case ResultFileFailure::Kind::kNoPositions:
        host_.errors << formatText(msg::kNoPositionsFile, path);
        break;
      case ResultFileFailure::Kind::kMapLayer:
        host_.errors << formatText(msg::kMapLayerFailed, path, failure.reason.c_str());
        break;
    }
    // A map layer without node positions is a fault of the command line: status 2 stands.
    const bool noPositions = failure.kind == ResultFileFailure::Kind::kNoPositions;
    if (noPositions || status_ != kStatusMapWithoutPositions) {
      status_ = noPositions ? kStatusMapWithoutPositions : kStatusResultFileFailed;
    }
  }
  host_.errors.flush();
}

// The normal end of one network: its files take their names together. A rename that fails
// (rare: the temporary file is in the same folder) is told as a write that failed would be.
void RunDriver::putResultsInPlace(PendingFiles& pending) {
  for (const PendingFiles::Failure& failure : pending.commitAll()) {
    const char* path = failure.name.c_str();
    const std::string reason =
        formatText(msg::kSystemReason, path, failure.error.message().c_str());
    switch (failure.role) {
      case PendingFiles::Role::kReport:
        fatalText(kStatusDataFault, formatText(msg::kCannotWriteFile, path) + reason);
        break;
      case PendingFiles::Role::kExport: {
        ExportResult exported;
        exported.status = ExportResult::Status::kFailed;
        exported.path = failure.name;
        exported.error = failure.error;
        host_.console.write(exportConsoleLine(exported));
        break;
      }
      case PendingFiles::Role::kResult:
        host_.errors << formatText(msg::kCannotWriteFile, path) << reason;
        break;
    }
    status_ = kStatusDataFault;
  }
  host_.errors.flush();
}

// A normal end: the swap file (and its folder) go; a missing one is no error.
void RunDriver::endRun() {
  store_->close();
  swapHost_->removeSwapFile();
}

// The end of a run that a fault of its data or its files ended: the swap file goes too. A
// close that fails changes nothing: the file is removed all the same. A folder that holds a
// kept print spool stays with it.
void RunDriver::discardSwapFile() {
  try {
    store_->close();
  } catch (const FatalError&) {
  }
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
