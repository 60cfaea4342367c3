// The results output of the netcalc program end to end: a run in a pseudo-terminal with the
// answers typed at its prompts and the page keys typed as keys, printing to a file named by
// --printer; and the export copies of designs, read by netcalc again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/host/dos_text.h"
#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

namespace fs = std::filesystem;

const std::string kNetcalc = std::string(GASNET_BINARY_DIR) + "/netcalc";

using testing::readBytes;
using testing::writeBytes;

// A check calculation (minimum pressure 0) of a chain of 60 existing sections: its report
// runs to a second page.
std::string chainNetwork() {
  std::string data = utf8ToCp866(
      "Горгаз\r\nИванов\r\nД-1\r\nУлица\r\nн/д\r\n1\r\n01.02.94\r\n"
      "60 0 0.73 0.0000145 1.1 0 1 0 1 2\r\n");
  for (int n = 1; n <= 60; ++n)
    data += std::to_string(n) + " " + std::to_string(n + 1) + " 2 50 2 2\r\n";
  data += "1 300 1000\r\n57 3\r\n108 4\r\n";
  return data;
}

// Runs netcalc in dir (the current directory of the run) with the arguments, its console
// and messages discarded. Returns its exit status.
int runBatch(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setsid();  // no controlling terminal: the console text goes to the standard error
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv = {const_cast<char*>(kNetcalc.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(kNetcalc.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of a DOS text, without their line ends.
std::vector<std::string> textLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(decodeDosText(bytes));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string lastField(const std::string& line) {
  std::istringstream in(line);
  std::string field, last;
  while (in >> field) last = field;
  return last;
}

// A directory of the test's own, removed with everything in it at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "netcalc-pty-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// A netcalc process on the master side of a pseudo-terminal.
class PtyRun {
 public:
  PtyRun(const fs::path& dir, const std::string& option) {
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl(kNetcalc.c_str(), kNetcalc.c_str(), option.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyRun() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads the terminal until text has appeared since the last wait; false after 20 s (a
  // guard against a hung run, not a measure of speed).
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  int exitStatus() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      char buffer[512];
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, 100) > 0 && read(master_, buffer, sizeof buffer) > 0) continue;
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& screen() const { return screen_; }

 private:
  pid_t child_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

TEST(ReportProgramTest, InteractiveRunPrintsTheReportPageByPage) {
  ASSERT_EQ(access(kNetcalc.c_str(), X_OK), 0) << "netcalc is not built";
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const fs::path& dir = temp.path;
  writeBytes(dir / "net.dat", chainNetwork());

  // The same report written to a file by a batch run, to compare the printed pages with.
  ASSERT_EQ(runBatch(dir, {"net.dat"}), 0);
  const std::string report = readBytes(dir / "net.out");
  ASSERT_FALSE(report.empty());

  {
    PtyRun run(dir, "--printer=" + (dir / "printer.txt").string());
    ASSERT_TRUE(run.waitFor("Имя файла с данными ? ")) << run.screen();
    run.type("net\r");
    ASSERT_TRUE(run.waitFor("введите имя файла: ")) << run.screen();
    run.type("\r");  // the printer
    ASSERT_TRUE(run.waitFor("Enter - печать, N - пропуск, B - возврат, ESC - отказ"))
        << run.screen();
    ASSERT_TRUE(run.waitFor("стр.  1 ... ")) << run.screen();
    run.type("н");  // Cyrillic н skips page 1
    ASSERT_TRUE(run.waitFor("стр.  2 ... ")) << run.screen();
    run.type("в");  // Cyrillic в: back to page 1
    ASSERT_TRUE(run.waitFor("стр.  1 ... ")) << run.screen();
    run.type("N");
    ASSERT_TRUE(run.waitFor("стр.  2 ... ")) << run.screen();
    run.type("\r");  // Enter prints page 2, the last
    ASSERT_TRUE(run.waitFor("Имя файла с данными ? ")) << run.screen();
    run.type("\r");  // an empty answer ends the run
    EXPECT_EQ(run.exitStatus(), 0) << run.screen();
  }

  // Page 2 is what follows the first 62 lines of the report (every line is short).
  std::size_t pageTwo = 0;
  for (int line = 0; line < 62; ++line) pageTwo = report.find('\n', pageTwo) + 1;
  EXPECT_EQ(readBytes(dir / "printer.txt"), "\033M" + report.substr(pageTwo) + "\f");
}

TEST(ReportProgramTest, DesignExportsReadBackWithTheSameSizes) {
  ASSERT_EQ(access(kNetcalc.c_str(), X_OK), 0) << "netcalc is not built";
  TempDir temp;
  ASSERT_FALSE(temp.path.empty());
  const fs::path work = temp.path / "work", again = temp.path / "again";
  fs::create_directories(work / "out.dat");
  fs::create_directories(again / "out.dat");
  const fs::path examples = fs::path(GASNET_SOURCE_DIR) / "examples";
  for (const char* name : {"tree.dat", "quarter.dat", "medium.dat"})
    fs::copy_file(examples / name, work / name);
  writeBytes(work / "out.dat" / "tree.dat", "an older export");
  ASSERT_EQ(runBatch(work, {"tree", "quarter", "medium"}), 0);
  // The check calculation of tree.dat leaves the export of the same name alone.
  EXPECT_EQ(readBytes(work / "out.dat" / "tree.dat"), "an older export");

  for (const std::string name : {"quarter", "medium"}) {
    SCOPED_TRACE(name);
    const std::string exported = readBytes(work / "out.dat" / (name + ".dat"));
    const std::vector<std::string> lines = textLines(exported);
    ASSERT_GT(lines.size(), 8u);
    const int sections = std::stoi(lines[7]);  // N, the first field of the parameter record
    ASSERT_GT(lines.size(), 8u + sections);
    for (int k = 1; k <= sections; ++k) {
      const std::string flag = lastField(lines[7 + k]);
      EXPECT_TRUE(flag == "1" || flag == "3" || flag == "11") << lines[7 + k];
    }
    // Calculated again from the export, every section keeps its size (the last column of
    // the section table, rows after the 7 header and 4 heading lines).
    writeBytes(again / (name + ".dat"), exported);
    ASSERT_EQ(runBatch(again, {name}), 0);
    const std::vector<std::string> first = textLines(readBytes(work / (name + ".out")));
    const std::vector<std::string> second = textLines(readBytes(again / (name + ".out")));
    ASSERT_GE(first.size(), 11u + sections);
    ASSERT_GE(second.size(), 11u + sections);
    for (int k = 1; k <= sections; ++k)
      EXPECT_EQ(lastField(second[10 + k]), lastField(first[10 + k])) << "section " << k;
  }

  // Without an out.dat directory a design writes no export and ends normally.
  const fs::path bare = temp.path / "bare";
  fs::create_directories(bare);
  fs::copy_file(examples / "quarter.dat", bare / "quarter.dat");
  EXPECT_EQ(runBatch(bare, {"quarter"}), 0);
  EXPECT_TRUE(fs::exists(bare / "quarter.out"));
  EXPECT_FALSE(fs::exists(bare / "out.dat"));
}

}  // namespace
}  // namespace netcalc
