// The reader of netcalc --large: the model's file format with 32-bit counts and node numbers,
// and the model's messages.
#include "calc/input/large_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

const std::string kHeader = "a\nb\nc\nd\ne\nf\ng\n";

// A chain of `sections` sections from node 100000 on, fed at its first node; pipes 57x3
// and 76x3.
std::string chain(int sections, const std::string& extra = "") {
  std::string text = kHeader + std::to_string(sections) + " 0 .73 .0000145 1.1 0 1 0 1 2\n";
  for (int k = 0; k < sections; ++k) {
    text += std::to_string(100000 + k) + " " + std::to_string(100001 + k) + " 2 100 1 2\n";
  }
  return text + extra + "100000 300 1000\n57 3\n76 3\n";
}

std::string faultOf(const std::string& text) {
  try {
    readLargeNetworkText(text);
  } catch (const FatalError& fault) {
    return fault.message();
  }
  return "";
}

TEST(LargeReaderTest, CountsBeyondTheCapacitiesAndNodeNumbersBeyond16Bits) {
  const LargeNetworkFile f = readLargeNetworkText(chain(2000));
  ASSERT_EQ(f.records.sectionStart.size(), 2000u);
  EXPECT_EQ(f.records.sectionStart[1999], 101999);
  EXPECT_EQ(f.records.sectionEnd[1999], 102000);
  EXPECT_EQ(f.records.sourceNode[0], 100000);
  EXPECT_EQ(f.headerLines[6], "g\n");
  EXPECT_FLOAT_EQ(f.records.innerDiameter[1], 5.1f);
  // X = (0.73 x 1.1 x 7)^4 = 998.28..., roughnessFactor = 0.01 X as tests/tools/
  // reader_factors.py derives it for a low-pressure network.
  EXPECT_FLOAT_EQ(f.records.roughnessFactor, 9.982847213745117f);
}

TEST(LargeReaderTest, FaultsNameTheirRecordsAsTheModelsReaderDoes) {
  struct Case {
    std::string text;
    std::string message;
  };
  std::string badSection = chain(40000);
  badSection.replace(badSection.find("139999 140000 2 100 1 2"), 23, "139999 139999 2 100 1 2");
  std::string repeated = kHeader + "3 0 .73 .0000145 1.1 0 1 0 1 1\n" +
                         "50000 60000 1 10 1 2\n60000 70000 1 10 1 2\n60000 50000 1 10 1 2\n" +
                         "50000 300 0\n57 3\n";
  const Case cases[] = {
      {kHeader + "0 0 .73 .0000145 1.1 0 1 0 1 2\n", "Ошибка в параметрах\n"},
      {badSection, "Ошибка в записи участка 40000\n"},
      {repeated, "Повторение участков: 3,1"},
      {kHeader + "1 0 .73 .0000145 1.1 0 1 0 1 1\n1 2 1 10 1 2\n0 300 0\n57 3\n",
       "Ошибка в записи источника 1\n"},
      {kHeader + "1 0 .73 .0000145 1.1 0 1 0 1 1\n1 2 1 10 1 2\n1 300 0\n9 3\n",
       "Ошибка в размере трубы 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(faultOf(c.text), c.message);
}

// The model's reader's message for the text, or "" when it takes it.
std::string modelFaultOf(const std::string& text) {
  NetworkModel model;
  testing::MemorySwapHost host;
  SwapStore store(host);
  try {
    readNetworkText(model, store, text);
  } catch (const FatalError& fault) {
    return fault.message();
  }
  return "";
}

// Loads that are numbers one by one but whose sum, the total flow, leaves the range of float
// (3.4e38): each the fault of the record that takes the sum beyond, as the model's reader
// has it. In variant 2 a section's weight is its coefficient x its length (2e37 x 100).
TEST(LargeReaderTest, LoadsThatOverflowTheTotalFlowAreTheFaultOfTheirRecord) {
  const std::string pipes = "1 300 1000\n57 3\n76 3\n";
  const std::string sections = "1 2 1 100 1 2\n2 3 3e38 100 1 2\n3 4 2e38 100 1 2\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {kHeader + "3 0 .73 .0000145 1.1 0 1 0 1 2\n" + sections + pipes,
       "Ошибка в записи участка 3\n"},
      {kHeader + "3 0 .73 .0000145 1.1 0 1 2 1 2\n" + "1 2 1 100 1 2\n2 3 1 100 1 2\n" +
           "3 4 1 100 1 2\n" + "1 300 1000\n3 3e38\n4 3e38\n57 3\n76 3\n",
       "Ошибка в записи потребителя 2"},
      {kHeader + "2 2 .73 .0000145 1.1 0 1 0 1 2\n" + "1 2 1 100 1 2\n2 3 2e37 100 1 2\n" +
           "1 300 1000\n50\n57 3\n76 3\n",
       "Ошибка в записи участка 2\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faultOf(c.text), c.message);
    EXPECT_EQ(modelFaultOf(c.text), c.message);
  }
}

// The model's reader keeps a header piece as a C string, so a NUL byte ends its line;
// the reader of --large gives the same lines.
TEST(LargeReaderTest, ANulByteEndsAHeaderLineAsInTheModel) {
  using namespace std::string_literals;
  const std::string header = "Gor\0gaz\n"s + "\0\n"s + "c\n\0"s + "d\ne\nf\ng\n";
  const std::string text =
      header + "1 0 .73 .0000145 1.1 0 1 0 1 1\n1 2 1 10 1 2\n" + "1 300 1000\n57 3\n";
  const LargeNetworkFile f = readLargeNetworkText(text);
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
TEST(LargeReaderTest, MoreSectionsThanTheLimitAreRefusedAtTheParameterRecord) {
  auto parameters = [](long sections) {
    return kHeader + std::to_string(sections) + " 0 .73 .0000145 1.1 0 1 0 1 1\n";
  };
  EXPECT_EQ(faultOf(parameters(1000001)), "Сеть слишком велика: больше 1000000 участков\n");
  EXPECT_EQ(faultOf(parameters(2147483647)), "Сеть слишком велика: больше 1000000 участков\n");
  EXPECT_EQ(faultOf(parameters(1000000)), "Ошибка в записи участка 1\n");
}

}  // namespace
}  // namespace netcalc
