// The netcalc program itself, run as a child process in a scratch directory of its own:
// options, both modes, where the console text and the messages go, the files a run leaves
// and the private swap folder. The child runs in a session of its own, without a
// controlling terminal, so its console text arrives on its standard error stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "calc/host/dos_text.h"
#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(GASNET_BINARY_DIR) + "/netcalc";

using testing::readBytes;
using testing::writeBytes;

struct Outcome {
  int status = -1;
  std::string out;    // standard output
  std::string error;  // standard error: the console text and the messages
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kProgram.c_str(), X_OK), 0) << "no " << kProgram;
    char pattern[] = "/tmp/netcalc-program-test-XXXXXX";
    root_ = mkdtemp(pattern);
    work_ = root_ / "work";
    temporary_ = root_ / "tmp";
    fs::create_directories(work_);
    fs::create_directories(temporary_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    writeBytes(root_ / "stdin", input);
    pid_t child = fork();
    if (child == 0) {
      setsid();
      if (chdir(work_.c_str()) != 0) _exit(120);
      setenv("TMPDIR", temporary_.c_str(), 1);
      int in = open((root_ / "stdin").c_str(), O_RDONLY);
      int out = open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(kProgram.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kProgram.c_str(), argv.data());
      _exit(121);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readBytes(root_ / "stdout");
    outcome.error = readBytes(root_ / "stderr");
    return outcome;
  }

  // The private swap folders left in the temporary directory.
  std::vector<fs::path> swapFolders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temporary_)) folders.push_back(entry.path());
    return folders;
  }

  void copyExample(const std::string& name) {
    fs::copy_file(fs::path(GASNET_SOURCE_DIR) / "examples" / name, work_ / name);
  }

  fs::path root_, work_, temporary_;
};

// printf into a string, for a console line built from the JSON's figures.
std::string formatLine(const char* pattern, double a, double b, int c) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
  return buffer;
}

// Text converted by the iconv program; empty when it cannot.
std::string iconv(const std::string& text, const char* from, const char* to) {
  char pattern[] = "/tmp/netcalc-iconv-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return "";
  close(fd);
  writeBytes(pattern, text);
  const std::string command =
      std::string("iconv -f ") + from + " -t " + to + " " + pattern + " 2>/dev/null";
  std::string converted;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      converted.append(buffer, n);
    if (pclose(pipe) != 0) converted.clear();
  }
  unlink(pattern);
  return converted;
}

const std::string kBanner = "Проектирование и расчет газопроводов, версия 1.3 - Зелар ";

// A data file whose parameter record has a calculation code of 4.
const std::string kBadCode =
    " a\r\n b\r\n c\r\n d\r\nн/д\r\n 1 \r\n 01.01.2024\r\n"
    " 1  4  .73  .0000145  1.1  0  1  0  1  1 \r\n"
    " 1  2  5  100  1  2 \r\n 1  300  100 \r\n 57  3 \r\n";

// Sections 1-2 and 5-6 fed at node 1: the second is not connected; the reader has saved
// its blocks by the time graph analysis refuses it.
const std::string kUnconnected =
    " a\r\n b\r\n c\r\n d\r\nн/д\r\n 1 \r\n 01.01.2024\r\n"
    " 2  0  .73  .0000145  1.1  0  1  0  1  1 \r\n"
    " 1  2  5  100  1  2 \r\n 5  6  5  100  1  2 \r\n 1  300  100 \r\n 57  3 \r\n";

TEST_F(ProgramTest, BatchRunOfTheExamplesGivesTheExpectedReports) {
  const char* examples[] = {"tree", "quarter", "medium"};
  for (const char* name : examples) copyExample(std::string(name) + ".dat");
  fs::create_directory(work_ / "out.dat");
  Outcome outcome = run({"tree", "quarter", "medium"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");  // the console never writes to the standard output
  const std::string opening = kBanner + "Ввод данных tree.dat ...\n\r";
  EXPECT_EQ(outcome.error.substr(0, opening.size()), opening);
  for (const char* name : examples) {
    SCOPED_TRACE(name);
    const std::string report = std::string(name) + ".out";
    EXPECT_NE(outcome.error.find("Вывод в файл " + report + "\n\r"), std::string::npos);
    EXPECT_EQ(readBytes(work_ / report),
              readBytes(fs::path(GASNET_SOURCE_DIR) / "tests/data/examples" / report));
  }
  // Export copies after the two designs only; the check of tree.dat writes none.
  EXPECT_FALSE(fs::exists(work_ / "out.dat" / "tree.dat"));
  EXPECT_TRUE(fs::exists(work_ / "out.dat" / "quarter.dat"));
  EXPECT_TRUE(fs::exists(work_ / "out.dat" / "medium.dat"));
  EXPECT_TRUE(swapFolders().empty());
}

TEST_F(ProgramTest, FaultsEndWithTheirMessageAndStatus) {
  writeBytes(work_ / "bad.dat", kBadCode);
  Outcome outcome = run({"bad", "never"});
  EXPECT_EQ(outcome.status, 1);
  // The standard error stream is no terminal here: the message alone, without the line that
  // points at the field.
  EXPECT_EQ(outcome.error, kBanner + "Ввод данных bad.dat ...\n\r" + "Ошибка в параметрах\n");
  EXPECT_FALSE(fs::exists(work_ / "bad.out"));  // results of a failed run never take the name
  EXPECT_FALSE(fs::exists(work_ / "never.out"));

  // A fault after the first save (an unconnected network) leaves no swap folder behind.
  writeBytes(work_ / "split.dat", kUnconnected);
  outcome = run({"split"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.error, kBanner + "Ввод данных split.dat ...\n\r" + "Анализ графа сети ...\n\r" +
                               "Несвязный граф: точка 5\n");
  EXPECT_TRUE(swapFolders().empty());

  // The data file that does not exist: status 1, and no results file is made.
  outcome = run({"missing"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.error, kBanner + "Не могу открыть файл 'missing.dat'\n");
  EXPECT_FALSE(fs::exists(work_ / "missing.out"));
}

TEST_F(ProgramTest, GraphFaultsInBatchModeEndWithTheirMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"unconnected", "Несвязный граф: точка 60\n"},
      {"consumer_at_source", "Не найден потребитель 10\n"},
      {"source_at_node2", "Не найден источник 20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::string(c.file) + ".dat";
    fs::copy_file(fs::path(GASNET_SOURCE_DIR) / "tests/data" / name, work_ / name,
                  fs::copy_options::overwrite_existing);
    Outcome outcome = run({c.file});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, kBanner + "Ввод данных " + name + " ...\n\r" +
                                 "Анализ графа сети ...\n\r" + c.message);
  }
}

// The rows of a report's section table: "%4d        %5d - %-5d  %5d          %9.1f   %7.2f
// %7.2f %7.0f" puts " - " at column 17, the two pressures at 54 and 63, the size at 71.
std::vector<std::string> sectionRows(const std::string& report) {
  std::vector<std::string> rows;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() >= 78 && line.compare(17, 3, " - ") == 0) rows.push_back(line);
  }
  return rows;
}

double lowestReportedPressure(const std::string& report) {
  double lowest = 1e30;
  for (const std::string& row : sectionRows(report)) {
    lowest = std::min({lowest, std::stod(row.substr(54, 7)), std::stod(row.substr(63, 7))});
  }
  return lowest;
}

// Whitespace-separated fields of the lines of a data file after its seven header lines.
std::vector<std::vector<std::string>> recordLines(const std::string& data) {
  std::vector<std::vector<std::string>> records;
  std::istringstream lines(data);
  std::string line;
  for (int header = 0; header < 7 && std::getline(lines, line); ++header) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> record{std::istream_iterator<std::string>(fields), {}};
    if (!record.empty()) records.push_back(record);
  }
  return records;
}

TEST_F(ProgramTest, DesignsReachTheMinimumPressureAndChecksEnlargeNothing) {
  // quarter.dat: minimum 150 kgf/m2; medium.dat: 1.5 kgf/cm2. Refinement stops at 0.98 of
  // the minimum (of its square, for medium pressure: 0.98 x 2.25, whose root is 1.485).
  copyExample("quarter.dat");
  copyExample("medium.dat");
  copyExample("tree.dat");
  ASSERT_EQ(run({"quarter", "medium", "tree"}).status, 0);
  EXPECT_GE(lowestReportedPressure(readBytes(work_ / "quarter.out")), 0.98 * 150 - 0.005);
  EXPECT_GE(lowestReportedPressure(readBytes(work_ / "medium.out")),
            std::sqrt(0.98 * 2.25) - 0.005);

  // The check of tree.dat (minimum pressure 0) makes no refinement pass and keeps every
  // given size: the last column of row k is the outer diameter of the size that record k
  // names (a one-record-a-line file: parameters, N sections, ..., P pipe records last).
  Outcome outcome = run({"tree"});
  EXPECT_EQ(outcome.error.find("Уточнение диаметров"), std::string::npos);
  const auto records = recordLines(readBytes(work_ / "tree.dat"));
  const int sections = std::stoi(records[0][0]);
  const int pipes = std::stoi(records[0][9]);
  const std::vector<std::string> rows = sectionRows(readBytes(work_ / "tree.out"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(sections));
  for (int k = 1; k <= sections; ++k) {
    const int size = std::stoi(records[k][4]);
    const auto& pipe = records[records.size() - pipes + size - 1];
    EXPECT_EQ(std::stod(rows[k - 1].substr(71)), std::stod(pipe[0])) << "section " << k;
  }
}

TEST_F(ProgramTest, PreciseDesignThatCannotMeetTheMinimumSaysSo) {
  // 1 -> 2 -> 3 with 100 m3/h taken at 3 behind a fixed 57 x 3 dead end of 100 m, which
  // alone loses about 325 kgf/m2 (5.79 x 10^1.75) of the 153 that the minimum of 150
  // leaves: the design ends below it, with a warning line in a quiet run too, then the
  // verdict: node 3, fed at 300 less the loss to node 2, ends below zero, the one node below
  // the target 0.98 x 150 = 147. The loop balancing's design ends there too, and its
  // verdict names --precise.
  writeBytes(work_ / "net.dat",
             " a\r\n b\r\n c\r\n d\r\nн/д\r\n 1 \r\n 01.01.2024\r\n"
             " 2  0  .73  .0000145  1.1  150  1  1  1  4 \r\n"
             " 1  2  0  1000  0  0 \r\n 2  3  0  100  1  1 \r\n 1  300  1000 \r\n 3  100 \r\n"
             " 57  3 \r\n 76  3 \r\n 89  3 \r\n 108  4 \r\n");
  const std::string warning = "ВНИМАНИЕ: наименьшее давление ниже требуемого\n\r";
  const std::string verdict = "ВНИМАНИЕ: наименьшее давление -";
  const std::string figures =
      " в точке 3 ниже цели расчета 147.00 (0.98 x минимум 150.00), узлов ниже цели: 1, с "
      "давлением ниже нуля: 1";
  Outcome outcome = run({"-q", "--precise", "net"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.error.starts_with(warning + verdict)) << outcome.error;
  EXPECT_TRUE(outcome.error.ends_with(figures + "\n\r")) << outcome.error;
  EXPECT_TRUE(fs::exists(work_ / "net.out"));
  outcome = run({"-q", "net"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.error.starts_with(verdict)) << outcome.error;
  EXPECT_TRUE(outcome.error.ends_with(figures + "; до цели проектирует параметр --precise\n\r"))
      << outcome.error;
}

// The verdict of the four kinds of result, without a terminal: a line on the standard error
// stream only when it warns, the JSON's verdict always, status 3 under --strict for a
// warning. The targets are 0.98 x the minimum; the check of the 100-section chain (see
// PipedKeysAreCharactersAcrossPages) has every node but node 1 below zero.
TEST_F(ProgramTest, TheVerdictOfEveryKindOfResultAndItsStrictStatus) {
  const std::string quarter = readBytes(fs::path(GASNET_SOURCE_DIR) / "examples/quarter.dat");
  std::string quarter280 = quarter;
  const std::size_t minimum = quarter280.find("  150  ");
  ASSERT_NE(minimum, std::string::npos);
  quarter280.replace(minimum, 7, "  280  ");
  std::string chain = " a\r\n b\r\n c\r\n d\r\n e\r\n 1\r\n 01.01.2024\r\n";
  chain += " 100 0 .73 .0000145 1.1 0 1 0 1 1\r\n";
  for (int k = 1; k <= 100; ++k) {
    chain += " " + std::to_string(k) + " " + std::to_string(k + 1) + " 1 100 1 2\r\n";
  }
  chain += " 1 300 1000\r\n 57 3\r\n";
  const std::string generator = std::string(GASNET_BINARY_DIR) + "/generate_network";
  const std::string grid = generator + " grid1798 design " + (work_ / "grid.dat").string();
  ASSERT_EQ(std::system(grid.c_str()), 0);
  writeBytes(work_ / "q280.dat", quarter280);
  writeBytes(work_ / "chain.dat", chain);
  copyExample("quarter.dat");
  copyExample("tree.dat");

  struct Case {
    const char* name;
    bool meetsMinimum, meetsTarget;
    float target;
    int negative;
    std::string line;  // what the warning line holds; empty: no line
  };
  const Case cases[] = {
      {"quarter", true, true, 147.0f, 0, ""},
      {"q280", false, false, 274.4f, 0,
       " ниже цели расчета 274.40 (0.98 x минимум 280.00), узлов ниже цели: "},
      {"grid", false, false, 196.0f, 0,
       " ниже цели расчета 196.00 (0.98 x минимум 200.00), узлов ниже цели: "},
      {"chain", false, false, 0.0f, 100, "ВНИМАНИЕ: давление ниже нуля, узлов: 100, наименьшее "},
      {"tree", true, true, 0.0f, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool warns = !c.line.empty();
    const Outcome plain = run({"-q", "--json", c.name});
    EXPECT_EQ(plain.status, 0);
    if (warns) {
      EXPECT_TRUE(plain.error.starts_with("ВНИМАНИЕ: ")) << plain.error;
      EXPECT_NE(plain.error.find(c.line), std::string::npos) << plain.error;
      EXPECT_TRUE(plain.error.ends_with("\n\r"));
      // A design below its target names the method that designs to it.
      EXPECT_EQ(plain.error.find("--precise") != std::string::npos, c.target > 0);
    } else {
      EXPECT_EQ(plain.error, "");
    }
    const auto doc = nlohmann::json::parse(readBytes(work_ / (std::string(c.name) + ".json")));
    const auto& v = doc["verdict"];
    EXPECT_EQ(v["meets_minimum"], c.meetsMinimum);
    EXPECT_EQ(v["meets_target"], c.meetsTarget);
    EXPECT_EQ(v["target"].get<float>(), c.target);
    EXPECT_EQ(v["negative_pressure_nodes"], c.negative);
    EXPECT_EQ(v["lowest"]["node"], doc["lowest"]["node"]);
    EXPECT_EQ(v["lowest"]["pressure"], doc["lowest"]["pressure"]);
    EXPECT_EQ(v["nodes_below_target"].get<int>() > 0, !c.meetsTarget);
    EXPECT_EQ(doc["program"], "netcalc 1.3");
    const Outcome strict = run({"-q", "--strict", c.name});
    EXPECT_EQ(strict.status, warns ? 3 : 0);
    EXPECT_EQ(strict.error, plain.error);
    // The report is written as without --strict.
    EXPECT_TRUE(fs::exists(work_ / (std::string(c.name) + ".out")));
  }
}

// --verify on the bench's grid1798 design: the largest flow deviation in m3/h and as a
// share of the total flow, as the JSON has them; the sections of almost no flow whose
// direction differs are counted apart and said to be.
TEST_F(ProgramTest, VerifyGivesTheFlowDeviationInM3hAndSetsAsideSectionsOfAlmostNoFlow) {
  const std::string generator = std::string(GASNET_BINARY_DIR) + "/generate_network";
  const std::string grid = generator + " grid1798 design " + (work_ / "grid.dat").string();
  ASSERT_EQ(std::system(grid.c_str()), 0);
  const Outcome outcome = run({"-q", "--verify", "--json", "grid"});
  EXPECT_EQ(outcome.status, 0);
  const auto doc = nlohmann::json::parse(readBytes(work_ / "grid.json"));
  const auto& state = doc["steady_state"];
  const auto& deviation = state["max_flow_deviation"];
  const double m3h = deviation["m3h"].get<double>();
  const double share = deviation["share_of_total"].get<double>();
  const double total = doc["total_flow_m3h"].get<double>();
  EXPECT_GT(m3h, 0);
  EXPECT_NEAR(share, m3h / total, 1e-6 * share);
  const std::string line =
      formatLine("Наибольшее отклонение расхода %.3g м3/ч (%.3g %% общего расхода) на участке %d",
                 m3h, 100 * share, deviation["index"].get<int>());
  EXPECT_NE(outcome.error.find(line + "\n\r"), std::string::npos) << outcome.error << line;
  // Whatever the reversed list holds carries at least 0.001 of the total flow.
  for (int index : state["reversed"]) {
    EXPECT_GE(doc["sections"][index - 1]["flow_m3h"].get<double>(), 1e-3 * total);
  }
  const int leftOut = state["reversed_left_out"].get<int>();
  const std::string said =
      "Не считаются обратными участки с расходом меньше 0.001 общего: " + std::to_string(leftOut) +
      "\n\r";
  EXPECT_EQ(outcome.error.find(said) != std::string::npos, leftOut > 0) << outcome.error;
}

TEST_F(ProgramTest, PreciseDesignKeepsTheSectionsItChoseForTheLowestPressure) {
  // tests/data/precise_choices.dat: two sections chosen where the walk ends draw the gas
  // from each other. Were each stepped back when the other is enlarged, the passes would
  // come back to the sizes and flows of an earlier one ("Уточнение диаметров не сходится",
  // status 1); held, the design goes on until nothing more helps, and says that it stays
  // below the minimum, as --verify of its export copy says too.
  fs::copy_file(fs::path(GASNET_SOURCE_DIR) / "tests/data/precise_choices.dat", work_ / "q.dat");
  fs::create_directory(work_ / "out.dat");
  const std::string warning = "ВНИМАНИЕ: наименьшее давление ниже требуемого\n\r";
  Outcome outcome = run({"-q", "--precise", "q"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.error.starts_with(warning + "ВНИМАНИЕ: наименьшее давление -"))
      << outcome.error;
  ASSERT_TRUE(fs::exists(work_ / "out.dat" / "q.dat"));
  fs::rename(work_ / "out.dat" / "q.dat", work_ / "designed.dat");
  outcome = run({"-q", "--verify", "designed"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.error.find(warning), std::string::npos) << outcome.error;
}

// Every failure path of a run, with the exact text on the standard error stream and the
// status. Quiet runs, so that the standard error stream holds the messages (and, in the
// interactive cases, the prompts) alone.
TEST_F(ProgramTest, FailurePathsWithTheirMessagesAndStatus) {
  const std::string askData = "\n\rИмя файла с данными ? ";
  const std::string askOutput =
      "Печать результатов:\n\rEnter - на принтер, иначе введите имя файла: ";
  struct Case {
    const char* what;
    std::function<void(const fs::path& work)> arrange;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string errors;                 // "@SPOOL@" stands for the path of the kept spool file
    const char* dataFile = "tree.dat";  // must still hold the example's bytes afterwards
  };
  const Case cases[] = {
      {"data file missing",
       [](const fs::path&) {},
       {"-q", "missing", "tree"},
       "",
       1,
       "Не могу открыть файл 'missing.dat'\n"},
      {"data file a folder",
       [](const fs::path& w) { fs::create_directory(w / "dir.dat"); },
       {"-q", "dir.dat", "tree"},
       "",
       1,
       "Не могу открыть файл 'dir.dat'\n"},
      {"results file cannot be created",
       [](const fs::path& w) { fs::create_directory(w / "tree.out"); },
       {"-q", "tree", "tree"},
       "",
       1,
       "Не могу открыть файл 'tree.out'\ntree.out: Is a directory\n"},
      {"results file in a folder that does not exist: asked again",
       [](const fs::path&) {},
       {"-q"},
       "tree\nnodir/r\nres\n\n",
       0,
       askData + askOutput + "Не могу открыть файл 'nodir/r.out'\n" +
           "nodir/r.out: No such file or directory\n" + askOutput + askData},
      {"results file is the data file",
       [](const fs::path& w) { fs::copy_file(w / "tree.dat", w / "tree.out"); },
       {"-q", "tree.out", "tree"},
       "",
       1,
       "Файл результатов 'tree.out' - это файл с данными\n",
       "tree.out"},
      {"results file a link to the data file",
       [](const fs::path& w) { fs::create_symlink("tree.dat", w / "tree.out"); },
       {"-q", "tree"},
       "",
       1,
       "Файл результатов 'tree.out' - это файл с данными\n"},
      {"results not written whole (a device that is always full)",
       [](const fs::path& w) { fs::create_symlink("/dev/full", w / "full.out"); },
       {"-q"},
       "tree\nfull\n\n",
       1,
       askData + askOutput + "Ошибка записи в файл 'full.out'\n" +
           "full.out: No space left on device\n"},
      {"printer cannot be opened",
       [](const fs::path&) {},
       {"-q", "--printer", "nodir/lp"},
       "tree\n\n\n",
       1,
       askData + askOutput + "Не могу открыть принтер 'nodir/lp'\n" +
           "nodir/lp: No such file or directory\n" +
           "Отчет для печати остался в файле '@SPOOL@'\n" + askData},
      // Without out.dat/ the copy is skipped; only a console on a terminal hears of it, so a
      // run without one keeps its standard error stream as it always was.
      {"export copy skipped",
       [](const fs::path& w) { fs::copy_file(w / "../quarter.dat", w / "quarter.dat"); },
       {"-q", "quarter"},
       "",
       0,
       ""},
      {"export copy fails",
       [](const fs::path& w) {
         fs::copy_file(w / "../quarter.dat", w / "quarter.dat");
         writeBytes(w / "out.dat", "a file, not a folder");
       },
       {"-q", "quarter"},
       "",
       0,
       "Копия данных 'out.dat/quarter.dat' не записана: Not a directory\n\r"},
  };
  copyExample("quarter.dat");
  fs::rename(work_ / "quarter.dat", root_ / "quarter.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(work_)) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(temporary_)) fs::remove_all(entry.path());
    copyExample("tree.dat");
    c.arrange(work_);
    const Outcome outcome = run(c.args, c.input);
    EXPECT_EQ(outcome.status, c.status);
    std::string expected = c.errors;
    if (const std::size_t at = expected.find("@SPOOL@"); at != std::string::npos) {
      const std::vector<fs::path> folders = swapFolders();
      ASSERT_EQ(folders.size(), 1u);  // kept: it holds the spooled report
      EXPECT_EQ(folders[0].filename().string().substr(0, 8), "netcalc-");
      EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
      const fs::path spool = folders[0] / "tree.dat.prn";
      expected.replace(at, 7, spool.string());
      EXPECT_EQ(readBytes(spool),
                readBytes(fs::path(GASNET_SOURCE_DIR) / "tests/data/examples/tree.out"));
    }
    EXPECT_EQ(outcome.error, expected);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readBytes(work_ / c.dataFile),
              readBytes(fs::path(GASNET_SOURCE_DIR) / "examples/tree.dat"));
  }
}

// A data file that the calculation refuses leaves the report of the last good run of that
// network as it was (once it was emptied before the data file was even read).
TEST_F(ProgramTest, FailedRunKeepsThePreviousReport) {
  copyExample("tree.dat");
  ASSERT_EQ(run({"tree"}).status, 0);
  const std::string report = readBytes(work_ / "tree.out");
  ASSERT_FALSE(report.empty());
  writeBytes(work_ / "tree.dat", kUnconnected);
  EXPECT_EQ(run({"tree"}).status, 1);
  EXPECT_EQ(readBytes(work_ / "tree.out"), report);
  // No temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(work_)) {
    EXPECT_TRUE(entry.path().filename() == "tree.dat" || entry.path().filename() == "tree.out")
        << entry.path();
  }
}

// Each example saved as UTF-8 (with and without the byte-order mark) gives the report of its
// CP866 file byte for byte; --utf8 gives that report as plain UTF-8 text.
TEST_F(ProgramTest, Utf8DataFilesGiveTheReportsOfTheirCp866Twins) {
  for (const char* name : {"tree", "quarter", "medium"}) {
    SCOPED_TRACE(name);
    const std::string cp866 =
        readBytes(fs::path(GASNET_SOURCE_DIR) / "examples" / (std::string(name) + ".dat"));
    const std::string golden = readBytes(fs::path(GASNET_SOURCE_DIR) / "tests/data/examples" /
                                         (std::string(name) + ".out"));
    // The twins by iconv's own tables, not by netcalc's.
    const std::string utf8 = iconv(cp866, "CP866", "UTF-8");
    if (utf8.empty()) GTEST_SKIP() << "iconv cannot convert CP866 here";
    writeBytes(work_ / "plain.dat", utf8);
    writeBytes(work_ / "marked.dat", "\xEF\xBB\xBF" + utf8);
    ASSERT_EQ(run({"-q", "plain", "marked"}).status, 0);
    EXPECT_EQ(readBytes(work_ / "plain.out"), golden);
    EXPECT_EQ(readBytes(work_ / "marked.out"), golden);

    ASSERT_EQ(run({"-q", "--utf8", "plain"}).status, 0);
    EXPECT_EQ(readBytes(work_ / "plain.out"),
              iconv(testing::withoutPrinterBytes(golden), "CP866", "UTF-8"));
  }
}

// netcalc's own code page 866 table against iconv's, for every byte and back: the UTF-8 data
// files and the --utf8 report above rely on it for every letter, not only those the examples hold.
TEST(Cp866TableTest, EveryByteIsTheCharacterIconvGivesIt) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  const std::string utf8 = iconv(every, "CP866", "UTF-8");
  if (utf8.empty()) GTEST_SKIP() << "iconv cannot convert CP866 here";
  EXPECT_EQ(cp866ToUtf8(every), utf8);
  EXPECT_EQ(utf8ToCp866(utf8), every);
}

TEST_F(ProgramTest, InteractiveDialogue) {
  copyExample("tree.dat");
  Outcome outcome = run({}, "tree\nres\n\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  const std::string askData = "\n\rИмя файла с данными ? ";
  const std::string askOutput =
      "Печать результатов:\n\rEnter - на принтер, иначе введите имя файла: ";
  EXPECT_EQ(outcome.error.substr(0, (kBanner + askData + askOutput).size()),
            kBanner + askData + askOutput);
  EXPECT_NE(outcome.error.find("Вывод в файл res.out\n\r"), std::string::npos);
  EXPECT_EQ(outcome.error.substr(outcome.error.size() - askData.size()), askData);
  EXPECT_GT(fs::file_size(work_ / "res.out"), 0u);
  EXPECT_TRUE(swapFolders().empty());
}

TEST_F(ProgramTest, PrinterFilePagedUnderKeys) {
  copyExample("tree.dat");
  // Empty answer: the printer; CR prints the one page; the empty line after it ends the run.
  Outcome outcome = run({"--printer=lp.txt"}, "tree\n\n\r\n");
  EXPECT_EQ(outcome.status, 0);
  const std::string printed = readBytes(work_ / "lp.txt");
  ASSERT_GT(printed.size(), 2u);
  EXPECT_EQ(printed.substr(0, 2), "\x1bM");  // 12 characters per inch before the first page
  EXPECT_EQ(printed.back(), '\f');
  EXPECT_TRUE(swapFolders().empty());  // the spool file at the swap path went with it
}

TEST_F(ProgramTest, PipedKeysAreCharactersAcrossPages) {
  // A chain of 100 sections checked with the sizes given: 7 header lines, 4 heading lines,
  // 100 rows, 5 lines of total flow and metal title, 3 metal heading lines, 1 row, 1 totals
  // line and the DC2 after the last line end: 122 lines, so two pages of 62 reads.
  std::string data = " a\r\n b\r\n c\r\n d\r\n e\r\n 1\r\n 01.01.2024\r\n";
  data += " 100 0 .73 .0000145 1.1 0 1 0 1 1\r\n";
  for (int k = 1; k <= 100; ++k) {
    data += " " + std::to_string(k) + " " + std::to_string(k + 1) + " 1 100 1 2\r\n";
  }
  data += " 1 300 1000\r\n 57 3\r\n";
  writeBytes(work_ / "chain.dat", data);
  ASSERT_EQ(run({"chain"}).status, 0);
  const std::string report = readBytes(work_ / "chain.out");
  std::vector<std::size_t> lineStarts{0};
  for (std::size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
    lineStarts.push_back(at + 1);
  ASSERT_EQ(lineStarts.size(), 122u);
  const std::string firstPage = report.substr(0, lineStarts[62]);

  // n skips page 1 and the LF after it is no key; в offers page 1 again and CR prints it;
  // the LF that follows is no key either, and н skips page 2, the last.
  Outcome outcome = run({"--printer=lp.txt"}, "chain\n\nn\nв\r\nн");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(readBytes(work_ / "lp.txt"), "\x1bM" + firstPage + "\f");
  const std::string pages = "\rстр.  1 ... \rстр.  2 ... \rстр.  1 ... \rстр.  2 ... ";
  // The 100 m3/h of path load through 100 m sections of 57 x 3 lose about 325 kgf/m2 in
  // the first section alone (the figure of the dead end above), more than the 300 held at
  // node 1: every node but node 1 ends below zero, the last one lowest. The verdict follows
  // the pages on a line of its own.
  EXPECT_NE(outcome.error.find("отказ\n\r" + pages +
                               "\n\rВНИМАНИЕ: давление ниже нуля, узлов: 100, наименьшее "),
            std::string::npos)
      << outcome.error;
  EXPECT_NE(outcome.error.find(" в точке 101\n\r\n\rИмя файла с данными ? "), std::string::npos);
}

TEST_F(ProgramTest, Options) {
  // Every option, in three lines of fewer than 80 columns.
  const std::string usage =
      "Вызов: netcalc [-h] [-V] [-q] [--utf8] [--printer ПУТЬ] [--json[=ПУТЬ]]\n"
      "               [--csv=ПРЕФИКС] [--svg[=ПУТЬ]] [--html=ПУТЬ] [--geojson[=ПУТЬ]]\n"
      "               [--gpkg=ПУТЬ] [--verify] [--precise] [--large] [--strict]\n"
      "               [--outages[=НАБОР]] [--reserve] [--reliable] [-j N]\n"
      "               [--] [X:] [файл ...]\n";
  Outcome outcome = run({"--colour", "net"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.error, "Неверный параметр '--colour'\n" + usage);
  EXPECT_FALSE(fs::exists(work_ / "net.out"));

  for (const char* version : {"--version", "-V"}) {
    outcome = run({version});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "netcalc 1.3\n");
  }

  for (const char* help : {"--help", "-h"}) {
    outcome = run({help});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("--printer=ПУТЬ"), std::string::npos);
    EXPECT_NE(outcome.out.find("-q, --quiet"), std::string::npos);
    EXPECT_EQ(outcome.error, "");
  }
  EXPECT_TRUE(fs::is_empty(work_));  // no "-h.out"

  // An option after a file name is refused, not taken as a file.
  copyExample("quarter.dat");
  outcome = run({"quarter", "--printer=x"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(
      outcome.error,
      "Неверный параметр '--printer=x'\nПараметры указываются перед файлами с данными\n" + usage);
  EXPECT_FALSE(fs::exists(work_ / "quarter.out"));

  // --verify with --large: the result is the steady state, and the console says so.
  outcome = run({"-q", "--large", "--verify", "quarter"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.error.find("расчет --large - это сам установившийся режим"), std::string::npos)
      << outcome.error;

  // A network beyond the capacities is pointed to --large: 40 pipe sizes in tree.dat.
  std::string tree = readBytes(fs::path(GASNET_SOURCE_DIR) / "examples/tree.dat");
  const std::string counts = "  1  3  1  5 \r\n";
  ASSERT_NE(tree.find(counts), std::string::npos);
  tree.replace(tree.find(counts), counts.size(), "  1  3  1  40 \r\n");
  writeBytes(work_ / "big.dat", tree);
  outcome = run({"big"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(
      outcome.error.ends_with("Сеть слишком велика\nСеть больше пределов программы рассчитывается "
                              "с параметром --large\n\r"))
      << outcome.error;
  fs::remove(work_ / "big.dat");
  fs::remove(work_ / "quarter.out");

  // --printer with the path as the next argument; -q leaves the banner and progress out.
  copyExample("tree.dat");
  outcome = run({"-q", "--printer", "lp.txt"}, "tree\n\n\r\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.error.find(kBanner), std::string::npos);
  EXPECT_EQ(outcome.error.find("Ввод данных"), std::string::npos);
  EXPECT_NE(outcome.error.find("Enter - печать"), std::string::npos);
  EXPECT_EQ(readBytes(work_ / "lp.txt").substr(0, 2), "\x1bM");
}

// A network beyond the capacities may have more pipe sizes than the model holds: the metal
// table has a row for every size a section uses, the sizes above 39 among them. Six sections
// in a line use sizes 41 to 45 and 5; size p is (50 + 5p) x 3 mm; a row weighs
// 0.02466 kg/m/mm^2 x t x (D - t) x length.
TEST_F(ProgramTest, TheMetalTableOfALargeNetworkHoldsEverySizeItUses) {
  const int pipes[] = {41, 42, 43, 44, 45, 5};
  const int lengths[] = {100, 110, 120, 130, 140, 160};
  std::string data = " a\r\n b\r\n c\r\n d\r\nн/д\r\n 1 \r\n 01.01.2026\r\n";
  data += " 6  0  .73  .0000145  1.1  0  1  0  1  45 \r\n";
  for (int k = 0; k < 6; ++k) {
    data += " " + std::to_string(k + 1) + "  " + std::to_string(k + 2) + "  5  " +
            std::to_string(lengths[k]) + "  " + std::to_string(pipes[k]) + "  1 \r\n";
  }
  data += " 1  300  200 \r\n";
  for (int p = 1; p <= 45; ++p) data += " " + std::to_string(50 + 5 * p) + "  3 \r\n";
  writeBytes(work_ / "sizes45.dat", utf8ToCp866(data));
  const Outcome outcome = run({"-q", "--large", "--json", "sizes45"});
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  const nlohmann::json rows =
      nlohmann::json::parse(readBytes(work_ / "sizes45.json"))["metal"]["rows"];
  ASSERT_EQ(rows.size(), 6u);
  double total = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int k = r == 0 ? 5 : static_cast<int>(r) - 1;  // rows in size order: 5, then 41..45
    const double outer = 50 + 5 * pipes[k], wall = 3;
    SCOPED_TRACE(outer);
    EXPECT_EQ(rows[r]["outer_mm"].get<double>(), outer);
    EXPECT_NEAR(rows[r]["designed_kept_km"].get<double>(), lengths[k] / 1000.0, 1e-6);
    const double tonnes = 0.02466 * wall * (outer - wall) * lengths[k] / 1000.0;
    EXPECT_NEAR(rows[r]["designed_kept_t"].get<double>(), tonnes, 1e-5 * tonnes);
    total += lengths[k] / 1000.0;
  }
  // The report's totals row holds all 0.760 km.
  const std::string report = readBytes(work_ / "sizes45.out");
  EXPECT_NE(report.find(utf8ToCp866("   В С Е Г О         0.760")), std::string::npos);
  EXPECT_NEAR(total, 0.760, 1e-9);
}

}  // namespace
}  // namespace netcalc
