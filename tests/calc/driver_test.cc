#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc/driver/options.h"
#include "calc/driver/run_driver.h"
#include "calc/host/files_posix.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::MemoryFileSystem;
using testing::MemoryPrinter;
using testing::MemorySwapHost;
using testing::ScriptedConsole;

// Hands the driver a swap host that the test keeps and inspects afterwards.
class ForwardingSwapHost : public SwapFileHost {
 public:
  explicit ForwardingSwapHost(SwapFileHost& target) : target_(target) {}
  std::unique_ptr<BlockFile> openSwapFile() override { return target_.openSwapFile(); }
  std::string swapPath() const override { return target_.swapPath(); }
  void removeSwapFile() override { target_.removeSwapFile(); }

 private:
  SwapFileHost& target_;
};

// Records every phase call. The reader stand-in shows its console line and saves a block,
// as the real reader does, so that the swap file exists from then on; the report stand-in
// writes a line into the results file it is handed and closes the store.
class RecordingPhases : public CalculationPhases {
 public:
  std::vector<std::string> calls;
  int16_t loopsResult = 1;
  std::string faultIn;  // the phase that ends the run
  FatalError fault{kStatusDataFault, "fault"};
  Printer* printerSeen = nullptr;
  bool utf8Seen = false;
  bool printerFails = false;  // the report finds that the printer cannot be opened
  bool preciseSeen = false;   // the results handed to the report say "calculated precisely"
  bool steadyStateSeen = false;
  // What every refinement and the --large calculation count, and what the report is handed.
  RefinementStats counted;
  RunFigures solverCounted;
  RunFigures figuresSeen;

  NetworkFile readNetwork(Console& console, FileSystem&, const std::string& name,
                          const ReaderLimits& limits) override {
    record((limits.wideIntegers ? "read large " : "read ") + name);
    console.write(formatText(msg::kReading, name.c_str()));
    return {};
  }
  void projectNetwork(const NetworkFile&, NetworkModel&, SwapStore& store) override {
    record("project");
    SectionInts given{};
    store.save<kGivenPipeBlock>(given);
  }
  void analyseGraph(NetworkModel&, SwapStore&) override { record("analyse"); }
  int16_t formLoops(NetworkModel&, SwapStore&) override {
    record("loops");
    return loopsResult;
  }
  void distributeInitialFlows(NetworkModel&, SwapStore&) override { record("flows"); }
  void chooseInitialPipes(NetworkModel&, SwapStore&) override { record("pipes"); }
  void refineDiameters(NetworkModel&, SwapStore&, Console&, RefinementStats& stats) override {
    record("refine");
    stats = counted;
  }
  NetworkResults gatherResults(const NetworkModel&, SwapStore&) override {
    record("results");
    return {};
  }
  void writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                   const std::string& name) override {
    record("report " + name + (target.reportFile ? " to file" : " to printer"));
    printerSeen = target.printer;
    if (target.reportFile) {
      target.reportFile->stream() << "report of " << name;
      if (const std::error_code error = target.reportFile->commit())
        throw FatalError(kStatusDataFault, "cannot write: " + error.message());
    }
    target.reportFile.reset();
    utf8Seen = target.utf8;
    preciseSeen = results.precise;
    steadyStateSeen = results.steadyState.has_value();
    figuresSeen = results.figures;
    if (printerFails) target.printerFailed = true;
    store.close();
  }

  NetworkRecords takeRecords(NetworkModel&, SwapStore&) override {
    record("records");
    return {};
  }
  void refineDiametersPrecisely(NetworkModel&, SwapStore&, Console&, const NetworkRecords&,
                                RefinementStats& stats, RunFigures& figures) override {
    record("refine precisely");
    stats = counted;
    figures = solverCounted;
  }
  SteadyStateCheck verifySteadyState(NetworkModel&, SwapStore&, Console&,
                                     const NetworkRecords&) override {
    record("verify");
    return {};
  }
  NetworkResults calculateLargeNetwork(const NetworkFile&, SwapStore& store, Console&,
                                       RefinementStats& stats, RunFigures& figures) override {
    record("calculate large");
    SectionInts given{};
    store.save<kGivenPipeBlock>(given);
    stats = counted;
    figures = solverCounted;
    return {};
  }

 private:
  void record(const std::string& call) {
    calls.push_back(call);
    if (call.starts_with(faultIn) && !faultIn.empty()) throw fault;
  }
};

// Texts written out here, not taken from messages.h, so that a changed text shows.
const std::string kBanner = "Проектирование и расчет газопроводов, версия 1.3 - Зелар ";
const std::string kAskData = "\n\rИмя файла с данными ? ";
const std::string kAskOutput =
    "Печать результатов:\n\rEnter - на принтер, иначе введите имя файла: ";

// The driver with a recording stand-in for the phases and the host in memory.
struct DriverRig {
  int run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    NetcalcHost host{console, files, printer, errors, [this](char drive) {
                       drives.push_back(drive);
                       return std::make_unique<ForwardingSwapHost>(swap);
                     }};
    return runNetcalc(args, host, phases, options);
  }
  // Data files that exist (the driver checks them before it creates any results file).
  void giveData(const std::vector<std::string>& names) {
    for (const std::string& name : names) files.files[name] = "data of " + name;
  }
  // The calls of one complete calculation with initial sizing.
  static std::vector<std::string> fullRun(const std::string& data, const std::string& target) {
    return {"read " + data, "project", "analyse",
            "loops",        "flows",   "pipes",
            "refine",       "results", "report " + data + " " + target};
  }

  ScriptedConsole console;
  MemoryFileSystem files;
  MemoryPrinter printer;
  std::ostringstream errors;
  MemorySwapHost swap;
  std::vector<char> drives;
  RecordingPhases phases;
};

class DriverTest : public ::testing::Test, public DriverRig {};

TEST_F(DriverTest, BatchNamesAndDrive) {
  const std::string longName(100, 'n');  // beyond the 79 characters of the old buffers
  struct Case {
    std::vector<std::string> args;
    char drive;
    std::vector<std::string> reads;    // data files read, in order
    std::vector<std::string> outputs;  // results files written, in order
  };
  const Case cases[] = {
      {{"net"}, 'C', {"net.dat"}, {"net.out"}},
      {{"a.b.c"}, 'C', {"a.b.c"}, {"a.b.out"}},
      {{"x.txt"}, 'C', {"x.txt"}, {"x.out"}},
      {{"D:\\net.dat", "net"}, 'D', {"net.dat"}, {"net.out"}},
      {{"e:", "one", "two.v2"}, 'e', {"one.dat", "two.v2"}, {"one.out", "two.out"}},
      {{"work.v2/net"}, 'C', {"work.v2/net.dat"}, {"work.v2/net.out"}},
      {{"..\\data\\net"}, 'C', {"..\\data\\net.dat"}, {"..\\data\\net.out"}},
      {{"net."}, 'C', {"net."}, {"net.out"}},
      {{longName}, 'C', {longName + ".dat"}, {longName + ".out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    phases.calls.clear();
    files.files.clear();
    drives.clear();
    giveData(c.reads);
    ASSERT_EQ(run(c.args), kStatusOk);
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < c.reads.size(); ++k) {
      for (const std::string& call : fullRun(c.reads[k], "to file")) expected.push_back(call);
      ASSERT_TRUE(files.files.count(c.outputs[k]));
      EXPECT_EQ(files.files[c.outputs[k]], "report of " + c.reads[k]);
    }
    EXPECT_EQ(phases.calls, expected);
    EXPECT_EQ(files.files.size(), c.reads.size() + c.outputs.size());
    EXPECT_EQ(drives, std::vector<char>{c.drive});
    EXPECT_EQ(errors.str(), "");
  }
}

TEST_F(DriverTest, BatchTranscriptAndEndOfRun) {
  giveData({"net.dat"});
  ASSERT_EQ(run({"net"}), kStatusOk);
  EXPECT_EQ(console.output, kBanner + "Ввод данных net.dat ...\n\r" + "Анализ графа сети ...\n\r" +
                                "Начальный подбор диаметров ...\n\r" + "Вывод в файл net.out\n\r");
  EXPECT_TRUE(swap.removed);
}

// On a terminal every calculation ends with its verdict (here a check without nodes, which
// has nothing to warn of); elsewhere a clean run's console stays as it always was.
TEST_F(DriverTest, OnATerminalTheVerdictClosesEveryCalculation) {
  giveData({"net.dat"});
  RunOptions options;
  options.quiet = true;
  options.consoleOnTerminal = true;
  ASSERT_EQ(run({"net"}, options), kStatusOk);
  EXPECT_EQ(console.output,
            "Итог проверки: давлений ниже нуля нет, наименьшее давление 0.00 в точке 0\n\r");
  console.output.clear();
  options.consoleOnTerminal = false;
  options.strict = true;
  ASSERT_EQ(run({"net"}, options), kStatusOk);
  EXPECT_EQ(console.output, "");
}

TEST_F(DriverTest, PreciseSolverOptionsTakeTheirRoads) {
  struct Case {
    CalculationOptions calculation;
    std::vector<std::string> calls;
    bool precise, steadyState;
  };
  const std::string report = "report net.dat to file";
  const Case cases[] = {
      {{.verify = true},
       {"read net.dat", "project", "records", "analyse", "loops", "flows", "pipes", "refine",
        "verify", "results", report},
       false,
       true},
      // The precise design starts from flows and sizes of its own, not the method's.
      {{.precise = true},
       {"read net.dat", "project", "records", "analyse", "loops", "refine precisely", "results",
        report},
       true,
       false},
      {{.large = true}, {"read large net.dat", "calculate large", report}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls[1]);
    phases.calls.clear();
    files.files.clear();
    giveData({"net.dat"});
    ASSERT_EQ(
        run({"net"},
            RunOptions{
                .quiet = false, .utf8Report = false, .results = {}, .calculation = c.calculation}),
        kStatusOk);
    EXPECT_EQ(phases.calls, c.calls);
    EXPECT_EQ(phases.preciseSeen, c.precise);
    EXPECT_EQ(phases.steadyStateSeen, c.steadyState);
  }
}

// Each engine hands the report the counts of its own steps and the times of its own phases
// (the precise engine's parts of a design after the phase that holds them), and shows on the
// console, in a quiet run too, what is a result: a design that ended below its target (the precise
// solver's engines only: the loop balancing's ends there silently), and with --large --verify that
// its result is the steady state already.
TEST_F(DriverTest, EachEngineFillsTheFiguresOfItsOwnSteps) {
  phases.counted.passes = 3;
  phases.counted.balancing.balancings = 5;
  phases.counted.balancing.sweeps = 17;
  phases.counted.belowTarget = true;
  phases.solverCounted.preciseSolves = 4;
  phases.solverCounted.newtonSteps = 9;
  phases.solverCounted.preciseImbalance = 0.5;
  // A part of the precise engine's design, handed on after the phase that holds it.
  phases.solverCounted.phaseTimes = {{"design_trim", 0.25}};
  const std::string belowTarget = msg::kSteadyStateBelowTarget;
  const std::string isTheResult = msg::kSteadyStateIsTheResult;
  struct Case {
    const char* engine;
    CalculationOptions calculation;
    int solves;
    std::vector<std::string> phaseNames;
    std::string console;
  } cases[] = {
      {"exact", {}, 0, {"read", "analyse", "loops", "initial_sizing", "refine", "results"}, ""},
      {"exact, verified",
       {.verify = true},
       0,
       {"read", "analyse", "loops", "initial_sizing", "refine", "verify", "results"},
       ""},
      {"precise",
       {.precise = true},
       4,
       {"read", "analyse", "loops", "initial_sizing", "refine", "design_trim", "results"},
       belowTarget},
      {"large", {.large = true}, 4, {"read", "calculate", "design_trim"}, belowTarget},
      {"large, verified",
       {.verify = true, .large = true},
       4,
       {"read", "calculate", "design_trim"},
       belowTarget + isTheResult},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    console.output.clear();
    giveData({"net.dat"});
    RunOptions options;
    options.quiet = true;
    options.calculation = c.calculation;
    ASSERT_EQ(run({"net"}, options), kStatusOk);
    const RunFigures& f = phases.figuresSeen;
    EXPECT_EQ(f.refinementPasses, 3);
    EXPECT_EQ(f.balancings, 5);
    EXPECT_EQ(f.balancingSweeps, 17);
    EXPECT_EQ(f.preciseSolves, c.solves);
    EXPECT_EQ(f.newtonSteps, c.solves == 0 ? 0 : 9);
    EXPECT_EQ(f.preciseImbalance, c.solves == 0 ? 0.0 : 0.5);
    std::vector<std::string> names;
    for (const PhaseTime& t : f.phaseTimes) {
      names.push_back(t.phase);
      EXPECT_GE(t.seconds, 0) << t.phase;
      if (t.phase == "design_trim") {
        EXPECT_EQ(t.seconds, 0.25);
      }
    }
    EXPECT_EQ(names, c.phaseNames);
    EXPECT_EQ(console.output, c.console);
  }
}

// "Сеть слишком велика" from the model's reader is followed on the console by the line that
// names --large; with --large itself, nothing follows.
TEST_F(DriverTest, OnlyTheModelsEnginesNameLargeAfterANetworkTooLarge) {
  phases.faultIn = "read";
  phases.fault = FatalError(kStatusDataFault, msg::kTooLarge);
  const struct {
    CalculationOptions calculation;
    std::string console;
  } cases[] = {{{}, msg::kTooLargeTryLarge},
               {{.precise = true}, msg::kTooLargeTryLarge},
               {{.large = true}, ""}};
  for (const auto& c : cases) {
    console.output.clear();
    giveData({"net.dat"});
    RunOptions options;
    options.quiet = true;
    options.calculation = c.calculation;
    EXPECT_EQ(run({"net"}, options), kStatusDataFault);
    EXPECT_EQ(console.output, c.console);
  }
  // Another fault is followed by nothing.
  phases.fault = FatalError(kStatusDataFault, "Ошибка в параметрах\n");
  console.output.clear();
  EXPECT_EQ(run({"net"}), kStatusDataFault);
  EXPECT_EQ(console.output.find("--large"), std::string::npos);
}

TEST_F(DriverTest, CheckCalculationSkipsInitialSizing) {
  phases.loopsResult = 0;
  giveData({"net.dat"});
  ASSERT_EQ(run({"net"}), kStatusOk);
  EXPECT_EQ(phases.calls,
            (std::vector<std::string>{"read net.dat", "project", "analyse", "loops", "refine",
                                      "results", "report net.dat to file"}));
  EXPECT_EQ(console.output.find("Начальный подбор"), std::string::npos);
}

TEST_F(DriverTest, ResultFilesFollowTheReportAndAFailureEndsTheRunWithStatus1) {
  RunOptions options;
  options.results.json = true;
  giveData({"a.b", "net.dat"});
  ASSERT_EQ(run({"a.b", "net"}, options), kStatusOk);
  // --json alone: the report's name with ".json", for every data file.
  EXPECT_TRUE(files.files.count("a.json") && files.files.count("net.json"));

  options.results.csvPrefix = "tables/net";
  files.unwritable["tables/net.nodes.csv"] = true;
  ASSERT_EQ(run({"net"}, options), 1);
  EXPECT_TRUE(files.files.count("tables/net.sections.csv"));
  EXPECT_EQ(errors.str(),
            "Не могу открыть файл 'tables/net.nodes.csv'\n"
            "tables/net.nodes.csv: Permission denied\n");
  EXPECT_TRUE(swap.removed);

  // For the printer the data file's name stands in for the report's.
  files.files.erase("net.json");
  console.lines = {"net", "", ""};
  options.results.csvPrefix.clear();
  ASSERT_EQ(run({}, options), kStatusOk);
  EXPECT_TRUE(files.files.count("net.json"));
}

// A side file that is refused: the schematic is not written (an older one stays), the
// message names the file (and the line of a bad position), the other results are written
// and the run ends with status 1.
TEST(DriverSideFileTest, ARefusedSideFileLeavesTheSchematicOutAndEndsWithStatus1) {
  const struct {
    const char* what;
    std::function<void(DriverRig&)> arrange;
    std::string errors;
  } cases[] = {
      {"a device", [](DriverRig& t) { t.files.devices.insert("net.xy"); },
       "Схема сети не записана: 'net.xy' - не обычный файл\n"},
      {"a folder", [](DriverRig& t) { t.files.folders.insert("net.xy"); },
       "Схема сети не записана: 'net.xy' - не обычный файл\n"},
      {"beyond 1 MB and 64 bytes a node",
       [](DriverRig& t) { t.files.files["net.xy"] = std::string((1 << 20) + 1, ' '); },
       "Схема сети не записана: файл 'net.xy' слишком велик для сети\n"},
      {"unreadable",
       [](DriverRig& t) {
         t.files.files["net.xy"] = "1 0 0\n";
         t.files.unreadable.insert("net.xy");
       },
       "Схема сети не записана: не могу прочесть файл 'net.xy'\nnet.xy: Permission denied\n"},
      {"a position at infinity",
       [](DriverRig& t) { t.files.files["net.xy"] = "# x y\r\n1 0 0\r\n2 5 -1e309\r\n"; },
       "Схема сети не записана: неверное положение узла в файле 'net.xy'\n"
       "net.xy:3: '-1e309'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriverRig t;
    t.giveData({"net.dat"});
    t.files.files["net.svg"] = "older picture";
    c.arrange(t);
    RunOptions options;
    options.results.json = options.results.svg = true;
    options.results.htmlPath = "page.html";
    EXPECT_EQ(t.run({"net"}, options), 1);
    EXPECT_EQ(t.errors.str(), c.errors);
    EXPECT_EQ(t.files.files["net.svg"], "older picture");
    EXPECT_FALSE(t.files.files.count("page.html"));
    EXPECT_TRUE(t.files.files.count("net.json") && t.files.files.count("net.out"));
  }
}

TEST_F(DriverTest, InteractiveOutputAnswers) {
  struct Case {
    std::string answer;
    std::string output;  // empty: the printer
  };
  const Case cases[] = {
      {"res", "res.out"}, {"res.lst", "res.lst"}, {"", ""}, {"/dev/null", "/dev/null"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    phases.calls.clear();
    files.files.clear();
    console.output.clear();
    console.lines = {"net", c.answer, ""};
    giveData({"net.dat"});
    files.devices = {"/dev/null"};
    ASSERT_EQ(run({}), kStatusOk);
    const std::string target = c.output.empty() ? "to printer" : "to file";
    EXPECT_EQ(phases.calls, fullRun("net.dat", target));
    EXPECT_EQ(phases.printerSeen, &printer);
    std::string expected = kBanner + kAskData + kAskOutput + "Ввод данных net.dat ...\n\r" +
                           "Анализ графа сети ...\n\r" + "Начальный подбор диаметров ...\n\r";
    if (!c.output.empty()) {
      expected += "Вывод в файл " + c.output + "\n\r";
      EXPECT_EQ(files.files[c.output], "report of net.dat");
    }
    EXPECT_EQ(console.output, expected + kAskData);
    EXPECT_EQ(files.files.size(), c.output.empty() ? 1u : 2u);
  }
}

TEST_F(DriverTest, InteractiveRunsUntilEmptyAnswerOnDriveArgument) {
  console.lines = {"a", "ra", "b.net", "rb", ""};
  giveData({"a.dat", "b.net"});
  ASSERT_EQ(run({"D:\\net.dat"}), kStatusOk);  // the drive argument alone: interactive
  std::vector<std::string> expected = fullRun("a.dat", "to file");
  for (const std::string& call : fullRun("b.net", "to file")) expected.push_back(call);
  EXPECT_EQ(phases.calls, expected);
  EXPECT_EQ(drives, std::vector<char>{'D'});
  EXPECT_TRUE(files.files.count("ra.out") && files.files.count("rb.out"));
}

TEST_F(DriverTest, EndOfDialogueEndsTheRunNormally) {
  struct Case {
    const char* what;
    std::deque<std::string> lines;
    std::string console;
  };
  const Case cases[] = {
      {"empty first answer", {""}, kBanner + kAskData},
      {"end of input at the data-file prompt", {}, kBanner + kAskData},
      {"end of input at the output prompt", {"net"}, kBanner + kAskData + kAskOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    swap.removed = false;
    console.output.clear();
    console.lines = c.lines;
    EXPECT_EQ(run({"D:"}), kStatusOk);
    EXPECT_EQ(console.output, c.console);
    EXPECT_TRUE(phases.calls.empty());
    EXPECT_TRUE(swap.removed);
    EXPECT_EQ(swap.opens, 0);  // never created, and removing it raised no complaint
    EXPECT_EQ(errors.str(), "");
    EXPECT_TRUE(files.files.empty());
  }
}

TEST_F(DriverTest, InteractiveOutputThatCannotBeCreatedIsAskedAgain) {
  files.unwritable["bad.out"] = true;
  console.lines = {"net", "bad", "net.dat", "good", ""};
  giveData({"net.dat"});
  ASSERT_EQ(run({}), kStatusOk);
  EXPECT_EQ(errors.str(),
            "Не могу открыть файл 'bad.out'\nbad.out: Permission denied\n"
            "Файл результатов 'net.dat' - это файл с данными\n");
  const std::string asked = kBanner + kAskData + kAskOutput + kAskOutput + kAskOutput;
  EXPECT_EQ(console.output.substr(0, asked.size()), asked);
  EXPECT_EQ(phases.calls, fullRun("net.dat", "to file"));
  EXPECT_EQ(files.files["good.out"], "report of net.dat");
  EXPECT_EQ(files.files["net.dat"], "data of net.dat");
}

// A results file that cannot be created is a failure of the run: its message and the
// system's reason, the remaining files skipped, status 1.
TEST_F(DriverTest, BatchOutputThatCannotBeCreatedEndsTheRunWithOne) {
  files.unwritable["b.out"] = true;
  giveData({"a.dat", "b.dat", "c.dat"});
  ASSERT_EQ(run({"a", "b", "c"}), kStatusDataFault);
  EXPECT_EQ(errors.str(), "Не могу открыть файл 'b.out'\nb.out: Permission denied\n");
  EXPECT_EQ(phases.calls, fullRun("a.dat", "to file"));  // b and c are never read
  EXPECT_TRUE(swap.removed);                             // the swap file of a.dat went
  EXPECT_EQ(files.files.count("c.out"), 0u);
}

// The results file is opened before the data file is read, so when neither can be had the
// results file is the one complained about: batch mode ends the run, the interactive mode
// asks again (and the end of the dialogue then ends the run normally).
TEST_F(DriverTest, ResultsFileThatCannotBeCreatedIsNamedBeforeAMissingDataFile) {
  files.unwritable["net.out"] = true;
  EXPECT_EQ(run({"net"}), kStatusDataFault);
  EXPECT_EQ(errors.str(), "Не могу открыть файл 'net.out'\nnet.out: Permission denied\n");
  EXPECT_TRUE(phases.calls.empty());

  DriverRig asked;
  asked.files.unwritable["bad.out"] = true;
  asked.console.lines = {"net", "bad"};
  EXPECT_EQ(asked.run({}), kStatusOk);
  EXPECT_EQ(asked.errors.str(), "Не могу открыть файл 'bad.out'\nbad.out: Permission denied\n");
  EXPECT_EQ(asked.console.output, kBanner + kAskData + kAskOutput + kAskOutput);
  EXPECT_TRUE(asked.phases.calls.empty());
  EXPECT_TRUE(asked.files.files.empty());

  // A results file that is the data file is refused as such, also when it may not be
  // written.
  DriverRig same;
  same.giveData({"net.out"});
  same.files.unwritable["net.out"] = true;
  EXPECT_EQ(same.run({"net.out"}), kStatusDataFault);
  EXPECT_EQ(same.errors.str(), "Файл результатов 'net.out' - это файл с данными\n");
}

// A fault of the data ends the run with its message and takes the swap file with it; an
// internal fault keeps the swap file for inspection and names it.
TEST_F(DriverTest, FaultEndsTheRunWithItsMessageAndOnlyAnInternalOneKeepsTheSwapFile) {
  phases.faultIn = "analyse";
  phases.fault = FatalError(kStatusDataFault, "Несвязный граф: точка 7\n");
  giveData({"net.dat", "other.dat"});
  EXPECT_EQ(run({"net", "other"}), kStatusDataFault);
  EXPECT_EQ(errors.str(), "Несвязный граф: точка 7\n");
  EXPECT_EQ(phases.calls, (std::vector<std::string>{"read net.dat", "project", "analyse"}));
  EXPECT_TRUE(swap.removed);

  DriverRig internal;
  internal.phases.faultIn = "analyse";
  internal.phases.fault = FatalError(kStatusBadBlock, "Abnormal program termination\n");
  internal.giveData({"net.dat"});
  EXPECT_EQ(internal.run({"net"}), kStatusBadBlock);
  EXPECT_EQ(internal.errors.str(),
            "Abnormal program termination\n"
            "Временный файл оставлен для разбора: '/tmp/netcalc-test/netcalc.$$$'\n");
  EXPECT_FALSE(internal.swap.removed);
  EXPECT_EQ(internal.swap.bytes.size(), 3610u);  // block 5 as the reader saved it
}

// Every way in which a data file or its results file fails, before and after the
// calculation: the exact messages, the status, and the results file of an earlier run,
// which stays as it was.
TEST_F(DriverTest, FailuresLeaveThePreviousResultsInPlace) {
  struct Case {
    const char* what;
    std::function<void(DriverRig&)> arrange;
    std::vector<std::string> args;
    int status;
    std::string errors;
    std::vector<std::string> calls;
  };
  const std::string old = "results of an earlier run";
  const Case cases[] = {
      {"data file missing",
       [](DriverRig& t) { t.files.files.erase("net.dat"); },
       {"net", "b"},
       1,
       "Не могу открыть файл 'net.dat'\n",
       {}},
      {"data file unreadable",
       [](DriverRig& t) { t.files.unreadable.insert("net.dat"); },
       {"net"},
       1,
       "Не могу открыть файл 'net.dat'\n",
       {}},
      {"data file a folder",
       [](DriverRig& t) {
         t.files.files.erase("net.dat");
         t.files.folders.insert("net.dat");
       },
       {"net"},
       1,
       "Не могу открыть файл 'net.dat'\n",
       {}},
      {"results file is the data file",
       [](DriverRig&) {},
       {"net.out", "b"},
       1,
       "Файл результатов 'net.out' - это файл с данными\n",
       {}},
      {"results file a link to the data file",
       [](DriverRig& t) { t.files.links["net.out"] = "net.dat"; },
       {"net", "b"},
       1,
       "Файл результатов 'net.out' - это файл с данными\n",
       {}},
      {"results file a folder",
       [](DriverRig& t) { t.files.folders.insert("net.out"); },
       {"net", "b"},
       1,
       "Не могу открыть файл 'net.out'\nnet.out: Is a directory\n",
       {}},
      {"fault in a phase",
       [](DriverRig& t) {
         t.phases.faultIn = "refine";
         t.phases.fault = FatalError(kStatusDataFault, "Увязка потоков не сходится\n");
       },
       {"net", "b"},
       1,
       "Увязка потоков не сходится\n",
       {"read net.dat", "project", "analyse", "loops", "flows", "pipes", "refine"}},
      {"results not written whole",
       [](DriverRig& t) { t.files.fullDisk.insert("net.out"); },
       {"net", "b"},
       1,
       "cannot write: No space left on device",
       fullRun("net.dat", "to file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverRig t;
    t.giveData({"net.dat", "b.dat", "net.out"});
    t.files.files["net.out"] = old;
    c.arrange(t);
    EXPECT_EQ(t.run(c.args), c.status);
    EXPECT_EQ(t.errors.str(), c.errors);
    EXPECT_EQ(t.phases.calls, c.calls);  // b is never calculated
    EXPECT_EQ(t.files.files["net.out"], old);
    if (t.files.files.count("net.dat")) {
      EXPECT_EQ(t.files.files["net.dat"], "data of net.dat");
    }
    EXPECT_FALSE(t.files.files.count("b.out"));
  }
}

// A printer that cannot be opened does not stop an interactive run, but the run does not
// end as a success.
TEST_F(DriverTest, PrinterThatCannotBeOpenedEndsTheRunWithOne) {
  phases.printerFails = true;
  giveData({"net.dat", "two.dat"});
  console.lines = {"net", "", "two", "two", ""};
  EXPECT_EQ(run({}), kStatusDataFault);
  EXPECT_EQ(phases.calls.size(), 2 * fullRun("net.dat", "to printer").size());
}

// A fault is one message on the standard error stream. The line that points at the field of
// the data file that failed follows it only when asked for (a person at a terminal): the
// message itself stays as it is, also the one that has no line end.
TEST_F(DriverTest, FaultDetailIsWrittenOnlyWhenAsked) {
  phases.faultIn = "read";
  phases.fault = FatalError(kStatusDataFault, "Повторение участков: 4,2", "\nnet.dat:12: '3'\n");
  giveData({"net.dat"});
  EXPECT_EQ(run({"net"}), kStatusDataFault);
  EXPECT_EQ(errors.str(), "Повторение участков: 4,2");

  DriverRig shown;
  shown.phases.faultIn = "read";
  shown.phases.fault = phases.fault;
  shown.giveData({"net.dat"});
  RunOptions detailed;
  detailed.faultDetails = true;
  EXPECT_EQ(shown.run({"net"}, detailed), kStatusDataFault);
  EXPECT_EQ(shown.errors.str(), "Повторение участков: 4,2\nnet.dat:12: '3'\n");
}

TEST_F(DriverTest, QuietRunShowsPromptsButNoBannerOrProgress) {
  giveData({"net.dat"});
  ASSERT_EQ(run({"net"}, RunOptions{.quiet = true, .utf8Report = true, .results = {}}), kStatusOk);
  EXPECT_EQ(console.output, "");
  EXPECT_TRUE(phases.utf8Seen);
  EXPECT_EQ(files.files["net.out"], "report of net.dat");

  console.lines = {"net", "res", ""};
  ASSERT_EQ(run({}, RunOptions{.quiet = true, .utf8Report = false, .results = {}}), kStatusOk);
  EXPECT_EQ(console.output, kAskData + kAskOutput + kAskData);
  EXPECT_FALSE(phases.utf8Seen);
}

TEST_F(DriverTest, SwapFileThatCannotBeCreatedEndsWithStatusFour) {
  swap.failOpen = true;
  giveData({"net.dat"});
  EXPECT_EQ(run({"net"}), kStatusNoSwapFile);
  EXPECT_EQ(errors.str(), "Не могу открыть временный файл '/tmp/netcalc-test/netcalc.$$$'\n");
}

// The real swap host on a drive without a directory: the message names the path it tried.
TEST(DriverOnHostTest, MissingDriveDirectoryEndsWithStatusFour) {
  struct stat status {};
  if (stat("/mnt/q", &status) == 0) GTEST_SKIP() << "/mnt/q exists here";
  ScriptedConsole console;
  MemoryFileSystem files;
  MemoryPrinter printer;
  std::ostringstream errors;
  NetcalcHost host{console, files, printer, errors,
                   [](char drive) -> std::unique_ptr<SwapFileHost> {
                     return PosixSwapFileHost::forDrive(drive);
                   }};
  RecordingPhases phases;
  files.files["net.dat"] = "data";
  EXPECT_EQ(runNetcalc({"Q:", "net"}, host, phases), kStatusNoSwapFile);
  EXPECT_EQ(errors.str(), "Не могу открыть временный файл '/mnt/q/netcalc-XXXXXX/netcalc.$$$'\n");
}

TEST(OptionsTest, LeadingOptions) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string printer;
    std::vector<std::string> operands;
    std::string badOption;
    bool quiet = false;
    bool utf8 = false;
  };
  const Case cases[] = {
      {{}, Action::kRun, "", {}, ""},
      {{"D:", "net"}, Action::kRun, "", {"D:", "net"}, ""},
      {{"--help", "net"}, Action::kHelp, "", {"net"}, ""},
      {{"-h"}, Action::kHelp, "", {}, ""},
      {{"--version"}, Action::kVersion, "", {}, ""},
      {{"-V", "-h"}, Action::kHelp, "", {}, ""},
      {{"-V"}, Action::kVersion, "", {}, ""},
      {{"--printer=/tmp/lp", "net"}, Action::kRun, "/tmp/lp", {"net"}, ""},
      {{"--printer", "/tmp/lp", "net"}, Action::kRun, "/tmp/lp", {"net"}, ""},
      {{"--printer", "-q"}, Action::kRun, "-q", {}, ""},
      {{"-q", "--utf8", "net"}, Action::kRun, "", {"net"}, "", true, true},
      {{"--quiet"}, Action::kRun, "", {}, "", true},
      {{"--", "--help"}, Action::kRun, "", {"--help"}, ""},
      {{"--", "a", "-q"}, Action::kRun, "", {"a", "-q"}, ""},
      {{"-", "x"}, Action::kRun, "", {"-", "x"}, ""},
      {{"net", "--help"}, Action::kUsageError, "", {}, "--help"},
      {{"quarter", "--printer=x"}, Action::kUsageError, "", {}, "--printer=x"},
      {{"D:", "-q"}, Action::kUsageError, "", {}, "-q"},
      {{"--colour"}, Action::kUsageError, "", {}, "--colour"},
      {{"-x", "net"}, Action::kUsageError, "", {}, "-x"},
      {{"--printer="}, Action::kUsageError, "", {}, "--printer="},
      {{"--printer"}, Action::kUsageError, "", {}, "--printer"},
      {{"--printerx"}, Action::kUsageError, "", {}, "--printerx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)"
                                : c.args[0] + " ... (" + std::to_string(c.args.size()) + ")");
    CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.printer, c.printer);
    if (c.action != Action::kUsageError) {
      EXPECT_EQ(line.operands, c.operands);
    }
    EXPECT_EQ(line.badOption, c.badOption);
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.utf8Report, c.utf8);
  }
}

TEST(OptionsTest, PreciseSolverOptions) {
  const CommandLine both = parseCommandLine({"--verify", "--precise", "net"});
  EXPECT_EQ(both.action, CommandLine::Action::kRun);
  EXPECT_TRUE(both.calculation.verify);
  EXPECT_TRUE(both.calculation.precise);
  EXPECT_EQ(both.operands, std::vector<std::string>{"net"});
  const CommandLine none = parseCommandLine({"--", "--verify"});
  EXPECT_FALSE(none.calculation.verify);
  EXPECT_EQ(none.operands, std::vector<std::string>{"--verify"});
}

const std::string kUsageLine =
    "Вызов: netcalc [-h] [-V] [-q] [--utf8] [--printer ПУТЬ] [--json[=ПУТЬ]]\n"
    "               [--csv=ПРЕФИКС] [--svg[=ПУТЬ]] [--html=ПУТЬ] [--geojson[=ПУТЬ]]\n"
    "               [--gpkg=ПУТЬ] [--verify] [--precise] [--large] [--strict]\n"
    "               [--outages[=НАБОР]] [--reserve] [--reliable] [-j N]\n"
    "               [--] [X:] [файл ...]\n";

TEST(OptionsTest, AnswersGoToTheirStreamsWithTheirStatus) {
  const HelpPlaces places{"каталог /mnt/x", "/dev/lp0", "раскладка Graphviz"};
  std::ostringstream out, errors;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"--colour"}), out, errors, places), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(errors.str(), "Неверный параметр '--colour'\n" + kUsageLine);

  std::ostringstream lateOut, lateErrors;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"net", "-q"}), lateOut, lateErrors, places), 2);
  EXPECT_EQ(lateErrors.str(),
            "Неверный параметр '-q'\nПараметры указываются перед файлами с данными\n" + kUsageLine);

  // The help names every option.
  std::ostringstream helpOut, helpErrors;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"-h"}), helpOut, helpErrors, places), 0);
  for (const char* option : {"--printer=ПУТЬ", "--printer ПУТЬ", "--utf8", "-q, --quiet",
                             "-h, --help", "-V, --version", "  --  "}) {
    EXPECT_NE(helpOut.str().find(option), std::string::npos) << option;
  }
  // The host's places, filled in.
  EXPECT_NE(helpOut.str().find("другой диск X: - каталог /mnt/x)\n"), std::string::npos);
  EXPECT_NE(helpOut.str().find("(по умолчанию /dev/lp0)\n"), std::string::npos);
  EXPECT_EQ(helpErrors.str(), "");

  std::ostringstream versionOut, versionErrors;
  EXPECT_EQ(answerCommandLine(parseCommandLine({"-V"}), versionOut, versionErrors, places), 0);
  EXPECT_EQ(versionOut.str(), "netcalc 1.3\n");
}

// Every option of the table in each form it takes: an option with a required value as
// "--opt=V" and as "--opt V", one with an optional value bare and as "--opt=V" (never with
// the value after a blank, which is the data file), the short forms; a value left empty is
// refused.
TEST(OptionsTest, EveryOptionOfTheTableTakesItsForms) {
  using Action = CommandLine::Action;
  const auto same = [](const CommandLine& a, const CommandLine& b) {
    return a.action == b.action && a.printer == b.printer && a.quiet == b.quiet &&
           a.utf8Report == b.utf8Report && a.results == b.results &&
           a.calculation.verify == b.calculation.verify &&
           a.calculation.precise == b.calculation.precise &&
           a.calculation.large == b.calculation.large &&
           a.calculation.studies == b.calculation.studies && a.strict == b.strict &&
           a.operands == b.operands;
  };
  // A value that the option takes ("v" where any is taken).
  const auto valueFor = [](const std::string& name) -> std::string {
    if (name == "--outages") return "all";
    if (name == "--jobs") return "3";
    return "v";
  };
  const CommandLine plain = parseCommandLine({"net"});
  for (const OptionSpec& o : optionTable()) {
    const std::string name(o.name);
    const std::string v = valueFor(name);
    SCOPED_TRACE(name);
    const CommandLine bare = parseCommandLine({name, "net"});
    switch (o.value) {
      case OptionSpec::Value::kNone:
        EXPECT_EQ(bare.action == CommandLine::Action::kUsageError, false);
        EXPECT_FALSE(same(bare, plain));  // it sets something
        EXPECT_EQ(parseCommandLine({name + "=v", "net"}).action, Action::kUsageError);
        if (o.shortName) {
          EXPECT_TRUE(same(parseCommandLine({std::string("-") + o.shortName, "net"}), bare));
        }
        break;
      case OptionSpec::Value::kRequired: {
        const CommandLine joined = parseCommandLine({name + "=" + v, "net"});
        EXPECT_EQ(joined.action, Action::kRun);
        EXPECT_TRUE(same(parseCommandLine({name, v, "net"}), joined));
        if (o.shortName) {
          EXPECT_TRUE(same(parseCommandLine({std::string("-") + o.shortName, v, "net"}), joined));
        }
        EXPECT_FALSE(same(joined, plain));
        EXPECT_EQ(parseCommandLine({name}).action, Action::kUsageError);
        EXPECT_EQ(parseCommandLine({name + "=", "net"}).action, Action::kUsageError);
        break;
      }
      case OptionSpec::Value::kOptional: {
        EXPECT_EQ(bare.action, Action::kRun);
        EXPECT_EQ(bare.operands, std::vector<std::string>{"net"});
        const CommandLine joined = parseCommandLine({name + "=" + v, "net"});
        EXPECT_EQ(joined.action, Action::kRun);
        EXPECT_FALSE(same(joined, bare));
        EXPECT_EQ(parseCommandLine({name + "=", "net"}).action, Action::kUsageError);
        break;
      }
    }
  }
  EXPECT_EQ(usageText(), kUsageLine);
}

// The studies' options: their values, and what they refuse.
TEST(OptionsTest, StudyOptions) {
  const CommandLine line = parseCommandLine({"--outages=top=5", "--reserve", "-j", "16", "net"});
  ASSERT_EQ(line.action, CommandLine::Action::kRun);
  const StudyOptions& studies = line.calculation.studies;
  EXPECT_TRUE(studies.outages && studies.reserve);
  EXPECT_EQ(studies.choice.kind, OutageChoice::Kind::kTop);
  EXPECT_EQ(studies.choice.top, 5);
  EXPECT_EQ(studies.set, "top=5");
  EXPECT_EQ(studies.threads, 16);
  EXPECT_TRUE(line.results.outages);
  EXPECT_TRUE(line.calculation.wantsRecords());
  EXPECT_EQ(parseCommandLine({"--outages", "net"}).calculation.studies.set, "loops");
  const CommandLine reliable = parseCommandLine({"--reliable", "net"});
  EXPECT_TRUE(reliable.calculation.studies.reliable && reliable.calculation.precise);
  EXPECT_TRUE(reliable.calculation.wantsRecords());
  EXPECT_EQ(parseCommandLine({"--reliable", "--large", "net"}).badOption, "--reliable");
  struct Refused {
    std::vector<std::string> args;
    const char* named;
  };
  for (const Refused& r :
       {Refused{{"--outages=some", "net"}, "--outages=some"},
        Refused{{"--outages=top=0", "net"}, "--outages=top=0"}, Refused{{"-j", "0", "net"}, "-j 0"},
        Refused{{"--jobs=x", "net"}, "-j x"}, Refused{{"-j", "2000", "net"}, "-j 2000"}}) {
    const CommandLine bad = parseCommandLine(r.args);
    EXPECT_EQ(bad.action, CommandLine::Action::kUsageError) << r.named;
    EXPECT_EQ(bad.badOption, r.named);
  }
}

// The man page's OPTIONS section names every option of the table, and no other.
TEST(OptionsTest, TheManPageListsTheOptionsOfTheTable) {
  std::ifstream page(std::string(GASNET_SOURCE_DIR) + "/docs/man/netcalc.1");
  ASSERT_TRUE(page.is_open());
  std::set<std::string> listed;
  bool inOptions = false, afterTp = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    if (afterTp) {
      // The tag line of an entry: its names, with "\-" for each "-".
      std::string tag;
      for (std::size_t k = 0; k < line.size(); ++k) {
        if (line.compare(k, 2, "\\-") == 0) {
          tag += '-';
          ++k;
        } else {
          tag += line[k];
        }
      }
      static const std::regex kName("(^|[^-a-z])(--?[a-zA-Z][a-z0-9]*)");
      for (auto it = std::sregex_iterator(tag.begin(), tag.end(), kName);
           it != std::sregex_iterator(); ++it) {
        listed.insert((*it)[2]);
      }
    }
    afterTp = line == ".TP";
  }
  std::set<std::string> table;
  for (const OptionSpec& o : optionTable()) {
    table.insert(std::string(o.name));
    if (o.shortName) table.insert(std::string("-") + o.shortName);
  }
  EXPECT_EQ(listed, table);
}

}  // namespace
}  // namespace netcalc
