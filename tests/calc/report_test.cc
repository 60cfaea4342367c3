/*
 * Builds small solved networks by hand, runs the report on them entirely in memory and compares
 * the bytes that come out with golden files and literal texts. A NetworkState holds what
 * refinement would leave behind. ReportRun saves its arrays as blocks in a swap store, gathers the
 * results from model and store, and passes them to writeReport with fake files, console and
 * printer. The tests then read those fakes: the results file, the spool at the swap path, the kept
 * print file, the export copy and the messages. The blocks must be saved before the results are
 * gathered.
 */
#include "calc/report/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calc/host/dos_text.h"
#include "calc/input/data_text.h"
#include "calc/input/reader.h"
#include "calc/model/messages.h"
#include "tests/calc/fakes.h"
#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

using testing::expectFatal;
using testing::MemoryFileSystem;
using testing::MemoryPrinter;
using testing::MemoryReplacementFile;
using testing::MemorySwapHost;
using testing::ScriptedConsole;

// Read in binary, so the CR LF ends and printer bytes are compared as stored. A missing golden is
// recorded as a failure and reads as an empty string; the test itself goes on.
std::string readGolden(const std::string& name) {
  std::ifstream in(std::string(GASNET_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A network state after refinement: the model and the blocks that the report loads.
struct NetworkState {
  // Arrays count from 1. Section entry 1 is the feed into node 1, so real sections start at entry
  // 2 and lastSection is their number plus one. The file arrays are shifted the same way: file
  // record k is at k + 1.
  NetworkModel model;
  SectionInts givenPipe{}, diameterFlag{}, fileSectionStart{}, fileSectionEnd{}, nodeNumber{},
      chosenPipe{};
  PipeReals pipeOuterDiameter{}, pipeWall{};
  PipeInts pipeMark{};
  SectionReals nodePressure{};

  void setHeader() {
    const char* lines[] = {"Горгаз\n", "Иванов И.И.\n", "Д-17/93\n", "Квартал 5, сети\n",
                           "н/д\n",    "1\n",           "12.03.94\n"};
    for (int i = 0; i < kHeaderLineCount; ++i) {
      // The model holds header lines in CP866. copy() adds no terminating zero, so whatever
      // follows the text is what the model already had there.
      const std::string bytes = utf8ToCp866(lines[i]);
      bytes.copy(model.headerLines[i + 1].data(), bytes.size());
    }
  }
  // Section i of the calculation order.
  void section(int i, int16_t start, int16_t end, int16_t length, float flow, int16_t flag,
               int16_t given, int16_t chosen) {
    // The first four values go into the model, the last three into arrays that reach the report
    // only through save(). All share the index i.
    model.sectionStart[i] = start;
    model.sectionEnd[i] = end;
    model.sectionLength[i] = length;
    model.sectionFlow[i] = flow;
    diameterFlag[i] = flag;
    givenPipe[i] = given;
    chosenPipe[i] = chosen;
  }
  void pipe(int p, float outer, float wall) {
    pipeOuterDiameter[p] = outer;
    pipeWall[p] = wall;
    // The count is the highest size number entered, so sizes may be given in any order; sizes 1 to
    // 4 give 4.
    model.pipeSizeCount = static_cast<int16_t>(std::max<int>(model.pipeSizeCount, p));
  }
  // The model is not among the blocks; ReportRun::run hands it to gatherResults directly. An array
  // changed after this call does not reach the store until it is saved again.
  void save(SwapStore& store) const {
    store.save<kGivenPipeBlock>(givenPipe);
    store.save<kDiameterFlagBlock>(diameterFlag);
    store.save<kPipeOuterDiameterBlock>(pipeOuterDiameter);
    store.save<kPipeWallBlock>(pipeWall);
    store.save<kPipeMarkBlock>(pipeMark);
    store.save<kFileSectionStartBlock>(fileSectionStart);
    store.save<kFileSectionEndBlock>(fileSectionEnd);
    store.save<kNodeNumberBlock>(nodeNumber);
    store.save<kChosenPipeBlock>(chosenPipe);
    store.save<kNodePressureBlock>(nodePressure);
  }
};

// The looped network of tests/tools/report_golden.py (LOOPED): file records 10-20, 30-20,
// 10-40, 40-30, 30-50, 50-60, 60-70; nodes renumbered 10, 20, 40, 30, 50, 60, 70 -> 1..7;
// the chord (file record 4) held as 4 -> 3.
NetworkState loopedNetwork() {
  NetworkState n;
  n.setHeader();
  n.model.lastSection = 8;
  n.model.nodeCount = 7;
  n.model.calcVariant = kPathLoads;
  const int16_t file[][2] = {{10, 20}, {30, 20}, {10, 40}, {40, 30}, {30, 50}, {50, 60}, {60, 70}};
  for (int k = 1; k <= 7; ++k) {
    n.fileSectionStart[k + 1] = file[k - 1][0];
    n.fileSectionEnd[k + 1] = file[k - 1][1];
  }
  const int16_t numbers[] = {10, 20, 40, 30, 50, 60, 70};
  for (int j = 1; j <= 7; ++j) n.nodeNumber[j] = numbers[j - 1];
  // The feed entry: from node 0, which is no real node, into node 1. Its 155.75 equals 120.5 +
  // 35.25, the flows of the two sections at node 1 taken without sign.
  n.model.sectionStart[1] = 0;
  n.model.sectionEnd[1] = 1;
  n.model.sectionFlow[1] = 155.75f;
  n.section(2, 1, 2, 100, 120.5f, kNewSection, 1, 3);
  n.section(3, 1, 3, 200, -35.25f, kProspective, 1, 2);
  // Calculation order differs from file order, and ends may be exchanged. Section 4 joins nodes 2
  // and 4, numbered 20 and 30, so it is file record 2 (30 20) turned round, while section 3 is
  // file record 3.
  n.section(4, 2, 4, 150, 60.0f, kExisting, 2, 2);
  n.section(5, 4, 5, 80, 45.75f, kExistingUnusable, 1, 3);
  n.section(6, 5, 6, 60, 20.3f, kProspectiveFixed, 1, 1);
  n.section(7, 6, 7, 50, 10.0f, kExisting, 4, 1);
  n.section(8, 4, 3, 120, -14.6f, kNewFixed, 1, 1);
  const float pressures[] = {300.0f, 285.5f, 290.25f, 270.125f, 262.4f, 258.0f, 258.0f};
  for (int j = 1; j <= 7; ++j) n.nodePressure[j] = pressures[j - 1];
  n.pipe(1, 57, 3);
  n.pipe(2, 76, 3);
  n.pipe(3, 89, 3.5f);
  n.pipe(4, 108, 4);
  return n;
}

// Everything a report run needs, in memory.
struct ReportRun {
  // Order matters here: store is built on host, and target, declared last, is destroyed before the
  // members it points to. Because of those pointers a ReportRun must stay where it was
  // constructed.
  MemorySwapHost host;
  SwapStore store{host};
  MemoryFileSystem files;
  ScriptedConsole console;
  MemoryPrinter printer;
  std::ostringstream errors;
  std::string reportBytes;  // the results file, when one is given
  NetworkFile network;      // what the reader makes of the data file, when there is one
  ReportTarget target;

  explicit ReportRun(bool toPrinter) {
    // Without a results file the report is spooled and sent to the printer.
    if (!toPrinter)
      target.reportFile = std::make_unique<MemoryReplacementFile>("net1.out", reportBytes);
    target.files = &files;
    target.console = &console;
    target.printer = &printer;
    target.errors = &errors;
  }
  void run(NetworkState& state, const std::string& dataFile = "net1.dat") {
    // Only a test that has put a data file under exactly this name gets a network for the export;
    // the others run without one.
    if (files.files.count(dataFile)) {
      network = readNetworkFile(dataFileText(files.files.at(dataFile)), kModelLimits);
      target.network = &network;
    }
    state.save(store);
    writeReport(gatherResults(state.model, store), store, target, dataFile);
  }
};

TEST(ReportTest, MassOfOneHundredMetresOf57x3InTheDesignedGroup) {
  // 100 m x 0.02466 x 3 x (57 - 3) = 399.49 kg: 0.100 km and 0.40 t.
  NetworkState n;
  n.model.lastSection = 2;
  n.model.nodeCount = 2;
  n.fileSectionStart[2] = 1;
  n.fileSectionEnd[2] = 2;
  n.nodeNumber[1] = 1;
  n.nodeNumber[2] = 2;
  n.section(2, 1, 2, 100, 5.0f, kProspective, 1, 1);
  n.pipe(1, 57, 3);
  ReportRun run(false);
  run.run(n);
  // The length and mass appear in the first and the last of the five pairs, the middle three
  // staying zero. Only this row is searched for, since the state has no header lines and most of
  // its values are left unset.
  const std::string row =
      "    57 * 3.00        0.100    0.40     0.000    0.00     0.000    0.00"
      "     0.000    0.00     0.100    0.40\r\n";
  EXPECT_NE(run.reportBytes.find(row), std::string::npos) << run.reportBytes;
}

TEST(ReportTest, ReportsMatchTheIndependentlyComputedGoldens) {
  // Expected bytes: tests/tools/report_golden.py from the same network states.
  struct Case {
    const char* golden;
    int16_t calcVariant;
    std::vector<float> pressures;
  };
  const Case cases[] = {
      {"report_looped.out", kPathLoads, {}},
      {"report_medium.out", kMediumHighPressure, {9.0f, 7.84f, 8.41f, 6.25f, 5.3f, 4.0f, -0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    NetworkState n = loopedNetwork();
    n.model.calcVariant = c.calcVariant;
    // An empty list keeps the pressures of loopedNetwork(). The shift by one is needed because
    // nodes count from 1.
    for (std::size_t j = 0; j < c.pressures.size(); ++j) n.nodePressure[j + 1] = c.pressures[j];
    ReportRun run(false);
    // Saved here only to take a picture of the swap bytes. run() saves the same arrays again, so a
    // difference afterwards could only come from the report.
    n.save(run.store);
    const std::string swapBytes = run.host.bytes;
    run.run(n);
    EXPECT_EQ(run.reportBytes, readGolden(c.golden));
    EXPECT_EQ(run.host.bytes, swapBytes);  // nothing saved
    EXPECT_EQ(run.host.opens, 1);
    EXPECT_EQ(run.target.reportFile, nullptr);  // closed
    EXPECT_FALSE(run.store.isOpen());
    EXPECT_TRUE(run.files.files.empty());  // no spool, and no export for minPressure 0
    EXPECT_TRUE(run.printer.received.empty());
  }
}

TEST(ReportTest, MoreThanTwentyUsedSizesAreAllListed) {
  // tests/tools/report_golden.py MANY_SIZES: a chain of 25 sections, one size each.
  NetworkState n;
  n.setHeader();
  constexpr int kSections = 25;
  n.model.lastSection = kSections + 1;
  n.model.nodeCount = kSections + 1;
  n.model.sectionEnd[1] = 1;
  n.model.sectionFlow[1] = 500.0f;
  for (int j = 1; j <= kSections + 1; ++j) {
    n.nodeNumber[j] = static_cast<int16_t>(j);
    n.nodePressure[j] = static_cast<float>(300.0 - 2 * (j - 1));
  }
  for (int k = 1; k <= kSections; ++k) {
    n.fileSectionStart[k + 1] = static_cast<int16_t>(k);
    n.fileSectionEnd[k + 1] = static_cast<int16_t>(k + 1);
    // Section k uses size k, is 10k long and carries 500 - 20k, so section 25 is 250 long with no
    // flow.
    n.section(k + 1, static_cast<int16_t>(k), static_cast<int16_t>(k + 1),
              static_cast<int16_t>(10 * k), static_cast<float>(500.0 - 20 * k), kNewSection, 1,
              static_cast<int16_t>(k));
  }
  // p / 4 divides whole numbers, so the wall grows in steps: 2 for sizes 1 to 3, 2.25 for 4 to 7,
  // 4.25 for 39. Sizes 26 to 39 are offered but used by no section.
  for (int p = 1; p <= 39; ++p) n.pipe(p, 20.0f + 10 * p, 2 + 0.25f * (p / 4));
  ReportRun run(false);
  run.run(n);
  EXPECT_EQ(run.reportBytes, readGolden("report_many_sizes.out"));
}

TEST(ReportTest, PrinterSpoolsToTheSwapPathAndPagesItOut) {
  NetworkState n = loopedNetwork();
  ReportRun run(true);
  run.console.keys.push_back('\r');  // (assigning "\r" trips a false -Wrestrict of GCC 12 at -O3)
  run.run(n);
  const std::string golden = readGolden("report_looped.out");
  // The spool takes over the swap file's own path, so the blocks must have been read before it is
  // written.
  EXPECT_EQ(run.files.files.at(run.host.path), golden);
  // One page of fewer than 62 lines: ESC M, the text as it stands, a form feed.
  EXPECT_EQ(run.printer.received, "\033M" + golden + "\f");
  EXPECT_EQ(run.console.output, std::string(msg::kPagePrompt) + "\rстр.  1 ... ");
  EXPECT_TRUE(run.errors.str().empty());
}

TEST(ReportTest, PrinterThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  NetworkState n = loopedNetwork();
  ReportRun run(true);
  run.printer.available = false;
  // The folder in the data file's name must not carry over: the kept text is named net1.dat.prn
  // and lies in the swap file's folder.
  run.run(n, "data/net1.dat");
  // The spooled text is kept beside the swap file, where the next data file's swap file
  // cannot overwrite it, and the message says where.
  EXPECT_EQ(run.errors.str(),
            "Не могу открыть принтер '/dev/lp0'\n"
            "/dev/lp0: No such file or directory\n"
            "Отчет для печати остался в файле '/tmp/netcalc-test/net1.dat.prn'\n");
  EXPECT_EQ(run.files.files.at("/tmp/netcalc-test/net1.dat.prn"), readGolden("report_looped.out"));
  // The spool is moved, not copied, so nothing remains at the swap path.
  EXPECT_FALSE(run.files.files.count(run.host.path));
  EXPECT_TRUE(run.target.printerFailed);
  EXPECT_TRUE(run.console.output.empty());
}

// The golden report as plain text, by a transformation of its own: CP866 to UTF-8, CR LF to
// LF, and the printer's bytes (ESC M, ESC P, SI, DC2) dropped.
std::string plainText(const std::string& dos) {
  return cp866ToUtf8(testing::withoutPrinterBytes(dos));
}

TEST(ReportTest, Utf8ReportHoldsTheSameLinesWithoutPrinterBytes) {
  NetworkState n = loopedNetwork();
  ReportRun run(false);
  run.target.utf8 = true;
  run.run(n);
  const std::string golden = readGolden("report_looped.out");
  EXPECT_EQ(run.reportBytes, plainText(golden));
  EXPECT_NE(run.reportBytes.find("Отдел:"), std::string::npos);
  // The octal codes are ESC (033), SI (017) and DC2 (022); together with CR none may occur in the
  // UTF-8 text.
  EXPECT_EQ(run.reportBytes.find_first_of("\r\033\017\022"), std::string::npos);

  // The printer gets the DOS text whatever the option says.
  ReportRun printed(true);
  printed.target.utf8 = true;
  printed.console.keys.push_back('\r');
  printed.run(n);
  EXPECT_EQ(printed.printer.received, "\033M" + golden + "\f");
}

TEST(ReportTest, ResultsFileNotWrittenWholeEndsTheRunAndKeepsTheOldFile) {
  NetworkState n = loopedNetwork();
  ReportRun run(false);
  run.reportBytes = "the previous report";
  // Replaces the file made by the constructor with one that fails for lack of space. reportBytes
  // stands for the old file on disk and must not change unless the whole report was written.
  run.target.reportFile = std::make_unique<MemoryReplacementFile>(
      "net1.out", run.reportBytes, std::make_error_code(std::errc::no_space_on_device));
  expectFatal([&] { run.run(n); }, kStatusDataFault,
              "Ошибка записи в файл 'net1.out'\nnet1.out: No space left on device\n");
  EXPECT_EQ(run.reportBytes, "the previous report");
}

TEST(ReportTest, SpoolFileThatCannotBeCreatedEndsTheRun) {
  NetworkState n = loopedNetwork();
  ReportRun run(true);
  // The spool is created at the swap path, so blocking that path stops the run before the printer
  // gets a byte.
  run.files.unwritable[run.host.path] = true;
  expectFatal([&] { run.run(n); }, kStatusNoSwapFile,
              "Не могу открыть временный файл '" + run.host.path + "'\n");
  EXPECT_TRUE(run.printer.received.empty());
}

// The data file of loopedNetwork(), designed to a minimum of 250.
const char kLoopedData[] =
    "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n"
    "7 0 0.73 0.0000145 1.1 250 1 0 1 4\r\n"
    "10 20 1 100 0 0\r\n30 20 1 150 2 2\r\n10 40 1 200 0 10\r\n40 30 1 120 1 1\r\n"
    "30 50 1 80 1 4\r\n50 60 1 60 1 11\r\n60 70 1 50 4 2\r\n"
    "10 300 1000\r\n57 3\r\n76 3\r\n89 3.5\r\n108 4\r\n";

TEST(ReportTest, DesignWritesTheExportWithTheChosenSizesInFileOrder) {
  // Each section record ends in size and flag. The export puts in the chosen size and fixes it by
  // the flag: 0 becomes 1, 10 becomes 11, 2 and 4 become 3, while 1 and 11 stay. File record 2 (30
  // 20) is section 4, so its end "2 2" becomes "2 3".
  const std::string data = kLoopedData;
  // Chosen sizes in file order: 3, 2, 2, 1, 3, 1, 1 (the chord, file record 4, has size 1).
  const std::string expected =
      "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n"
      "7 0 0.73 0.0000145 1.1 250 1 0 1 4\r\n"
      "10 20 1 100 3 1\r\n30 20 1 150 2 3\r\n10 40 1 200 2 11\r\n40 30 1 120 1 1\r\n"
      "30 50 1 80 3 3\r\n50 60 1 60 1 11\r\n60 70 1 50 1 3\r\n"
      "\r\n10 300 1000\r\n57 3\r\n76 3\r\n89 3.5\r\n108 4\r\n";
  {
    NetworkState n = loopedNetwork();
    // A minimum pressure above zero in the model is what makes this run a design.
    n.model.minPressure = 250;
    ReportRun run(false);
    run.files.files["data/net1.dat"] = data;
    run.run(n, "data/net1.dat");
    // Only the file name is kept under out.dat; the folder data/ is dropped.
    EXPECT_EQ(run.files.files.at("out.dat/net1.dat"), expected);
  }
  {
    // A check calculation leaves an existing export file untouched.
    NetworkState n = loopedNetwork();
    // The data file still asks for 250, but the model's minimum was left at zero, and that
    // decides.
    ReportRun run(false);
    run.files.files["data/net1.dat"] = data;
    run.files.files["out.dat/net1.dat"] = "older export";
    run.run(n, "data/net1.dat");
    EXPECT_EQ(run.files.files.at("out.dat/net1.dat"), "older export");
  }
}

TEST(ReportTest, AMissingExportFolderIsSaidOnlyToAConsoleOnATerminal) {
  for (const bool say : {true, false}) {
    SCOPED_TRACE(say ? "console on a terminal" : "no terminal");
    NetworkState n = loopedNetwork();
    n.model.minPressure = 250;
    ReportRun run(false);
    // Makes the fake file system insist that a folder exists before a file is created in it.
    run.files.foldersMatter = true;  // no out.dat folder
    run.target.sayMissingExportFolder = say;
    run.files.files["net1.dat"] = kLoopedData;
    run.run(n);
    EXPECT_EQ(run.console.output.find("Копия данных не записана: нет каталога out.dat\n\r") !=
                  std::string::npos,
              say)
        << run.console.output;
    // A missing folder means no export was wanted, so it does not count as a failed one, whether
    // or not it was mentioned.
    EXPECT_FALSE(run.target.exportFailed);
  }
}

}  // namespace
}  // namespace netcalc
