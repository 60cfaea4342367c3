#include "calc/input/reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "calc/host/dos_text.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/model_projection.h"
#include "tests/calc/base_network.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::baseWith;
using testing::expectFatal;
using testing::joinRecords;
using testing::kBaseRecords;
using testing::kHeader;
using testing::MemoryFileSystem;
using testing::MemorySwapHost;
using testing::ScriptedConsole;

// A variant-0 chain of n sections k -> k + 1 with `sources` source records at node 1.
std::string chainNetwork(int n, int sources, const char* load = "1") {
  std::string text =
      kHeader + std::to_string(n) + " 0 0.73 14.3e-6 1.1 0 " + std::to_string(sources) + " 0 1 1\n";
  for (int k = 1; k <= n; ++k) {
    text += std::to_string(k) + " " + std::to_string(k + 1) + " " + load + " 10 0 0\n";
  }
  for (int s = 1; s <= sources; ++s) text += std::to_string(s) + " 300 1000\n";
  return text + "57 3\n";
}

// What a caller sees after one read: the model and the swap file's bytes.
struct Outcome {
  NetworkModel model;
  MemorySwapHost host;
};

void readText(Outcome& out, const std::string& text) {
  SwapStore store(out.host);
  readNetworkText(out.model, store, text);
}

void expectRefused(const std::string& text, const std::string& message) {
  MemorySwapHost host;
  SwapStore store(host);
  NetworkModel model;
  expectFatal([&] { readNetworkText(model, store, text); }, kStatusDataFault, message);
  EXPECT_EQ(host.opens, 0) << "nothing may be saved from a refused file";
}

template <typename T>
T blockEntry(const MemorySwapHost& host, int16_t block, int index) {
  T value;
  std::memcpy(&value, host.bytes.data() + SwapStore::blockOffset(block) + index * sizeof(T),
              sizeof(T));
  return value;
}

TEST(ReaderTest, ReadsTheFileShowsItsNameAndSavesBlocks5To14AtTheirOffsets) {
  MemoryFileSystem files;
  // CR LF line ends, as netin writes them; a name longer than 79 characters is used whole.
  const std::string name = "/data/" + std::string(90, 'n') + ".dat";
  files.files[name] = encodeDosLineEnds(joinRecords(kBaseRecords));
  ScriptedConsole console;
  MemorySwapHost host;
  SwapStore store(host);
  NetworkModel model;
  projectToModel(loadNetworkFile(console, files, name, kModelLimits), model, store);

  EXPECT_EQ(console.output, "Ввод данных " + name + " ...\n\r");
  EXPECT_EQ(model.lastSection, 5);
  EXPECT_EQ(model.networkKind, 0);
  EXPECT_EQ(model.calcVariant, 0);
  EXPECT_EQ(model.minPressure, 150.0f);
  EXPECT_EQ(model.sourceCount, 1);
  EXPECT_EQ(model.consumerCount, 1);
  EXPECT_EQ(model.districtCount, 1);
  EXPECT_EQ(model.pipeSizeCount, 3);
  EXPECT_STREQ(model.headerLines[1].data(), "\x8e\xe2\xa4\xa5\xab\n");
  EXPECT_STREQ(model.headerLines[7].data(), "01.02.1993\n");
  // Root pseudo-section, then the file's sections at 2..5.
  EXPECT_EQ(model.sectionStart[1], 0);
  EXPECT_EQ(model.sectionEnd[1], 1);
  EXPECT_EQ(model.sectionFlow[1], 0.0f);
  EXPECT_EQ(model.sectionStart[3], 2);
  EXPECT_EQ(model.sectionEnd[3], 3);
  EXPECT_EQ(model.sectionLength[3], 200);
  EXPECT_EQ(model.sectionFlow[2], 10.5f);
  EXPECT_EQ(model.sectionFlow[5], 5.0f);

  // Blocks 5..14 only: the file ends with block 14 (offset 11010, 5600 bytes).
  EXPECT_EQ(host.opens, 1);
  ASSERT_EQ(host.bytes.size(), 16610u);
  EXPECT_EQ(blockEntry<int16_t>(host, kGivenPipeBlock, 3), 2);
  EXPECT_EQ(blockEntry<int16_t>(host, kGivenPipeBlock, 5), 3);
  EXPECT_EQ(blockEntry<int16_t>(host, kDiameterFlagBlock, 4), 10);
  EXPECT_EQ(blockEntry<int16_t>(host, kSourceNodeBlock, 1), 1);
  EXPECT_EQ(blockEntry<float>(host, kSourcePressureBlock, 1), 300.0f);
  EXPECT_EQ(blockEntry<float>(host, kSourceFlowLimitBlock, 1), 1000.0f);
  EXPECT_EQ(blockEntry<float>(host, kPipeOuterDiameterBlock, 3), 108.0f);
  EXPECT_EQ(blockEntry<float>(host, kPipeWallBlock, 2), 3.0f);
  for (int p = 0; p < kPipeSizeCapacity; ++p)
    EXPECT_EQ(blockEntry<int16_t>(host, kPipeMarkBlock, p), 0);
  EXPECT_EQ(blockEntry<int16_t>(host, kConsumerNodeBlock, 1), 3);
  EXPECT_EQ(blockEntry<float>(host, kConsumerFlowBlock, 1), 25.0f);
  EXPECT_EQ(blockEntry<float>(host, kConsumerFlowBlock, 2), 0.0f);
}

TEST(ReaderTest, AMissingFileIsNamedWholeAndNothingIsShown) {
  MemoryFileSystem files;
  ScriptedConsole console;
  const std::string name = std::string(100, 'x') + ".dat";
  expectFatal([&] { loadNetworkFile(console, files, name, kModelLimits); }, kStatusDataFault,
              "Не могу открыть файл '" + name + "'\n");
  EXPECT_EQ(console.output, "");
}

TEST(ReaderTest, RecordsOnOneLineOrOnePerLineReadTheSame) {
  Outcome perLine;
  readText(perLine, joinRecords(kBaseRecords));
  std::string oneLine = kHeader;
  for (const std::string& r : kBaseRecords) oneLine += r + " ";
  Outcome runTogether;
  readText(runTogether, oneLine);
  // Records broken over lines, with tabs and blank lines between the fields.
  std::string broken = kHeader;
  for (const std::string& r : kBaseRecords) {
    for (char c : r) broken += c == ' ' ? std::string("\n\t\n") : std::string(1, c);
    broken += "\n\n";
  }
  Outcome scattered;
  readText(scattered, broken);

  for (const Outcome* other : {&runTogether, &scattered}) {
    EXPECT_EQ(other->host.bytes, perLine.host.bytes);
    EXPECT_EQ(other->model.sectionStart, perLine.model.sectionStart);
    EXPECT_EQ(other->model.sectionEnd, perLine.model.sectionEnd);
    EXPECT_EQ(other->model.sectionLength, perLine.model.sectionLength);
    EXPECT_EQ(other->model.sectionFlow, perLine.model.sectionFlow);
    EXPECT_EQ(other->model.roughnessFactor, perLine.model.roughnessFactor);
  }
}

TEST(ReaderTest, HeaderLinesArePiecesOfAtMost39Bytes) {
  const std::string text = joinRecords(kBaseRecords);
  const std::string afterFirstLine = text.substr(text.find('\n') + 1);

  // 38 characters and the line end are one piece.
  const std::string line38(38, 'A');
  Outcome fits;
  readText(fits, line38 + "\n" + afterFirstLine);
  EXPECT_STREQ(fits.model.headerLines[1].data(), (line38 + "\n").c_str());
  EXPECT_STREQ(fits.model.headerLines[2].data(), "Ivanov I.I.\n");
  EXPECT_STREQ(fits.model.headerLines[7].data(), "01.02.1993\n");

  // 39 characters are two pieces, the text and its bare line end, so the seventh line of
  // the file ("01.02.1993") starts the parameter record: N = 01, then ".02" is no code.
  const std::string line39(39, 'B');
  expectRefused(line39 + "\n" + afterFirstLine, "Ошибка в параметрах\n");
  // Where each piece goes, in a file that has one header line less to make up for it.
  Outcome split;
  readText(split, line39 + "\n2\n3\n4\n5\n6\n" + text.substr(text.find("4 0 0.73")));
  EXPECT_STREQ(split.model.headerLines[1].data(), line39.c_str());
  EXPECT_STREQ(split.model.headerLines[2].data(), "\n");
  EXPECT_STREQ(split.model.headerLines[3].data(), "2\n");
  EXPECT_STREQ(split.model.headerLines[7].data(), "6\n");
  EXPECT_EQ(split.model.lastSection, 5);
}

TEST(ReaderTest, EveryFaultOfTheBaseNetworkEndsWithItsMessage) {
  struct Case {
    std::size_t line;
    const char* record;
    const char* message;
  };
  const char* params = "Ошибка в параметрах\n";
  const char* tooLarge = "Сеть слишком велика\n";
  const Case cases[] = {
      // Parameter record: short (a real in an integer field), codes, 16 bits, counts.
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1.5 3", params},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 x", params},
      {0, "4 0 nan 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "4 0 0x1p-1 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "4 0 0.73 14.3e 1.1 150 1 1 1 3", params},
      {0, "4 -1 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "4 4 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "4 9 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "4 13 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "70000 0 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "-4 0 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "0 0 0.73 14.3e-6 1.1 150 1 1 1 3", params},
      {0, "4 0 0.73 14.3e-6 1.1 150 0 1 1 3", params},
      {0, "4 0 0.73 14.3e-6 1.1 150 -1 1 1 3", params},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 -1 1 3", params},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 -3", params},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 0", params},
      {0, "1799 0 0.73 14.3e-6 1.1 150 1 1 1 3", tooLarge},
      {0, "32767 0 0.73 14.3e-6 1.1 150 1 1 1 3", tooLarge},
      {0, "4 0 0.73 14.3e-6 1.1 150 60 1 1 3", tooLarge},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1400 1 3", tooLarge},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 100 3", tooLarge},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 40", tooLarge},
      {0, "4 1 0.73 14.3e-6 1.1 150 1 1 0 3", "Нужны районы и нагрузки\n"},
      {0, "4 12 0.73 14.3e-6 1.1 150 1 1 -2 3", "Нужны районы и нагрузки\n"},
      // Section records: every field rule, named by file position.
      {2, "0 3 20 200 2 2", "Ошибка в записи участка 2\n"},
      {2, "2 0 20 200 2 2", "Ошибка в записи участка 2\n"},
      {2, "3 3 20 200 2 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 -0.5 200 2 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 0 2 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 120.5 2 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 200 4 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 200 -1 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 200 2 5", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 200 2 12", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 200 0 2", "Ошибка в записи участка 2\n"},
      {2, "2 3 20 200 0 1", "Ошибка в записи участка 2\n"},
      {2, "2 40000 20 200 2 2", "Ошибка в записи участка 2\n"},
      {4, "1 4 inf 120 3 3", "Ошибка в записи участка 4\n"},
      {4, "3 2 5 120 3 3", "Повторение участков: 4,2"},
      {3, "2 3 0 999 0 10", "Повторение участков: 3,2"},
      // Source, consumer and pipe records.
      {5, "0 300 1000", "Ошибка в записи источника 1\n"},
      {5, "1 149.9 1000", "Ошибка в записи источника 1\n"},
      {5, "1 300 -1", "Ошибка в записи источника 1\n"},
      {5, "70000 300 1000", "Ошибка в записи источника 1\n"},
      {6, "0 25", "Ошибка в записи потребителя 1"},
      {6, "3 0.99", "Ошибка в записи потребителя 1"},
      {6, "3 x", "Ошибка в записи потребителя 1"},
      {7, "9.9 3", "Ошибка в размере трубы 1\n"},
      {8, "89 0.9", "Ошибка в размере трубы 2\n"},
      {9, "88 4", "Ошибка в размере трубы 3\n"},
      {9, "1e39 4", "Ошибка в размере трубы 3\n"},
      {9, "108", "Ошибка в размере трубы 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    expectRefused(baseWith(c.line, c.record), c.message);
  }
  // A file that ends inside a section record.
  std::string cut = joinRecords(kBaseRecords);
  expectRefused(cut.substr(0, cut.find("2 3 20 200")), "Ошибка в записи участка 2\n");
}

// With the file's name, a record's message (kept as it is) is followed by a line that names
// the file, the line and the text of the field that failed. Lines 1 to 7 are the header, so
// record line k of the base network is line 8 + k.
TEST(ReaderTest, FaultsNameTheFileLineAndFieldThatFailed) {
  struct Case {
    std::size_t line;
    const char* record;
    std::string message;
  };
  const std::string params = "Ошибка в параметрах\n";
  const std::string tooLarge = "Сеть слишком велика\n";
  const Case cases[] = {
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 x", params + "net.dat:8: 'x'\n"},
      {0, "4 13 0.73 14.3e-6 1.1 150 1 1 1 3", params + "net.dat:8: '13'\n"},
      {0, "4 0 0.73 14.3e-6 1.1 150 0 1 1 3", params + "net.dat:8: '0'\n"},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1400 1 3", tooLarge + "net.dat:8: '1400'\n"},
      {0, "4 1 0.73 14.3e-6 1.1 150 1 1 0 3", "Нужны районы и нагрузки\nnet.dat:8: '0'\n"},
      {0, "4 0 0.73\n14.3e-6 1.1\n150 1 1 1 y", params + "net.dat:10: 'y'\n"},
      // "%hd" takes the 3 of "3." and the section record fails at the "."; the whole word
      // is shown.
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 3.", "Ошибка в записи участка 1\nnet.dat:8: '3.'\n"},
      {2, "2 3 20 2OO 2 2", "Ошибка в записи участка 2\nnet.dat:10: '2OO'\n"},  // 2, then OO
      {2, "2 3 20 200 2 12", "Ошибка в записи участка 2\nnet.dat:10: '12'\n"},
      {2, "3 3 20 200 2 2", "Ошибка в записи участка 2\nnet.dat:10: '3'\n"},
      {2, "2 3 20 200 0 2", "Ошибка в записи участка 2\nnet.dat:10: '2'\n"},
      {2, "2 3\n  20 -200 2 2", "Ошибка в записи участка 2\nnet.dat:11: '-200'\n"},
      {4, "3 2 5 120 3 3", "Повторение участков: 4,2\nnet.dat:12: '3'\n"},
      {5, "1 149.9 1000", "Ошибка в записи источника 1\nnet.dat:13: '149.9'\n"},
      {6, "3 0.99", "Ошибка в записи потребителя 1\nnet.dat:14: '0.99'\n"},
      {8, "89 0.9", "Ошибка в размере трубы 2\nnet.dat:16: '0.9'\n"},
      {9, "88 4", "Ошибка в размере трубы 3\nnet.dat:17: '88'\n"},
      {9, "108", "Ошибка в размере трубы 3\nnet.dat:18: ''\n"},
      {1, "1 2 \xab\xa5\xad 100 0 0", "Ошибка в записи участка 1\nnet.dat:9: 'лен'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    MemorySwapHost host;
    SwapStore store(host);
    NetworkModel model;
    expectFatal([&] { readNetworkText(model, store, baseWith(c.line, c.record), "net.dat"); },
                kStatusDataFault, c.message);
  }
}

// A decimal comma ("4,5") in any real field refuses its record; it is never read as its
// integer part (4) with the rest left for the next field or, in the last record, unread.
TEST(ReaderTest, DecimalCommaRefusesItsRecord) {
  struct Case {
    std::size_t line;
    const char* record;
    const char* message;
  };
  const Case cases[] = {
      {0, "4 0 0,73 14.3e-6 1.1 150 1 1 1 3", "Ошибка в параметрах\n"},
      {0, "4 0 0.73 14.3e-6 1,1 150 1 1 1 3", "Ошибка в параметрах\n"},
      {0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 3,0", "Ошибка в параметрах\n"},
      {1, "1 2 10,5 100 0 0", "Ошибка в записи участка 1\n"},
      {1, "1 2 10.5 100,5 0 0", "Ошибка в записи участка 1\n"},
      {5, "1 300,5 1000", "Ошибка в записи источника 1\n"},
      {5, "1 300 1000,0", "Ошибка в записи источника 1\n"},
      {6, "3 25,5", "Ошибка в записи потребителя 1"},
      {7, "57,5 3", "Ошибка в размере трубы 1\n"},
      {9, "108  4,5", "Ошибка в размере трубы 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    expectRefused(baseWith(c.line, c.record), c.message);
  }
  // A comma that is no decimal comma is left to the next field, as before: after the last
  // field read it is never looked at.
  for (const char* last : {"108 4 ,5", "108 4,", "108 4.,"}) {
    SCOPED_TRACE(last);
    Outcome outcome;
    readText(outcome, baseWith(9, last));
    EXPECT_EQ(blockEntry<float>(outcome.host, kPipeWallBlock, 3), 4.0f);
  }
}

TEST(ReaderTest, BoundaryValuesOfTheRecordsAreAccepted) {
  struct Case {
    std::size_t line;
    const char* record;
  };
  const Case cases[] = {
      {5, "1 150 0"},          // source pressure equal to the minimum, no flow limit
      {8, "57 3"},             // two sizes of the same outer diameter in a row
      {7, "10 1"},             // smallest pipe
      {6, "3 1"},              // smallest consumer flow
      {3, "3 4 0 1 0 0"},      // load 0, length 1, no size with flag 0
      {1, "+1 2 -0 100 0 0"},  // signed fields; -0 is not below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Outcome out;
    EXPECT_NO_THROW(readText(out, baseWith(c.line, c.record)));
  }
  // With minimum pressure 0 the pipe sizes may come in any order.
  std::vector<std::string> records = kBaseRecords;
  records[0] = "4 0 0.73 14.3e-6 1.1 0 1 1 1 3";
  records[7] = "108 4";
  records[9] = "57 3";
  Outcome anyOrder;
  EXPECT_NO_THROW(readText(anyOrder, joinRecords(records)));
}

TEST(ReaderTest, CapacitiesHoldTheLargestNetworks) {
  Outcome largest;
  readText(largest, chainNetwork(1798, 59));
  EXPECT_EQ(largest.model.lastSection, 1799);
  EXPECT_EQ(largest.model.sectionStart[1799], 1798);
  EXPECT_EQ(largest.model.sectionEnd[1799], 1799);
  EXPECT_EQ(largest.model.sourceCount, 59);
  EXPECT_EQ(blockEntry<int16_t>(largest.host, kSourceNodeBlock, 59), 59);

  expectRefused(chainNetwork(1799, 1), "Сеть слишком велика\n");
  expectRefused(chainNetwork(10, 60), "Сеть слишком велика\n");
}

TEST(ReaderTest, RefusedFilesSaveNothingAndLeaveTheSwapFileClosed) {
  // A fault in the very last field: everything before it was read, nothing saved.
  expectRefused(baseWith(9, "108 0.5"), "Ошибка в размере трубы 3\n");
}

TEST(ReaderTest, DistrictLoadsAreSpreadByWeight) {
  // Code 1, two districts of loads 100 and 60, seven-field records. District 1 holds
  // weights 3 and 1 (total 4): 100 x 3 / 4 = 75 and 100 x 1 / 4 = 25. District 2 holds
  // weights 2 and 0: 60 and 0.
  const std::string variant1 = std::string(kHeader) +
                               "4 1 0.73 14.3e-6 1.1 150 1 0 2 3\n"
                               "1 1 2 3 100 0 0\n"
                               "1 2 3 1 200 0 0\n"
                               "2 3 4 2 150 0 0\n"
                               "2 1 4 0 120 0 0\n"
                               "1 300 1000\n"
                               "100\n60\n"
                               "57 3\n89 3\n108 4\n";
  Outcome one;
  readText(one, variant1);
  EXPECT_EQ(one.model.districtCount, 2);
  EXPECT_EQ(one.model.sectionFlow[2], 75.0f);
  EXPECT_EQ(one.model.sectionFlow[3], 25.0f);
  EXPECT_EQ(one.model.sectionFlow[4], 60.0f);
  EXPECT_EQ(one.model.sectionFlow[5], 0.0f);

  // Code 2, one district (six-field records) of load 100: weights 0.5 x 200 = 100,
  // 1 x 100 = 100 and 0.25 x 200 = 50, total 250: shares 40, 40 and 20.
  const std::string variant2 = std::string(kHeader) +
                               "3 2 0.73 14.3e-6 1.1 150 1 0 1 1\n"
                               "1 2 0.5 200 0 0\n"
                               "2 3 1 100 0 0\n"
                               "3 4 0.25 200 0 0\n"
                               "1 300 1000\n"
                               "100\n"
                               "57 3\n";
  Outcome two;
  readText(two, variant2);
  EXPECT_EQ(two.model.sectionFlow[2], 40.0f);
  EXPECT_EQ(two.model.sectionFlow[3], 40.0f);
  EXPECT_EQ(two.model.sectionFlow[4], 20.0f);

  // Code 11 with three districts: medium/high pressure, variant 1, seven-field records and
  // three district records. Each district has one section, so each takes its whole load.
  const std::string code11 = std::string(kHeader) +
                             "3 11 0.73 14.3e-6 1.1 2 1 1 3 1\n"
                             "1 1 2 1 100 0 0\n"
                             "2 2 3 1 100 0 0\n"
                             "3 3 4 1 100 0 0\n"
                             "1 3 1000\n"
                             "4 7\n"
                             "10\n20\n30\n"
                             "57 3\n";
  Outcome eleven;
  readText(eleven, code11);
  EXPECT_EQ(eleven.model.networkKind, 1);
  EXPECT_EQ(eleven.model.calcVariant, 1);
  EXPECT_EQ(eleven.model.districtCount, 3);
  EXPECT_EQ(eleven.model.sectionFlow[2], 10.0f);
  EXPECT_EQ(eleven.model.sectionFlow[4], 30.0f);
  EXPECT_EQ(eleven.model.minPressure, 4.0f);  // squared for medium/high pressure
  EXPECT_EQ(blockEntry<float>(eleven.host, kSourcePressureBlock, 1), 9.0f);
  EXPECT_EQ(blockEntry<int16_t>(eleven.host, kConsumerNodeBlock, 1), 4);
}

TEST(ReaderTest, DistrictFaultsEndWithTheirMessages) {
  const std::string params = "3 1 0.73 14.3e-6 1.1 150 1 0 3 1\n";
  const std::string sections = "1 1 2 1 100 0 0\n2 2 3 0 100 0 0\n2 3 4 0 100 0 0\n";
  const std::string tail = "1 300 1000\n";
  // District 2 has only weights 0, district 3 no sections at all.
  expectRefused(kHeader + params + sections + tail + "10\n20\n30\n57 3\n",
                "Нулевой суммарный вес участков района 2\n");
  expectRefused(kHeader + params + "1 1 2 1 100 0 0\n2 2 3 1 100 0 0\n2 3 4 1 100 0 0\n" + tail +
                    "10\n20\n30\n57 3\n",
                "Нулевой суммарный вес участков района 3\n");
  expectRefused(kHeader + params + sections + tail + "10\n0.5\n30\n57 3\n",
                "Неверная нагрузка на район 2");
  expectRefused(kHeader + params + "1 1 2 1 100 0 0\n4 2 3 1 100 0 0\n",
                "Ошибка в записи участка 2\n");
  expectRefused(kHeader + params + "1 1 2 1 100 0 0\n0 2 3 1 100 0 0\n",
                "Ошибка в записи участка 2\n");
}

TEST(ReaderTest, Variant3TurnsPositiveLoadsIntoConsumersAndSquaresPressures) {
  // minPressure 3 and source pressure 4 become 9 and 16; loads 0, 50 and 20 are two
  // consumers at the end nodes 3 and 4; no consumer or district records follow.
  const std::string text = std::string(kHeader) +
                           "3 3 0.73 14.3e-6 1.1 3 1 2 4 1\n"
                           "1 2 0 100 0 0\n"
                           "2 3 50 100 0 0\n"
                           "3 4 20 100 0 0\n"
                           "1 4 1000\n"
                           "57 3\n";
  Outcome out;
  readText(out, text);
  EXPECT_EQ(out.model.minPressure, 9.0f);
  EXPECT_EQ(out.model.districtCount, 1);
  EXPECT_EQ(out.model.districtCountRead, 4);
  EXPECT_EQ(blockEntry<float>(out.host, kSourcePressureBlock, 1), 16.0f);
  EXPECT_EQ(blockEntry<int16_t>(out.host, kConsumerNodeBlock, 1), 3);
  EXPECT_EQ(blockEntry<float>(out.host, kConsumerFlowBlock, 1), 50.0f);
  EXPECT_EQ(blockEntry<int16_t>(out.host, kConsumerNodeBlock, 2), 4);
  EXPECT_EQ(blockEntry<float>(out.host, kConsumerFlowBlock, 2), 20.0f);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(out.model.sectionFlow[i], 0.0f) << i;

  std::string wrongCount = text;
  wrongCount.replace(wrongCount.find("3 1 2 4 1"), 9, "3 1 3 4 1");
  expectRefused(wrongCount, "Неверное к-во соср.потребителей: 2\n");

  // 1399 consumers fit; the 1400th positive value is one too many.
  std::string fits = chainNetwork(1399, 1);
  fits.replace(fits.find(" 0 0.73"), 7, " 3 0.73");
  fits.replace(fits.find(" 1 0 1 1\n"), 9, " 1 1399 1 1\n");
  Outcome full;
  readText(full, fits);
  EXPECT_EQ(blockEntry<int16_t>(full.host, kConsumerNodeBlock, 1399), 1400);
  std::string tooMany = chainNetwork(1400, 1);
  tooMany.replace(tooMany.find(" 0 0.73"), 7, " 3 0.73");
  tooMany.replace(tooMany.find(" 1 0 1 1\n"), 9, " 1 1399 1 1\n");
  expectRefused(tooMany, "Слишком много соср.потребителей\n");
}

TEST(ReaderTest, LossLawFactorsFollowTheGasProperties) {
  // rho 0.73, k 1.1, nu 14.3e-6, low pressure (constant 7): X = 5.621^4 = 998.28..., so
  // roughnessFactor = 9.983 and viscosityFactor = 1922 x X x nu = 27.44. The exact floats
  // come from tests/tools/reader_factors.py, which repeats the roundings independently.
  std::vector<std::string> records = kBaseRecords;
  Outcome low;
  readText(low, joinRecords(records));
  EXPECT_NEAR(low.model.roughnessFactor, 9.983, 0.0005);
  EXPECT_NEAR(low.model.viscosityFactor, 27.44, 0.005);
  EXPECT_EQ(low.model.roughnessFactor, 0x1.3f737cp+3f);
  EXPECT_EQ(low.model.viscosityFactor, 0x1.b6ffd2p+4f);

  // Medium/high pressure, constant 0.00145, whether as code 10 (a 64-bit constant stored
  // into a float) or as variant 3 (a 32-bit constant): the same float, the same factors.
  EXPECT_EQ(static_cast<float>(0.00145), 0.00145f);
  records[0] = "4 10 0.73 14.3e-6 1.1 1 1 1 1 3";
  Outcome code10;
  readText(code10, joinRecords(records));
  const std::string variant3 = std::string(kHeader) +
                               "1 3 0.73 14.3e-6 1.1 1 1 1 1 1\n"
                               "1 2 5 100 0 0\n"
                               "1 3 1000\n"
                               "57 3\n";
  Outcome three;
  readText(three, variant3);
  for (const Outcome* out : {&code10, &three}) {
    EXPECT_EQ(out->model.roughnessFactor, 0x1.4b1898p-46f);
    EXPECT_EQ(out->model.viscosityFactor, 0x1.c7008cp-45f);
  }
}

TEST(ReaderTest, CodesSetTheKindAndVariant) {
  struct Case {
    const char* params;
    int16_t kind, variant, districts, districtsRead;
  };
  // Variant 0 with five districts: six-field records, no district records.
  const Case cases[] = {
      {"4 0 0.73 14.3e-6 1.1 150 1 1 5 3", 0, 0, 1, 5},
      {"4 10 0.73 14.3e-6 1.1 150 1 1 5 3", 1, 0, 1, 5},
  };
  for (const Case& c : cases) {
    Outcome out;
    readText(out, baseWith(0, c.params));
    EXPECT_EQ(out.model.networkKind, c.kind);
    EXPECT_EQ(out.model.calcVariant, c.variant);
    EXPECT_EQ(out.model.districtCount, c.districts);
    EXPECT_EQ(out.model.districtCountRead, c.districtsRead);
  }
  // Code 12: medium/high pressure, variant 2, pressures squared.
  const std::string code12 = std::string(kHeader) +
                             "1 12 0.73 14.3e-6 1.1 3 1 0 1 1\n"
                             "1 2 2 50 0 0\n"
                             "1 4 1000\n"
                             "80\n"
                             "57 3\n";
  Outcome twelve;
  readText(twelve, code12);
  EXPECT_EQ(twelve.model.networkKind, 1);
  EXPECT_EQ(twelve.model.calcVariant, 2);
  EXPECT_EQ(twelve.model.minPressure, 9.0f);
  EXPECT_EQ(twelve.model.sectionFlow[2], 80.0f);
}

TEST(ReaderTest, ASecondFileRewritesTheWholeModel) {
  MemorySwapHost host;
  SwapStore store(host);
  NetworkModel model;
  readNetworkText(model, store, chainNetwork(20, 3, "7"));
  model.nodeCount = 21;  // as later phases would leave it
  model.loopEntryCount = 3;
  model.loadScale = 2.5f;
  readNetworkText(model, store, joinRecords(kBaseRecords));
  EXPECT_EQ(model.lastSection, 5);
  EXPECT_EQ(model.nodeCount, 0);
  EXPECT_EQ(model.loopEntryCount, 0);
  EXPECT_EQ(model.loadScale, 0.0f);
  for (int i = 6; i < kSectionCapacity; ++i) {
    ASSERT_EQ(model.sectionStart[i], 0) << i;
    ASSERT_EQ(model.sectionEnd[i], 0) << i;
    ASSERT_EQ(model.sectionLength[i], 0) << i;
    ASSERT_EQ(model.sectionFlow[i], 0.0f) << i;
  }
  // Block entries beyond the counts are rewritten too: the first file had three sources.
  EXPECT_EQ(blockEntry<int16_t>(host, kSourceNodeBlock, 1), 1);
  EXPECT_EQ(blockEntry<int16_t>(host, kSourceNodeBlock, 2), 0);
  EXPECT_EQ(blockEntry<float>(host, kSourcePressureBlock, 3), 0.0f);
  EXPECT_STREQ(model.headerLines[2].data(), "Ivanov I.I.\n");

  // A file that is refused leaves the model as the last file left it.
  expectFatal([&] { readNetworkText(model, store, "one\ntwo\n"); }, kStatusDataFault,
              "Ошибка в параметрах\n");
  EXPECT_STREQ(model.headerLines[2].data(), "Ivanov I.I.\n");
  EXPECT_EQ(model.lastSection, 5);
}

// Damaged copies of the base network: each is either refused with a data fault or read
// into a model that keeps the rules later phases rely on. Run under the sanitizers this
// also shows that no damage makes the reader step outside its arrays.
TEST(ReaderTest, DamagedFilesAreRefusedOrReadSoundly) {
  const std::string base = joinRecords(kBaseRecords);
  const std::size_t recordsStart = std::string(kHeader).size();
  const std::string alphabet = "0123456789 -+.eEx\n";
  std::mt19937 random(20240601);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text = base;
    for (int edit = 0; edit < 3; ++edit) {
      std::size_t at = recordsStart + random() % (text.size() - recordsStart);
      char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, c);
          break;
      }
    }
    SCOPED_TRACE(text);
    MemorySwapHost host;
    SwapStore store(host);
    NetworkModel model;
    try {
      readNetworkText(model, store, text);
    } catch (const FatalError& e) {
      ASSERT_EQ(e.status(), kStatusDataFault);
      ASSERT_EQ(host.opens, 0);
      continue;
    }
    ASSERT_GE(model.lastSection, 2);
    ASSERT_LT(model.lastSection, kSectionCapacity);
    ASSERT_GE(model.sourceCount, 1);
    ASSERT_GT(model.sectionEnd[1], 0);
    for (int i = 2; i <= model.lastSection; ++i) {
      ASSERT_GT(model.sectionStart[i], 0);
      ASSERT_GT(model.sectionEnd[i], 0);
      ASSERT_NE(model.sectionStart[i], model.sectionEnd[i]);
      ASSERT_GE(model.sectionLength[i], 1);
      ASSERT_GE(model.sectionFlow[i], 0.0f);
    }
    ASSERT_EQ(host.bytes.size(), 16610u);
  }
}

}  // namespace
}  // namespace netcalc
