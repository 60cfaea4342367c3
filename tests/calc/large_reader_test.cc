// The reader of netcalc --large: the model's file format with 32-bit counts and node numbers,
// and the model's messages.
#include "calc/input/large_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "calc/model/fatal.h"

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

}  // namespace
}  // namespace netcalc
