// netcalc run as a hostile environment runs it: standard descriptors closed, full disks
// (small tmpfs mounts, made when the test runs as root), endless or huge data files,
// signals in the middle of a run, data whose numbers overflow. Each child runs in a
// session of its own, without a controlling terminal, in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::writeBytes;

const std::string kProgram = std::string(GASNET_BINARY_DIR) + "/netcalc";
const fs::path kSource = GASNET_SOURCE_DIR;

struct Invocation {
  explicit Invocation(std::vector<std::string> arguments, std::string answers = "")
      : args(std::move(arguments)), input(std::move(answers)) {}
  std::vector<std::string> args;
  std::string input;
  std::set<int> closed;  // standard descriptors closed in the child
  fs::path directory;    // the child's current directory (the work directory if empty)
  fs::path temporary;    // its TMPDIR (the test's own if empty)
};

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string error;
};

class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kProgram.c_str(), X_OK), 0) << "no " << kProgram;
    char pattern[] = "/tmp/netcalc-faults-test-XXXXXX";
    root_ = mkdtemp(pattern);
    work_ = root_ / "work";
    temporary_ = root_ / "tmp";
    fs::create_directories(work_ / "out.dat");
    fs::create_directories(temporary_);
  }
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    if (!root_.empty()) fs::remove_all(root_);
  }

  pid_t start(const Invocation& run) {
    writeBytes(root_ / "stdin", run.input);
    const fs::path directory = run.directory.empty() ? work_ : run.directory;
    const fs::path temporary = run.temporary.empty() ? temporary_ : run.temporary;
    pid_t child = fork();
    if (child == 0) {
      setsid();
      if (chdir(directory.c_str()) != 0) _exit(120);
      setenv("TMPDIR", temporary.c_str(), 1);
      int in = open((root_ / "stdin").c_str(), O_RDONLY);
      int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int out = open("/dev/null", O_WRONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      close(in);
      close(out);
      close(err);
      for (int fd : run.closed) close(fd);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(kProgram.c_str()));
      for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kProgram.c_str(), argv.data());
      _exit(121);
    }
    return child;
  }
  Outcome finish(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.error = readBytes(root_ / "stderr");
    return outcome;
  }
  Outcome run(const Invocation& run) { return finish(start(run)); }

  // Starts the slowly settling design in the work directory (about a second in its initial
  // flow distribution), waits until it works with its swap file and a little more, and
  // sends it the signal.
  Outcome interrupt(int signal) {
    const pid_t child = start(Invocation({"slow"}));
    for (int k = 0; k < 500 && entries(temporary_).empty(); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, signal);
    return finish(child);
  }

  void copyData(const fs::path& from, const std::string& name) {
    fs::copy_file(from, work_ / name, fs::copy_options::overwrite_existing);
  }
  void copyExample(const std::string& name) { copyData(kSource / "examples" / name, name); }

  std::vector<fs::path> entries(const fs::path& directory) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path());
    return found;
  }

  // A tmpfs of `bytes` below the scratch directory, or an empty path (the test is skipped)
  // when this process may not mount one.
  fs::path smallDisk(const std::string& name, int kilobytes) {
    const fs::path at = root_ / name;
    fs::create_directories(at);
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0777";
    if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return {};
    mounts_.push_back(at);
    return at;
  }
  // Fills the disk up with a file of its own until no byte more fits.
  static void fill(const fs::path& disk) {
    const int fd = open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  }

  fs::path root_, work_, temporary_;
  std::vector<fs::path> mounts_;
};

#define SKIP_WITHOUT(disk) \
  if ((disk).empty())      \
  GTEST_SKIP() << "tmpfs cannot be mounted here (needs root): " << std::strerror(errno)

// --- Descriptors 0, 1 and 2.

TEST_F(FaultsTest, ClosedStandardDescriptorsGiveTheSameReportInBatchMode) {
  copyExample("quarter.dat");
  ASSERT_EQ(run(Invocation({"quarter"})).status, 0);
  const std::string expected = readBytes(work_ / "quarter.out");
  const std::string exported = readBytes(work_ / "out.dat/quarter.dat");
  ASSERT_FALSE(expected.empty());
  for (const std::set<int>& closed : {std::set<int>{0}, {1}, {2}, {0, 1, 2}}) {
    SCOPED_TRACE(::testing::Message()
                 << "closed: " << closed.size() << " from " << *closed.begin());
    fs::remove(work_ / "quarter.out");
    Invocation batch({"quarter"});
    batch.closed = closed;
    EXPECT_EQ(run(batch).status, 0);
    EXPECT_EQ(readBytes(work_ / "quarter.out"), expected);
    EXPECT_EQ(readBytes(work_ / "out.dat/quarter.dat"), exported);
    EXPECT_TRUE(entries(temporary_).empty());
  }
}

TEST_F(FaultsTest, ClosedStandardDescriptorsGiveTheSameReportInInteractiveMode) {
  copyExample("quarter.dat");
  ASSERT_EQ(run(Invocation({}, "quarter\nres\n")).status, 0);
  const std::string expected = readBytes(work_ / "res.out");
  ASSERT_FALSE(expected.empty());
  for (const std::set<int>& closed : {std::set<int>{1}, {2}, {1, 2}}) {
    fs::remove(work_ / "res.out");
    Invocation dialogue({}, "quarter\nres\n");
    dialogue.closed = closed;
    EXPECT_EQ(run(dialogue).status, 0);
    EXPECT_EQ(readBytes(work_ / "res.out"), expected);
  }
  // Without a standard input there is no answer: the run ends at the first prompt.
  fs::remove(work_ / "res.out");
  Invocation noInput({}, "quarter\nres\n");
  noInput.closed = {0, 1, 2};
  EXPECT_EQ(run(noInput).status, 0);
  EXPECT_FALSE(fs::exists(work_ / "res.out"));
}

TEST_F(FaultsTest, PrintingWithoutTerminalAndStandardErrorPrintsTheWholeReport) {
  // Without a terminal and with descriptor 2 closed the swap file once took descriptor 2:
  // the prompts were written into its first block and the balancing read them back as
  // loop entries.
  copyExample("quarter.dat");
  ASSERT_EQ(run(Invocation({"--printer=lp.txt"}, "quarter\n\n\r\r\r")).status, 0);
  const std::string printed = readBytes(work_ / "lp.txt");
  ASSERT_GT(printed.size(), 2000u);
  fs::remove(work_ / "lp.txt");
  Invocation closed({"--printer=lp.txt"}, "quarter\n\n\r\r\r");
  closed.closed = {2};
  EXPECT_EQ(run(closed).status, 0);
  EXPECT_EQ(readBytes(work_ / "lp.txt"), printed);
  EXPECT_TRUE(entries(temporary_).empty());
}

// --- Full disks.

TEST_F(FaultsTest, AnExportOnAFullDiskIsRemovedAndSaidToHaveFailed) {
  const fs::path disk = smallDisk("disk", 64);
  SKIP_WITHOUT(disk);
  fs::create_directories(disk / "out.dat");
  fill(disk);
  copyExample("quarter.dat");
  Invocation design({(work_ / "quarter").string()});
  design.directory = disk;
  const Outcome outcome = run(design);
  EXPECT_EQ(outcome.status, 1);
  // The console line (the console is the standard error stream here).
  const std::string message =
      "Копия данных 'out.dat/quarter.dat' не записана: No space left on device\n\r";
  ASSERT_GE(outcome.error.size(), message.size());
  EXPECT_EQ(outcome.error.substr(outcome.error.size() - message.size()), message);
  EXPECT_FALSE(fs::exists(disk / "out.dat/quarter.dat"));
  EXPECT_FALSE(readBytes(work_ / "quarter.out").empty());  // the report itself is whole
}

TEST_F(FaultsTest, ASpoolOnANearlyFullTemporaryFolderIsSaidToHaveFailed) {
  // 60 KB hold the swap file (50,842 bytes) but not the spool of a 780-section report.
  const fs::path disk = smallDisk("tmp-disk", 60);
  SKIP_WITHOUT(disk);
  copyData(kSource / "tests/data/grid780_check.dat", "grid.dat");
  Invocation print({"--printer=lp.txt"}, "grid\n\n" + std::string(10, '\r'));
  print.temporary = disk;
  const Outcome outcome = run(print);
  EXPECT_EQ(outcome.status, 1);
  const std::size_t at = outcome.error.find("Ошибка записи в файл '" + disk.string() + "/netcalc-");
  ASSERT_NE(at, std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find("/netcalc.$$$: No space left on device\n", at), std::string::npos);
  EXPECT_EQ(readBytes(work_ / "lp.txt"), "");  // nothing of a short report was printed
}

TEST_F(FaultsTest, APrintThatDoesNotReachThePrinterWholeIsSaidToBeShort) {
  const fs::path disk = smallDisk("printer-disk", 16);
  SKIP_WITHOUT(disk);
  const fs::path printer = disk / "lp";
  writeBytes(printer, "");
  fill(disk);
  copyExample("quarter.dat");
  const Outcome outcome = run(Invocation({"--printer=" + printer.string()}, "quarter\n\n\r\r\r"));
  EXPECT_EQ(outcome.status, 1);
  const std::string opening =
      "Печать не закончена: на принтер '" + printer.string() + "' передано ";
  const std::size_t at = outcome.error.find(opening);
  ASSERT_NE(at, std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find(": No space left on device\n", at), std::string::npos);
}

TEST_F(FaultsTest, ASwapFileOnAFullDiskEndsTheRunNamingItsPathAndTheReason) {
  const fs::path disk = smallDisk("swap-disk", 16);
  SKIP_WITHOUT(disk);
  copyExample("quarter.dat");
  Invocation design({"quarter"});
  design.temporary = disk;
  const Outcome outcome = run(design);
  EXPECT_EQ(outcome.status, 1);
  const std::size_t at =
      outcome.error.find("Ошибка при работе с временным файлом\n" + disk.string() + "/netcalc-");
  ASSERT_NE(at, std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find("/netcalc.$$$: No space left on device\n", at), std::string::npos);
}

// --- Endless or huge data files.

TEST_F(FaultsTest, DataFilesLargerThanAnyNetworkAreRefusedUnread) {
  fs::create_symlink("/dev/zero", work_ / "zero.dat");
  {
    const int fd = open((work_ / "sparse.dat").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);  // 3 GB, all of it a hole
    close(fd);
  }
  // A device is not taken for a data file at all; a regular file is refused by its size.
  const std::pair<std::string, std::string> cases[] = {
      {"zero", "Не могу открыть файл 'zero.dat'\n"},
      {"sparse", "Файл 'sparse.dat' слишком велик для данных сети\n"}};
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    const Outcome outcome = run(Invocation({name}));
    EXPECT_EQ(outcome.status, 1);
    ASSERT_GE(outcome.error.size(), message.size());
    EXPECT_EQ(outcome.error.substr(outcome.error.size() - message.size()), message);
  }
}

// --- Iterations that take long or cycle.

TEST_F(FaultsTest, SlowlySettlingAndCyclingNetworksEndWithAReportOrTheirMessage) {
  // More than 50,000 sweeps of the initial flow distribution, which a count once refused.
  copyData(kSource / "tests/data/settles_slowly.dat", "slow.dat");
  const Outcome slow = run(Invocation({"slow"}));
  EXPECT_EQ(slow.status, 0);
  EXPECT_NE(readBytes(work_ / "slow.out").find("\033M\r\nN "), std::string::npos);
  EXPECT_TRUE(fs::exists(work_ / "out.dat/slow.dat"));
  // A balancing whose flows come back: refused after some 4,100 sweeps (termination_test).
  copyData(kSource / "tests/data/balancing_cycles.dat", "cycles.dat");
  const Outcome cycles = run(Invocation({"cycles"}));
  EXPECT_EQ(cycles.status, 1);
  const std::string message = "Увязка потоков не сходится\n";
  ASSERT_GE(cycles.error.size(), message.size());
  EXPECT_EQ(cycles.error.substr(cycles.error.size() - message.size()), message);
  EXPECT_FALSE(fs::exists(work_ / "cycles.out"));
}

// --- Signals.

TEST_F(FaultsTest, ASignalDuringALongDesignEndsItCleanly) {
  copyData(kSource / "tests/data/settles_slowly.dat", "slow.dat");
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    const Outcome outcome = interrupt(signal);
    EXPECT_EQ(outcome.status, 128 + signal);
    const std::string message = "Расчет прерван\n";
    ASSERT_GE(outcome.error.size(), message.size());
    EXPECT_EQ(outcome.error.substr(outcome.error.size() - message.size()), message);
    EXPECT_TRUE(entries(temporary_).empty());  // no swap folder
    EXPECT_FALSE(fs::exists(work_ / "out.dat/slow.dat"));
  }
}

// The report is written under a temporary name and takes its own only when complete; the
// signal removes the temporary file.
TEST_F(FaultsTest, ASignalDuringALongDesignKeepsThePreviousReport) {
  copyData(kSource / "tests/data/settles_slowly.dat", "slow.dat");
  writeBytes(work_ / "slow.out", "the previous report\r\n");
  EXPECT_EQ(interrupt(SIGTERM).status, 128 + SIGTERM);
  EXPECT_EQ(readBytes(work_ / "slow.out"), "the previous report\r\n");
  EXPECT_TRUE(entries(temporary_).empty());
  EXPECT_EQ(entries(work_).size(), 3u);  // slow.dat, slow.out and out.dat: no temporary file
}

// --- Numbers that overflow.

TEST_F(FaultsTest, AWeightBeyondTheRangeOfTheReportIsAFaultOfThePipeRecord) {
  // tree.dat with pipe size 5 (133 x 4 mm, the size of its first section) as 3e38 mm: the
  // metal table's weight of that size overflows.
  std::string tree = readBytes(kSource / "examples/tree.dat");
  const std::string size5 = " 133  4 \r\n";
  const std::size_t at = tree.find(size5);
  ASSERT_NE(at, std::string::npos);
  tree.replace(at, size5.size(), " 3e38  4 \r\n");
  writeBytes(work_ / "tree.dat", tree);
  const Outcome outcome = run(Invocation({"tree"}));
  EXPECT_EQ(outcome.status, 1);
  const std::string message = "Ошибка в размере трубы 5\n";
  ASSERT_GE(outcome.error.size(), message.size());
  EXPECT_EQ(outcome.error.substr(outcome.error.size() - message.size()), message);
  const std::string report = readBytes(work_ / "tree.out");
  EXPECT_EQ(report.find("inf"), std::string::npos);
  EXPECT_EQ(report.find("nan"), std::string::npos);
}

// --- Result names.

// Every file under work_ with its bytes (links as the bytes they reach).
std::map<std::string, std::string> contents(const fs::path& directory) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) found[entry.path().string()] = readBytes(entry.path());
  }
  return found;
}

// Names under which one file of a run would replace another, or a data file, are refused
// before anything is written: the message names both, the status is 2.
TEST_F(FaultsTest, ResultNamesThatWouldReplaceOneAnotherAreRefusedBeforeAnythingIsWritten) {
  copyExample("quarter.dat");
  copyExample("tree.dat");
  writeBytes(work_ / "kept.json", "{}");
  fs::create_symlink("kept.json", work_ / "link.svg");
  writeBytes(work_ / "quarter.svg", "a data file named so");
  const auto same = [](const std::string& a, const std::string& b) {
    return "Файлы результатов '" + a + "' и '" + b + "' - один и тот же файл\n";
  };
  const auto data = [](const std::string& result, const std::string& file) {
    return "Файл результатов '" + result + "' - это файл с данными '" + file + "'\n";
  };
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--json=quarter.out", "quarter"}, same("quarter.out", "quarter.out")},
      {{"--html=quarter.out", "quarter"}, same("quarter.out", "quarter.out")},
      {{"--svg=out.dat/quarter.dat", "quarter"},
       same("out.dat/quarter.dat", "out.dat/quarter.dat")},
      {{"--json=x", "--svg=x", "quarter"}, same("x", "x")},
      {{"--json=./x.json", "--html=x.json", "quarter"}, same("./x.json", "x.json")},
      {{"--json=out.dat/../x.json", "--html=x.json", "quarter"},
       same("out.dat/../x.json", "x.json")},
      {{"--json=kept.json", "--svg=link.svg", "quarter"}, same("kept.json", "link.svg")},
      {{"--csv=q", "--json=q.nodes.csv", "quarter"}, same("q.nodes.csv", "q.nodes.csv")},
      {{"--json=quarter.dat", "quarter"}, data("quarter.dat", "quarter.dat")},
      // The second data file of the run would be replaced by the first one's picture.
      {{"--svg", "quarter", "quarter.svg"}, data("quarter.svg", "quarter.svg")},
      {{"--json", "tree", "quarter"}, ""},  // tree.json and quarter.json
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const auto before = contents(work_);
    const Outcome outcome = run(Invocation(c.args));
    if (c.message.empty()) {
      EXPECT_EQ(outcome.status, 0) << outcome.error;
      continue;
    }
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.error, c.message);
    EXPECT_EQ(contents(work_), before);
    EXPECT_TRUE(entries(temporary_).empty());
  }
  // A device is written as it stands and replaces nothing: two results may share one.
  EXPECT_EQ(run(Invocation({"--json=/dev/null", "--svg=/dev/null", "quarter"})).status, 0);
  // In the interactive mode the names are known once the output is answered.
  const auto before = contents(work_);
  const Outcome asked = run(Invocation({"--json=quarter.out"}, "quarter\nquarter\n"));
  EXPECT_EQ(asked.status, 2);
  EXPECT_TRUE(asked.error.ends_with(same("quarter.out", "quarter.out"))) << asked.error;
  EXPECT_EQ(contents(work_), before);
}

// Report names up to the file system's limit on a name (255 bytes) are legal; so are their
// temporary names, shortened where ".NAME-PID-N.tmp" would not fit.
TEST_F(FaultsTest, EveryLegalReportNameIsWritten) {
  copyExample("quarter.dat");
  ASSERT_EQ(run(Invocation({"--json", "quarter"})).status, 0);
  const std::string report = readBytes(work_ / "quarter.out");
  std::string cyrillic;
  for (int k = 0; k < 125; ++k) cyrillic += "ж";  // 250 bytes
  // With the results beside it, the longest stem leaves room for ".json".
  const struct {
    std::string stem;
    bool results;
  } cases[] = {{std::string(240, 'a'), true},
               {std::string(249, 'c') + "d", true},
               {cyrillic, true},
               {std::string(251, 'b'), false}};
  for (const auto& [stem, results] : cases) {
    SCOPED_TRACE(stem.size());
    fs::copy_file(work_ / "quarter.dat", work_ / (stem + ".dat"));
    const Outcome outcome =
        run(results ? Invocation({"--json", "--svg", stem}) : Invocation({stem}));
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(readBytes(work_ / (stem + ".out")), report);
    std::error_code tooLong;  // the stem of 251 bytes leaves no room for ".json"
    EXPECT_EQ(fs::exists(work_ / (stem + ".json"), tooLong), results);
    EXPECT_EQ(fs::exists(work_ / (stem + ".svg"), tooLong), results);
    for (const fs::path& entry : entries(work_)) {
      EXPECT_FALSE(entry.filename().string().ends_with(".tmp")) << entry;
    }
    fs::remove(work_ / (stem + ".dat"));
  }
}

// The report, the JSON and the picture of one network take their names together at its
// normal end: a signal while the picture is laid out (after the report and the JSON are
// complete) leaves the previous run's set as it was.
TEST_F(FaultsTest, ASignalWhileThePictureIsLaidOutKeepsThePreviousResultsWhole) {
  const std::string generator = std::string(GASNET_BINARY_DIR) + "/generate_network";
  const std::string command = generator + " town10000 check " + (work_ / "town.dat").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::map<std::string, std::string> previous = {{"town.out", "the previous report\r\n"},
                                                       {"town.json", "{\"previous\": true}\n"},
                                                       {"town.svg", "<svg/>\n"}};
  for (const auto& [name, bytes] : previous) writeBytes(work_ / name, bytes);

  const pid_t child = start(Invocation({"-q", "--large", "--json", "--svg", "town"}));
  // The JSON is finished, under its temporary name, before the picture is laid out.
  const auto jsonWaits = [&] {
    for (const fs::path& entry : entries(work_)) {
      if (entry.filename().string().starts_with(".town.json-")) return true;
    }
    return false;
  };
  bool seen = false;
  for (int k = 0; k < 60000 && !(seen = jsonWaits()); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(seen);
  kill(child, SIGTERM);
  EXPECT_EQ(finish(child).status, 128 + SIGTERM);
  for (const auto& [name, bytes] : previous) EXPECT_EQ(readBytes(work_ / name), bytes) << name;
  for (const fs::path& entry : entries(work_)) {
    EXPECT_FALSE(entry.filename().string().ends_with(".tmp")) << entry;
  }
  EXPECT_TRUE(entries(temporary_).empty());

  // Left to its end, the run replaces all three.
  ASSERT_EQ(run(Invocation({"-q", "--large", "--json", "--svg", "town"})).status, 0);
  for (const auto& [name, bytes] : previous) EXPECT_NE(readBytes(work_ / name), bytes) << name;
}

}  // namespace
}  // namespace netcalc
