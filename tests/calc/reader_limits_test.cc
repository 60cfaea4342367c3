// The reader within its two tables of limits: the network model's capacities and 16-bit
// fields, and those of netcalc --large (32-bit fields, kLargeSectionLimit). The messages
// and the lines that point at the failed field are the same in both; only a count beyond a
// capacity, or an integer beyond 16 bits, meets a different fate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/model_projection.h"
#include "tests/calc/base_network.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::baseWith;
using testing::kBaseRecords;
using testing::kHeader;

// A chain of `sections` sections from node 100000 on, fed at its first node; pipes 57x3
// and 76x3.
std::string chain(int sections) {
  std::string text = kHeader + std::to_string(sections) + " 0 .73 .0000145 1.1 0 1 0 1 2\n";
  for (int k = 0; k < sections; ++k) {
    text += std::to_string(100000 + k) + " " + std::to_string(100001 + k) + " 2 100 1 2\n";
  }
  return text + "100000 300 1000\n57 3\n76 3\n";
}

// The message and location of the reader's fault in "net.dat", or "" when it takes the text.
std::string faultOf(const std::string& text, const ReaderLimits& limits) {
  try {
    readNetworkFile(text, limits, "net.dat");
  } catch (const FatalError& fault) {
    EXPECT_EQ(fault.status(), kStatusDataFault);
    return fault.message() + fault.detail();
  }
  return "";
}

constexpr char kSame[] = "as without --large";

TEST(ReaderLimitsTest, FaultsAndTheirLocationsAreTheSameWithAndWithoutLarge) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;        // and its location, within the model's limits
    std::string large = kSame;  // within those of --large
  };
  const std::string params = "Ошибка в параметрах\n";
  const std::string tooLarge = "Сеть слишком велика\n";
  const std::string section2 = "Ошибка в записи участка 2\n";
  const std::string pipes = "1 300 1000\n57 3\n76 3\n";
  const Case cases[] = {
      // The parameter record.
      {"a field that is no number", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 x"),
       params + "net.dat:8: 'x'\n"},
      {"an unknown code", baseWith(0, "4 13 0.73 14.3e-6 1.1 150 1 1 1 3"),
       params + "net.dat:8: '13'\n"},
      {"no source", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 0 1 1 3"), params + "net.dat:8: '0'\n"},
      {"a negative consumer count", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 1 -1 1 3"),
       params + "net.dat:8: '-1'\n"},
      {"no districts in variant 1", baseWith(0, "4 1 0.73 14.3e-6 1.1 150 1 1 0 3"),
       "Нужны районы и нагрузки\nnet.dat:8: '0'\n"},
      {"a record over three lines", baseWith(0, "4 0 0.73\n14.3e-6 1.1\n150 1 1 1 y"),
       params + "net.dat:10: 'y'\n"},
      // The section records.
      {"a real in an integer field", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 3."),
       "Ошибка в записи участка 1\nnet.dat:8: '3.'\n"},
      {"a length of 2OO", baseWith(2, "2 3 20 2OO 2 2"), section2 + "net.dat:10: '2OO'\n"},
      {"an unknown flag", baseWith(2, "2 3 20 200 2 12"), section2 + "net.dat:10: '12'\n"},
      {"a section from a node to itself", baseWith(2, "3 3 20 200 2 2"),
       section2 + "net.dat:10: '3'\n"},
      {"no size for an existing pipe", baseWith(2, "2 3 20 200 0 2"),
       section2 + "net.dat:10: '2'\n"},
      {"a negative length", baseWith(2, "2 3\n  20 -200 2 2"), section2 + "net.dat:11: '-200'\n"},
      {"a size beyond the assortment", baseWith(2, "2 3 20 200 4 2"),
       section2 + "net.dat:10: '4'\n"},
      {"a decimal comma", baseWith(1, "1 2 10,5 100 0 0"),
       "Ошибка в записи участка 1\nnet.dat:9: '10,5'\n"},
      {"CP866 letters", baseWith(1, "1 2 \xab\xa5\xad 100 0 0"),
       "Ошибка в записи участка 1\nnet.dat:9: 'лен'\n"},
      {"a repeated section", baseWith(4, "3 2 5 120 3 3"),
       "Повторение участков: 4,2\nnet.dat:12: '3'\n"},
      {"a file that ends inside a section record", kHeader + kBaseRecords[0] + "\n1 2 10.5\n",
       "Ошибка в записи участка 1\nnet.dat:10: ''\n"},
      // Sources, consumers and pipe sizes.
      {"a source pressure below the minimum", baseWith(5, "1 149.9 1000"),
       "Ошибка в записи источника 1\nnet.dat:13: '149.9'\n"},
      {"a consumer flow below 1 m3/h", baseWith(6, "3 0.99"),
       "Ошибка в записи потребителя 1\nnet.dat:14: '0.99'\n"},
      {"too thin a wall", baseWith(8, "89 0.9"), "Ошибка в размере трубы 2\nnet.dat:16: '0.9'\n"},
      {"sizes out of order", baseWith(9, "88 4"), "Ошибка в размере трубы 3\nnet.dat:17: '88'\n"},
      {"a missing wall", baseWith(9, "108"), "Ошибка в размере трубы 3\nnet.dat:18: ''\n"},
      // The faults of the loads, which no one field makes (no location).
      {"district loads",
       kHeader + "2 1 .73 .0000145 1.1 0 1 0 2 1\n1 1 2 1 10 1 2\n" +
           "2 2 3 1 10 1 2\n1 300 1000\n50\n0.5\n57 3\n",
       "Неверная нагрузка на район 2\nnet.dat:13: '0.5'\n"},
      {"a district without weight",
       kHeader + "2 1 .73 .0000145 1.1 0 1 0 2 1\n" +
           "1 1 2 1 10 1 2\n2 2 3 0 10 1 2\n1 300 1000\n50\n60\n57 3\n",
       "Нулевой суммарный вес участков района 2\n"},
      {"variant 3's consumer count",
       kHeader + "2 3 .73 .0000145 1.1 0 1 1 1 1\n" +
           "1 2 5 10 1 2\n2 3 5 10 1 2\n1 300 1000\n57 3\n",
       "Неверное к-во соср.потребителей: 2\n"},
      // Loads that are numbers one by one but whose sum, the total flow, leaves the range of
      // float (3.4e38): each the fault of the record that takes the sum beyond. In variant 2
      // a section's weight is its coefficient x its length (2e37 x 100).
      {"section loads beyond float",
       kHeader + "3 0 .73 .0000145 1.1 0 1 0 1 2\n" +
           "1 2 1 100 1 2\n2 3 3e38 100 1 2\n3 4 2e38 100 1 2\n" + pipes,
       "Ошибка в записи участка 3\n"},
      {"consumer flows beyond float",
       kHeader + "3 0 .73 .0000145 1.1 0 1 2 1 2\n" +
           "1 2 1 100 1 2\n2 3 1 100 1 2\n3 4 1 100 1 2\n" +
           "1 300 1000\n3 3e38\n4 3e38\n57 3\n76 3\n",
       "Ошибка в записи потребителя 2"},
      {"a weight beyond float",
       kHeader + "2 2 .73 .0000145 1.1 0 1 0 1 2\n" +
           "1 2 1 100 1 2\n2 3 2e37 100 1 2\n1 300 1000\n50\n57 3\n76 3\n",
       "Ошибка в записи участка 2\n"},

      // The capacities: the model's pointing at the count, --large's naming its limit, and
      // the records that --large then goes on to read (the 1799 sections of the base run
      // into its source record "1 300 1000 3 25": size 25 of three).
      {"1799 sections", baseWith(0, "1799 0 0.73 14.3e-6 1.1 150 1 1 1 3"),
       tooLarge + "net.dat:8: '1799'\n", "Ошибка в записи участка 5\nnet.dat:14: '25'\n"},
      {"60 sources", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 60 1 1 3"),
       tooLarge + "net.dat:8: '60'\n", "Ошибка в записи источника 2\nnet.dat:14: '25'\n"},
      {"1400 consumers", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 1 1400 1 3"),
       tooLarge + "net.dat:8: '1400'\n", "Ошибка в записи потребителя 5\nnet.dat:18: ''\n"},
      {"100 districts (ignored in variant 0)", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 1 1 100 3"),
       tooLarge + "net.dat:8: '100'\n", ""},
      {"40 pipe sizes", baseWith(0, "4 0 0.73 14.3e-6 1.1 150 1 1 1 40"),
       tooLarge + "net.dat:8: '40'\n", "Ошибка в размере трубы 4\nnet.dat:18: ''\n"},
      {"1000001 sections", baseWith(0, "1000001 0 0.73 14.3e-6 1.1 150 1 1 1 3"),
       params + "net.dat:8: '1000001'\n", "Сеть слишком велика: больше 1000000 участков\n"},
      // Integers beyond 16 bits.
      {"70000 sections", baseWith(0, "70000 0 0.73 14.3e-6 1.1 150 1 1 1 3"),
       params + "net.dat:8: '70000'\n", "Ошибка в записи участка 5\nnet.dat:14: '25'\n"},
      {"node 40000", baseWith(2, "2 40000 20 200 2 2"), section2 + "net.dat:10: '40000'\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(faultOf(c.text, kModelLimits), c.message);
    EXPECT_EQ(faultOf(c.text, kLargeLimits), c.large == kSame ? c.message : c.large);
  }
}

// Variant 3 makes a consumer of every positive section load: more of them than the model
// holds is its capacity fault; --large takes them all and finds the count the file gives
// wrong.
TEST(ReaderLimitsTest, Variant3ConsumersBeyondTheModelsCapacity) {
  std::string text = kHeader + "1400 3 .73 .0000145 1.1 0 1 1399 1 1\n";
  for (int k = 1; k <= 1400; ++k) {
    text += std::to_string(k) + " " + std::to_string(k + 1) + " 1 10 1 2\n";
  }
  text += "1 300 1000\n57 3\n";
  EXPECT_EQ(faultOf(text, kModelLimits), "Слишком много соср.потребителей\n");
  EXPECT_EQ(faultOf(text, kLargeLimits), "Неверное к-во соср.потребителей: 1400\n");
}

TEST(ReaderLimitsTest, CountsBeyondTheCapacitiesAndNodeNumbersBeyond16Bits) {
  const NetworkFile f = readNetworkFile(chain(2000), kLargeLimits);
  ASSERT_EQ(f.records.sectionStart.size(), 2000u);
  EXPECT_EQ(f.records.sectionStart[1999], 101999);
  EXPECT_EQ(f.records.sectionEnd[1999], 102000);
  EXPECT_EQ(f.records.sourceNode[0], 100000);
  EXPECT_EQ(f.headerLines[6], "01.02.1993\n");
  EXPECT_FLOAT_EQ(f.records.innerDiameter[1], 5.1f);
  // X = (0.73 x 1.1 x 7)^4 = 998.28..., roughnessFactor = 0.01 X as tests/tools/
  // reader_factors.py derives it for a low-pressure network.
  EXPECT_FLOAT_EQ(f.records.roughnessFactor, 9.982847213745117f);
}

// Every record's span is its text, from its first field to its last, as the export copy
// takes them; the header pieces keep their line ends.
TEST(ReaderLimitsTest, EveryRecordKeepsItsSpanInTheText) {
  const std::string text = kHeader + "2 1 .73 .0000145 1.1 0 1 1 1 2\n" +
                           "  1 2\n 3 5 1 0 \n 2 3 1 10 1 2\n" + "1 300 1000\n2 5\n" + "70\n" +
                           "57 3\n76 3 ; the rest\n";
  for (const ReaderLimits* limits : {&kModelLimits, &kLargeLimits}) {
    const NetworkFile f = readNetworkFile(text, *limits);
    EXPECT_EQ(f.spanText(f.headerSpan[0]), "\x8e\xe2\xa4\xa5\xab\n");
    EXPECT_EQ(f.spanText(f.headerSpan[6]), "01.02.1993\n");
    EXPECT_EQ(f.spanText(f.parameterSpan), "2 1 .73 .0000145 1.1 0 1 1 1 2");
    ASSERT_EQ(f.sectionSpan.size(), 2u);
    EXPECT_EQ(f.spanText(f.sectionSpan[0]), "1 2\n 3 5 1 0");
    EXPECT_EQ(f.spanText(f.sectionSpan[1]), "2 3 1 10 1 2");
    EXPECT_EQ(f.spanText(f.sourceSpan.at(0)), "1 300 1000");
    EXPECT_EQ(f.spanText(f.consumerSpan.at(0)), "2 5");
    EXPECT_EQ(f.spanText(f.districtLoadSpan.at(0)), "70");
    ASSERT_EQ(f.pipeSpan.size(), 2u);
    EXPECT_EQ(f.spanText(f.pipeSpan[1]), "76 3");
    // The load values as the records give them (variant 1: weights), beside the district's
    // load spread by them: 70 x 3 / 4 = 52.5 and 70 x 1 / 4 = 17.5.
    EXPECT_EQ(f.sectionValue, (std::vector<float>{3, 1}));
    EXPECT_EQ(f.records.sectionLoad, (std::vector<float>{52.5f, 17.5f}));
  }
}

// The model keeps a header piece as a C string, so a NUL byte ends its line; the structure
// gives the same lines, and its projection the same model.
TEST(ReaderLimitsTest, ANulByteEndsAHeaderLineAsInTheModel) {
  using namespace std::string_literals;
  const std::string header = "Gor\0gaz\n"s + "\0\n"s + "c\n\0"s + "d\ne\nf\ng\n";
  const std::string text =
      header + "1 0 .73 .0000145 1.1 0 1 0 1 1\n1 2 1 10 1 2\n" + "1 300 1000\n57 3\n";
  const NetworkFile f = readNetworkFile(text, kLargeLimits);
  NetworkModel model;
  testing::MemorySwapHost host;
  SwapStore store(host);
  readNetworkText(model, store, text);
  const std::string expected[] = {"Gor", "", "c\n", "", "e\n", "f\n", "g\n"};
  for (int i = 0; i < kHeaderLineCount; ++i) {
    EXPECT_EQ(f.headerLines[i], expected[i]) << i;
    EXPECT_EQ(f.headerLines[i], std::string(model.headerLines[i + 1].data())) << i;
  }
}

// The section count is refused at the parameter record, before any section is read, when it
// is beyond the limit; at the limit the reader goes on to the records (here: none).
TEST(ReaderLimitsTest, MoreSectionsThanTheLimitAreRefusedAtTheParameterRecord) {
  auto parameters = [](long sections) {
    return kHeader + std::to_string(sections) + " 0 .73 .0000145 1.1 0 1 0 1 1\n";
  };
  const std::string tooMany = "Сеть слишком велика: больше 1000000 участков\n";
  EXPECT_EQ(faultOf(parameters(1000001), kLargeLimits), tooMany);
  EXPECT_EQ(faultOf(parameters(2147483647), kLargeLimits), tooMany);
  EXPECT_EQ(faultOf(parameters(1000000), kLargeLimits),
            "Ошибка в записи участка 1\nnet.dat:9: ''\n");
}

}  // namespace
}  // namespace netcalc
