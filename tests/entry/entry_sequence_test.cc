// Whole runs of netin by scripted keys, from the form to the saved file: the keys that a
// user types for a small network, and the file that must come of them (written out by hand
// from the data file's layout, each number as its sign place, its text and one blank).
#include "entry/screens/entry_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entry/screen/cp866.h"
#include "entry/writer/data_file_reader.h"
#include "tests/entry/enter_through.h"
#include "tests/entry/fake_files.h"
#include "tests/entry/screen_fixture.h"

namespace netin {
namespace {

using ::testing::StartsWith;

class RunTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  // The form: the five texts, the kind, then the counts and values of fields 7 to 12.
  void typeForm(const char* kind, const char* sections, const char* minPressure,
                const char* sources, const char* consumers, const char* pipeSizes,
                const char* districtLoad) {
    keys.line("Gorgaz").line("Ivanov").line("7").line("Kvartal").line("30.12.2026");
    keys.line(kind).line(sections).line(minPressure).line(sources).line(consumers);
    keys.line(pipeSizes).line(districtLoad).line("n");  // no errors
  }
  // One section of the grid: start, end, length, load value, diameter flag, pipe-size number.
  void typeSection(const char* start, const char* end, const char* length, const char* load) {
    keys.line(start).line(end).line(length).line(load).line("0").line("0");
  }
  int run() { return runEntry(screen, *entry, files); }
  // The run as the program makes it, opened on a file or not: its status, its last words.
  int runOpened(const std::string& opened = "") {
    EntryRun entryRun{*entry, files, opened, RunStage::kForm, ""};
    return runEntry(screen, entryRun, lastWords);
  }
  // The file opened as netin opens it and saved again under another name by Enter alone.
  std::string openedAndSavedByEnter(const std::string& path, ReadCheck check) {
    auto opened = std::make_unique<NetworkEntry>();
    EXPECT_FALSE(readDataFile(files.files[path], *opened, check).failed());
    testing::EnterThrough enter("again");
    CountingDisplay quiet;
    Screen other(enter, quiet);
    enter.watch(other.model());
    EntryRun entryRun{*opened, files, path, RunStage::kForm, ""};
    std::string words;
    EXPECT_EQ(runEntry(other, entryRun, words), 0);
    EXPECT_TRUE(enter.named());
    return files.files["again.dat"];
  }

  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
  testing::FakeFiles files;
  std::string lastWords;
};

const std::string kHeaderLines = " Gorgaz\r\n Ivanov\r\n 7\r\n Kvartal\r\n";

TEST_F(RunTest, LoopedLowPressureNetworkWithPathLoadsAConsumerAndTwoSupplyPoints) {
  typeForm("N", "6", "150", "2", "1", "2", "0");
  keys.line("0").line("n");                // variant 0, the default gas
  keys.line("1").line("0").line("300");    // supply point 1
  keys.line("4").line("200").line("290");  // supply point 2
  keys.line("57,3").line("76,3");          // the pipe sizes
  keys.line("3,20");                       // the consumer
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "4", "80", "5");
  typeSection("4", "5", "90", "8");
  typeSection("5", "6", "110", "12");
  typeSection("6", "1", "70", "6");
  keys.line("");  // the review's only page is right
  keys.line("quarter").enter();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keys.finished());
  const std::string expected = kHeaderLines + toCp866("н/д") +
                               "\r\n 1 \r\n 30.12.2026\r\n"
                               " 6  0  .73  .0000145  1.1  150  2  1  1  2 \r\n"
                               " 1  2  10  100  0  0 \r\n"
                               " 2  3  15  120  0  0 \r\n"
                               " 3  4  5  80  0  0 \r\n"
                               " 4  5  8  90  0  0 \r\n"
                               " 5  6  12  110  0  0 \r\n"
                               " 6  1  6  70  0  0 \r\n"
                               " 1  300  0 \r\n"
                               " 4  290  200 \r\n"
                               " 3  20 \r\n"
                               " 57  3 \r\n"
                               " 76  3 \r\n";
  EXPECT_EQ(files.files["quarter.dat"], expected);
  // Opened again and saved by Enter alone, it is the file that the typing gave.
  EXPECT_EQ(openedAndSavedByEnter("quarter.dat", ReadCheck::kAsNetcalc), expected);
}

TEST_F(RunTest, Variant1NetworkWithItsDistrictLoad) {
  typeForm("N", "2", "0", "1", "0", "1", "250");
  keys.line("1").line("y").line(".8").line("1.45E-06").line("1.2");  // gas typed in
  keys.line("1").line("0").line("300");
  keys.line("57,3");
  typeSection("1", "2", "100", "1");
  typeSection("2", "3", "50", "2.5");
  keys.line("").line("work/district.DAT").enter();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keys.finished());
  const std::string expected = kHeaderLines + toCp866("н/д") +
                               "\r\n 1 \r\n 30.12.2026\r\n"
                               " 2  1  .8  1.45E-06  1.2  0  1  0  1  1 \r\n"
                               " 1  2  1  100  0  0 \r\n"
                               " 2  3  2.5  50  0  0 \r\n"
                               " 1  300  0 \r\n"
                               " 250 \r\n"
                               " 57  3 \r\n";
  EXPECT_EQ(files.files["work/district.DAT"], expected);
  EXPECT_EQ(openedAndSavedByEnter("work/district.DAT", ReadCheck::kAsNetcalc), expected);
}

// The small network of three sections that the tests below type, with the values they check.
constexpr char kThreeSections[] =
    " 3  0  .73  .0000145  1.1  150  1  0  1  1 \r\n"
    " 1  2  10  100  0  0 \r\n"
    " 2  3  15  120  0  0 \r\n"
    " 3  1  5  80  0  0 \r\n"
    " 1  300  0 \r\n"
    " 57  3 \r\n";

TEST_F(RunTest, AnInterruptionInTheGridLeavesARecoveryFileThatOpensAndGoesAtTheSave) {
  typeForm("N", "10", "150", "1", "0", "1", "0");
  keys.line("0").line("n").line("1").line("0").line("300").line("57,3");
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "4", "80", "5");
  typeSection("4", "5", "90", "8");
  typeSection("5", "6", "110", "12");
  keys.then([] { throw Interrupted{Interrupted::kInterruptSignal}; });
  EXPECT_EQ(runOpened(), 130);
  EXPECT_EQ(lastWords,
            "netin: ввод прерван; введенное записано в файл netin-recover.dat (продолжить: netin "
            "--recover netin-recover.dat)\n");
  ASSERT_EQ(files.files.count("netin-recover.dat"), 1u);
  // Ten sections, the five typed and five never typed.
  const std::string& recovered = files.files["netin-recover.dat"];
  EXPECT_NE(recovered.find(" 10  0  .73  .0000145  1.1  150  1  0  1  1 \r\n"
                           " 1  2  10  100  0  0 \r\n"),
            std::string::npos);
  EXPECT_NE(recovered.find(" 5  6  12  110  0  0 \r\n 0  0  0  0  0  0 \r\n"), std::string::npos);
  auto opened = std::make_unique<NetworkEntry>();
  ASSERT_FALSE(readDataFile(recovered, *opened, ReadCheck::kLayoutOnly).failed());
  EXPECT_EQ(opened->sectionText[5][4], "110");
  EXPECT_EQ(opened->sectionText[6][2], "");
  EXPECT_EQ(opened->formText[kCustomerField], " Gorgaz");

  // netin on the recovery file: the grid shows the five sections; typing the other five and
  // saving removes the recovery file.
  testing::ScriptedScreen again;
  again.keys.enter(12).line("");                // the form and its question
  again.keys.enter().enter().enter(3).enter();  // variant, gas, supply point, pipe size
  again.keys.enter(6 * 5).then([&] {
    // Row 14: section 5 as the grid shows it, its texts at their columns 8, 18, 26, 36, 57.
    std::string row14(80, ' ');
    for (const auto& [column, text] : std::vector<std::pair<int, std::string>>{
             {2, " 5 "}, {8, "5"}, {18, "6"}, {26, "110"}, {36, "12"}, {57, "0"}, {72, "0"}}) {
      row14.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    EXPECT_EQ(again.row(14), row14);
    EXPECT_EQ(again.text(15, 2, 7), " 6    _");  // section 6 is typed now, from its start
  });
  for (int s = 6; s <= 10; ++s) {
    again.keys.line(std::to_string(s)).line(std::to_string(s + 1)).line("50").line("1");
    again.keys.line("0").line("0");
  }
  again.keys.line("");             // the review
  again.keys.line("net").enter();  // a new network's recovery file offers no name
  EntryRun reopened{*opened, files, "netin-recover.dat", RunStage::kForm, ""};
  std::string words;
  EXPECT_EQ(runEntry(again.screen, reopened, words), 0);
  EXPECT_TRUE(again.keys.finished());
  EXPECT_EQ(words, "");
  EXPECT_EQ(files.files.count("netin-recover.dat"), 0u);
  const std::string& saved = files.files["net.dat"];
  EXPECT_NE(saved.find(" 5  6  12  110  0  0 \r\n 6  7  1  50  0  0 \r\n"), std::string::npos);
  EXPECT_NE(saved.find(" 10  11  1  50  0  0 \r\n 1  300  0 \r\n 57  3 \r\n"), std::string::npos);
}

TEST_F(RunTest, AnInterruptionAfterTheSaveSaysTheDataWasSavedAndEndsWith0) {
  typeForm("N", "3", "150", "1", "0", "1", "0");
  keys.line("0").line("n").line("1").line("0").line("300").line("57,3");
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "1", "80", "5");
  keys.line("").line("net").then([] { throw Interrupted{Interrupted::kTerminateSignal}; });
  EXPECT_EQ(runOpened(), 0);
  EXPECT_EQ(lastWords, "netin: ввод прерван после записи; данные записаны в файл net.dat\n");
  EXPECT_EQ(files.files["net.dat"],
            kHeaderLines + toCp866("н/д") + "\r\n 1 \r\n 30.12.2026\r\n" + kThreeSections);
  EXPECT_EQ(files.files.count("netin-recover.dat"), 0u);
}

TEST_F(RunTest, AnInterruptionBeforeTheFileIsWrittenSavesTheRecoveryFile) {
  // The first write fails; SIGTERM comes while the name is asked again.
  typeForm("N", "3", "150", "1", "0", "1", "0");
  keys.line("0").line("n").line("1").line("0").line("300").line("57,3");
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "1", "80", "5");
  files.failures.push_back("диск заполнен");
  keys.line("").line("net").then([] { throw Interrupted{Interrupted::kTerminateSignal}; });
  EXPECT_EQ(runOpened(), 143);
  EXPECT_EQ(files.files.count("net.dat"), 0u);
  EXPECT_EQ(files.files["netin-recover.dat"],
            kHeaderLines + toCp866("н/д") + "\r\n 1 \r\n 30.12.2026\r\n" + kThreeSections);
}

TEST_F(RunTest, AnOpenedFileIsOfferedForSavingAndItsRecoveryFileStandsBesideIt) {
  files.files["work/net.dat"] = "";
  EXPECT_EQ(recoveryPathFor("work/net.dat"), "work/net.netin-recover.dat");
  EXPECT_EQ(recoveryPathFor("work/net.DAT"), "work/net.netin-recover.dat");
  EXPECT_EQ(recoveryPathFor("net.txt"), "net.txt.netin-recover.dat");
  EXPECT_EQ(recoveryPathFor(""), "netin-recover.dat");
  EXPECT_EQ(recoveryPathFor("work/net.netin-recover.dat"), "work/net.netin-recover.dat");
  EXPECT_EQ(offeredName("work/net.dat"), "work/net.dat");
  EXPECT_EQ(offeredName("work/net.netin-recover.dat"), "work/net.dat");
  EXPECT_EQ(offeredName("work/netin-recover.dat"), "");
  // A recovery file of another run is never written over.
  files.files["netin-recover.dat"] = "another run's";
  keys.line(" Gorgaz").then([] { throw Interrupted{Interrupted::kHangUpSignal}; });
  EXPECT_EQ(runOpened(), 129);
  EXPECT_EQ(files.files["netin-recover.dat"], "another run's");
  EXPECT_EQ(files.files.count("netin-2.netin-recover.dat"), 1u);
}

TEST_F(RunTest, AnInterruptionBeforeAnythingIsTypedSavesNothing) {
  keys.type("abc").then([] { throw Interrupted{Interrupted::kInterruptSignal}; });
  EXPECT_EQ(runOpened(), 130);
  EXPECT_EQ(lastWords, "netin: ввод прерван, данные не сохранены\n");
  EXPECT_TRUE(files.files.empty());
}

TEST_F(RunTest, AVariantOutsideTheTableIsCaughtBeforeSavingAndTypedAgain) {
  typeForm("N", "3", "150", "1", "0", "1", "0");
  keys.line("5").line("n").line("1").line("0").line("300").line("57,3");
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "1", "80", "5");
  keys.line("").then([&] {
    EXPECT_THAT(row(25), StartsWith("netcalc не примет сеть: вариант расчета должен быть 0, 1, 2 "
                                    "или 3 - исправьте"));
    EXPECT_EQ(text(7, 1, 3), "? 5");  // the variant screen again, with the value kept
    EXPECT_EQ(files.writes, 0);
  });
  keys.line("0").line("net").enter();
  EXPECT_EQ(runOpened(), 0);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(files.files["net.dat"],
            kHeaderLines + toCp866("н/д") + "\r\n 1 \r\n 30.12.2026\r\n" + kThreeSections);
}

TEST_F(RunTest, ANetworkOfNoSectionsLeadsBackToTheSectionCountWithEveryValueKept) {
  typeForm("N", "0", "150", "1", "0", "1", "0");
  keys.line("0").line("n").line("1").line("0").line("300").line("57,3");
  keys.line("");  // the empty review
  keys.then([&] {
    EXPECT_THAT(row(25),
                StartsWith("netcalc не примет сеть: в сети нет ни одного участка - исправьте"));
    EXPECT_EQ(text(14, 60, 3), " 0 ");  // field 7, the current field, holds its 0
    EXPECT_EQ(text(8, 60, 8), " Gorgaz ");
  });
  keys.line("3").enter(5).line("");       // fields 7 to 12, then the question
  keys.enter().enter().enter(3).enter();  // variant, gas, supply point, pipe size kept
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "1", "80", "5");
  keys.line("").line("net").enter();
  EXPECT_EQ(runOpened(), 0);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(files.files["net.dat"],
            kHeaderLines + toCp866("н/д") + "\r\n 1 \r\n 30.12.2026\r\n" + kThreeSections);
}

}  // namespace
}  // namespace netin
