// A saved network read back: what the screens then hold, what is refused (with the line that
// holds the fault, counted by hand in the small file below), and the check before saving.
#include "entry/writer/data_file_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entry/screen/cp866.h"
#include "entry/screens/command_line.h"
#include "entry/writer/data_file.h"
#include "tests/entry/fake_files.h"

namespace netin {
namespace {

// A looped low-pressure network as netin writes it: lines 1 to 7 the header, 8 the
// parameters, 9 and 10 the sections, 11 the supply point, 12 the consumer, 13 and 14 the
// pipe sizes.
std::vector<std::string> smallFile() {
  return {" Gorgaz",
          " Ivanov",
          " 7",
          " Kvartal",
          toCp866("н/д"),
          " 1 ",
          " 30.12.2026",
          " 2  0  .73  .0000145  1.1  150  1  1  1  2 ",
          " 1  2  10  100  0  0 ",
          " 2  3  15  120  0  0 ",
          " 1  300  0 ",
          " 3  20 ",
          " 57  3 ",
          " 76  3 "};
}

// The last line gets its end as well, which lets the result be compared byte for byte with what
// the writer gives.
std::string joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// For tests that look at the refusal alone: the filled entry is dropped. The default is the strict
// check, so a test of the layout check has to ask for it.
ReadFault read(const std::string& bytes, ReadCheck check = ReadCheck::kAsNetcalc) {
  auto entry = std::make_unique<NetworkEntry>();
  return readDataFile(bytes, *entry, check);
}

TEST(DataFileReader, TheScreensHoldTheFileAsNetinShowsNumbers) {
  auto entry = std::make_unique<NetworkEntry>();
  // ASSERT ends the test here on a refusal, because the checks below would otherwise look at an
  // entry that was not filled.
  ASSERT_FALSE(readDataFile(joined(smallFile()), *entry, ReadCheck::kAsNetcalc).failed());
  // Set by the reader, so that the form keeps the loaded texts when Enter is pressed on them.
  EXPECT_TRUE(entry->keepValues);
  EXPECT_EQ(entry->formText[1], " Gorgaz");
  EXPECT_EQ(entry->formText[5], " 30.12.2026");
  // No line of the file holds this text; the reader supplies it.
  EXPECT_EQ(entry->formText[6], " N");
  EXPECT_EQ(entry->networkKindText, toCp866("н/д"));
  EXPECT_EQ(entry->districtLineText, " 1 ");
  const std::vector<std::string> counts = {" 2", " 150", " 1", " 1", " 2", " 0"};
  for (int field = 7; field <= 12; ++field) EXPECT_EQ(entry->formText[field], counts[field - 7]);
  EXPECT_FLOAT_EQ(entry->gasViscosity, 1.45e-5f);
  // Grid columns 2 to 7: start, end, length, load value, flag, pipe-size number.
  const std::vector<std::string> section2 = {"2", "3", "120", "15", "0", "0"};
  for (int column = 2; column <= 7; ++column) {
    EXPECT_EQ(entry->sectionText[2][column], section2[column - 2]) << column;
  }
  EXPECT_EQ(entry->sectionLength[2], 120);
  EXPECT_EQ(entry->sourcePressure[1], 300);
  EXPECT_EQ(entry->consumerNode[1], 3);
  EXPECT_EQ(entry->pipeOuterDiameter[2], 76);
  // Written again, the file is the same, byte for byte.
  EXPECT_EQ(dataFileBytes(*entry), joined(smallFile()));
}

TEST(DataFileReader, LineEndsSpacingAndUtf8ReadTheSame) {
  auto expected = std::make_unique<NetworkEntry>();
  ASSERT_FALSE(readDataFile(joined(smallFile()), *expected, ReadCheck::kAsNetcalc).failed());
  std::vector<std::string> utf8 = smallFile();
  // The only line with Cyrillic letters: CP866 bytes in smallFile(), UTF-8 here.
  utf8[4] = "н/д";
  const std::vector<std::string> lines = smallFile();
  // The seven header lines must keep their ends, since they are read line by line. The records
  // behind them are separated by any white space, so all of them may stand on one line with tabs.
  std::string oneLine = joined(std::vector<std::string>(lines.begin(), lines.begin() + 7));
  for (std::size_t k = 7; k < lines.size(); ++k) oneLine += lines[k] + "\t";
  // A character that CP866 lacks is one '?', as netcalc reads it.
  std::vector<std::string> euro = utf8;
  euro[0] = " Gorgaz €";
  auto withEuro = std::make_unique<NetworkEntry>();
  ASSERT_FALSE(readDataFile(joined(euro), *withEuro, ReadCheck::kAsNetcalc).failed());
  EXPECT_EQ(withEuro->formText[kCustomerField], " Gorgaz ?");
  // In order: bare line feeds, UTF-8, UTF-8 behind a byte order mark, all records on one line, and
  // text behind byte 1A, which ends the file for the reader.
  const std::string variants[] = {joined(smallFile(), "\n"), joined(utf8),
                                  "\xEF\xBB\xBF" + joined(utf8), oneLine,
                                  joined(smallFile()) + "\x1A garbage after the end"};
  for (const std::string& bytes : variants) {
    auto entry = std::make_unique<NetworkEntry>();
    ASSERT_FALSE(readDataFile(bytes, *entry, ReadCheck::kAsNetcalc).failed()) << bytes;
    // Comparing the files written from both entries covers everything a data file stores without
    // naming each field.
    EXPECT_EQ(dataFileBytes(*entry), dataFileBytes(*expected)) << bytes;
  }
}

TEST(DataFileReader, RefusalsNameTheLineAndTheReason) {
  struct Refusal {
    int line;          // of smallFile() replaced, from 1 (0: none)
    const char* text;  // its new text
    FaultPlace place;
    int faultLine;
    const char* reason;
  };
  const Refusal cases[] = {
      {8, " 301  0  .73  .0000145  1.1  150  1  1  1  2 ", FaultPlace::kParameters, 8,
       "участков 301, а netin вводит не больше 300"},
      {8, " 2  0  .73  .0000145  1.1  150  1  1  1  12 ", FaultPlace::kParameters, 8,
       "диаметров 12, а netin вводит не больше 11"},
      {8, " 2  5  .73  .0000145  1.1  150  1  1  1  2 ", FaultPlace::kVariant, 8,
       "неверный вариант расчета 5 (нужен 0, 1, 2 или 3)"},
      {8, " 2  10  .73  .0000145  1.1  150  1  1  1  2 ", FaultPlace::kVariant, 8,
       "код расчета 10 (сеть с/д с нагрузками варианта 0): netin вводит только варианты 0, 1, "
       "2 и 3"},
      {8, " 2  1  .73  .0000145  1.1  150  1  1  2  2 ", FaultPlace::kParameters, 8,
       "районов 2, а netin вводит один"},
      {8, " 2  0  .73  .0000145  1.1  150  1  1  1  two ", FaultPlace::kParameters, 8,
       "ошибка в записи параметров"},
      {10, " 2  3  15  0  0  0 ", FaultPlace::kSection, 10, "ошибка в записи участка 2"},
      {10, " 2  2  15  120  0  0 ", FaultPlace::kSection, 10, "ошибка в записи участка 2"},
      {10, " 2  3  15  120.5  0  0 ", FaultPlace::kSection, 10, "ошибка в записи участка 2"},
      {10, " 2  3  15  120  0  2 ", FaultPlace::kSection, 10, "ошибка в записи участка 2"},
      {10, " 2  1  15  120  0  0 ", FaultPlace::kSection, 10, "участок 2 повторяет участок 1"},
      {11, " 1  100  0 ", FaultPlace::kSource, 11, "ошибка в записи источника 1"},
      {12, " 3  .5 ", FaultPlace::kConsumer, 12, "ошибка в записи потребителя 1"},
      {14, " 50  3 ", FaultPlace::kPipe, 14, "ошибка в размере трубы 2"},
      // 39 characters before the line end: netcalc would read two header pieces.
      {3, " xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", FaultPlace::kParameters, 3,
       "в строке заголовка больше 38 знаков"},
  };
  for (const Refusal& c : cases) {
    // Each case changes one line of a new copy, so the reported fault can come from that line
    // alone.
    std::vector<std::string> lines = smallFile();
    lines[static_cast<std::size_t>(c.line - 1)] = c.text;
    const ReadFault fault = read(joined(lines));
    EXPECT_EQ(fault.place, c.place) << c.text;
    EXPECT_EQ(fault.line, c.faultLine) << c.text;
    EXPECT_EQ(fault.reason, c.reason) << c.text;
  }
}

TEST(DataFileReader, AFileCutShortOrWithoutSectionsIsRefused) {
  std::vector<std::string> cut = smallFile();
  cut.resize(12);  // no pipe sizes
  ReadFault fault = read(joined(cut));
  EXPECT_EQ(fault.place, FaultPlace::kPipe);
  EXPECT_EQ(fault.reason, "ошибка в размере трубы 1");
  EXPECT_EQ(fault.line, 13);  // where the file ends

  std::vector<std::string> none = smallFile();
  none[7] = " 0  0  .73  .0000145  1.1  150  1  1  1  2 ";
  none.erase(none.begin() + 8, none.begin() + 10);
  fault = read(joined(none));
  EXPECT_EQ(fault.place, FaultPlace::kSectionCount);
  EXPECT_EQ(fault.reason, "в сети нет ни одного участка");
}

TEST(DataFileReader, Variant3CountsTheSectionsConsumers) {
  // Loads 0 and 40: one consumer, no consumer records.
  const std::vector<std::string> lines = {" a",
                                          " b",
                                          " c",
                                          " d",
                                          toCp866("с/д (в/д)"),
                                          " 1 ",
                                          " e",
                                          " 2  3  .73  .0000145  1.1  2  1  2  1  2 ",
                                          " 1  2  0  100  0  0 ",
                                          " 2  3  40  120  0  0 ",
                                          " 1  3  0 ",
                                          " 57  3 ",
                                          " 76  3 "};
  // Section 1 has load 0 and section 2 load 40, which makes 1 consumer against the 2 given as
  // eighth parameter.
  const ReadFault fault = read(joined(lines));
  EXPECT_EQ(fault.place, FaultPlace::kConsumerCount);
  EXPECT_EQ(fault.reason, "у участков 1 сосредоточенных потребителей, а указано 2");
}

TEST(DataFileReader, ARecoveryFileIsReadForItsLayoutOnly) {
  // As an interruption in the grid leaves it: 3 sections of which the third was never typed,
  // a variant and a length that netcalc would refuse.
  std::vector<std::string> lines = smallFile();
  lines[7] = " 3  2.5  .73  .0000145  1.1  150  1  1  1  2 ";
  lines[9] = " 2  3  15  120.5  0  0 ";
  lines.insert(lines.begin() + 10, " 0  0  0  0  0  0 ");
  auto entry = std::make_unique<NetworkEntry>();
  // The layout check wants numbers in the right places but does not judge them, so that
  // interrupted work can be opened and corrected.
  ASSERT_FALSE(readDataFile(joined(lines), *entry, ReadCheck::kLayoutOnly).failed());
  EXPECT_EQ(entry->calcVariant, 2.5f);
  EXPECT_EQ(entry->sectionText[2][4], "120.5");
  // A record of zeros comes back as empty cells, the state of a row that was not typed.
  for (int column = 2; column <= 7; ++column) EXPECT_EQ(entry->sectionText[3][column], "");
  // As netcalc reads it, the code is 2 and ".5" the density: the fields shift by one, and
  // the supply-point count takes the minimum pressure's 150.
  const ReadFault strict = read(joined(lines));
  EXPECT_EQ(strict.place, FaultPlace::kParameters);
  EXPECT_EQ(strict.reason, "источников 150, а netin вводит не больше 10");
  // Letters are no number, even there.
  lines[9] = " 2  3  x  120  0  0 ";
  // Element 9 is still section 2, because the record of zeros was inserted behind it.
  EXPECT_EQ(read(joined(lines), ReadCheck::kLayoutOnly).place, FaultPlace::kSection);
}

TEST(CheckBeforeSaving, WhatNetcalcWouldRefuseIsFoundWithItsPlace) {
  auto base = std::make_unique<NetworkEntry>();
  ASSERT_FALSE(readDataFile(joined(smallFile()), *base, ReadCheck::kAsNetcalc).failed());
  // The unchanged network must pass, otherwise the faults below could not be put down to their
  // changes.
  EXPECT_FALSE(checkBeforeSaving(*base).failed());
  struct Case {
    void (*change)(NetworkEntry&);
    FaultPlace place;
    const char* reason;
  };
  // The network has nodes 1, 2 and 3, so nodes 9 and 7 are joined to no section. Variant 1 needs a
  // district load, and the file has none, so changing the variant alone is enough for a refusal. A
  // section count of 1.5 is a fault of the parameters, not of the section count.
  const Case cases[] = {
      {[](NetworkEntry& e) { e.calcVariant = 4; }, FaultPlace::kVariant,
       "вариант расчета должен быть 0, 1, 2 или 3"},
      {[](NetworkEntry& e) { e.calcVariant = 0.5f; }, FaultPlace::kVariant,
       "вариант расчета должен быть 0, 1, 2 или 3"},
      {[](NetworkEntry& e) { e.sectionCount = 0; }, FaultPlace::kSectionCount,
       "в сети нет ни одного участка"},
      {[](NetworkEntry& e) { e.sectionCount = 1.5f; }, FaultPlace::kParameters,
       "ошибка в записи параметров"},
      {[](NetworkEntry& e) { e.sectionEnd[2] = 0; }, FaultPlace::kSection,
       "ошибка в записи участка 2"},
      {[](NetworkEntry& e) { e.sourceNode[1] = 9; }, FaultPlace::kSource,
       "узел 9 источника 1 не соединен ни с одним участком"},
      {[](NetworkEntry& e) { e.consumerNode[1] = 7; }, FaultPlace::kConsumer,
       "узел 7 потребителя 1 не соединен ни с одним участком"},
      {[](NetworkEntry& e) { e.calcVariant = 1; }, FaultPlace::kDistrict,
       "неверная нагрузка на район 1"},
  };
  for (const Case& c : cases) {
    // Copied for each case, so that one change does not reach the next.
    auto entry = std::make_unique<NetworkEntry>(*base);
    c.change(*entry);
    const ReadFault fault = checkBeforeSaving(*entry);
    EXPECT_EQ(fault.place, c.place) << c.reason;
    EXPECT_EQ(fault.reason, c.reason);
  }
}

TEST(OpenNetwork, MissingFilesAndFoldersAreRefusedAndNothingIsWritten) {
  testing::FakeFiles files;
  files.folders.insert("net.dat");
  files.files["bad.dat"] = "only a header\r\n";
  files.files["net.netin-recover.dat"] = joined(smallFile());
  auto entry = std::make_unique<NetworkEntry>();
  // openNetwork() returns the message for the user, and an empty string means that the network was
  // read.
  EXPECT_EQ(openNetwork(files, "none.dat", false, *entry), "netin: нет файла none.dat\n");
  EXPECT_EQ(openNetwork(files, "net.dat", false, *entry),
            "netin: net.dat - это папка, а не файл с данными\n");
  EXPECT_EQ(openNetwork(files, "bad.dat", false, *entry),
            "netin: файл bad.dat не открыт: строка 2: ошибка в записи параметров\n");
  // A recovery file opens without the recover option as long as it passes the strict check, as
  // this complete one does.
  EXPECT_EQ(openNetwork(files, "net.netin-recover.dat", false, *entry), "");
  EXPECT_EQ(files.writes, 0);
}

// Help wins over version in either order, but an unknown option is an error even with --help
// behind it. After "--" a word with a dash is a file name. A second file is itself the bad
// argument, and --recover without a file is reported under its own name.
TEST(CommandLine, OptionsFilesAndUsageErrors) {
  using Action = NetinCommand::Action;
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string file;
    bool recover;
    std::string bad;
  };
  const Case cases[] = {
      {{}, Action::kRun, "", false, ""},
      {{"net"}, Action::kRun, "net", false, ""},
      {{"-h"}, Action::kHelp, "", false, ""},
      {{"--version", "--help"}, Action::kHelp, "", false, ""},
      {{"-V", "net.dat"}, Action::kVersion, "net.dat", false, ""},
      {{"--recover", "x.netin-recover.dat"}, Action::kRun, "x.netin-recover.dat", true, ""},
      {{"--", "-net"}, Action::kRun, "-net", false, ""},
      {{"--bogus"}, Action::kUsageError, "", false, "--bogus"},
      {{"-x", "--help"}, Action::kUsageError, "", false, "-x"},
      {{"a", "b"}, Action::kUsageError, "", false, "b"},
      {{"--recover"}, Action::kUsageError, "", false, "--recover"},
  };
  for (const Case& c : cases) {
    const NetinCommand command = parseNetinCommand(c.args);
    EXPECT_EQ(command.action, c.action) << ::testing::PrintToString(c.args);
    // On a usage error the file and the recover flag are not compared, so the table's values for
    // them mean nothing there.
    if (c.action == Action::kUsageError) {
      EXPECT_EQ(command.badArgument, c.bad);
    } else {
      EXPECT_EQ(command.file, c.file);
      EXPECT_EQ(command.recover, c.recover);
    }
  }
  EXPECT_EQ(usageErrorText("--bogus"),
            "netin: неверный параметр '--bogus'\nВызов: netin [-h] [-V] [--recover] [файл]\n");
  // ".dat" is added when the last part of the path has no dot: "net.txt" stays, while the dot in
  // "a.b/net" belongs to the folder and does not count.
  for (const auto& [given, path] : std::vector<std::pair<std::string, std::string>>{
           {"net", "net.dat"}, {"net.txt", "net.txt"}, {"a.b/net", "a.b/net.dat"}}) {
    EXPECT_EQ(dataFilePath(given), path);
  }
}

}  // namespace
}  // namespace netin
