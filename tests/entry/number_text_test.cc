#include "entry/screen/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "entry/screen/text_output.h"

namespace netin {
namespace {

// Expected texts: the worked examples of the number-text rule, the rest from the independent
// computation tests/tools/number_text.py (exact value of the 32-bit real, rounded half up).
struct NumberCase {
  float value;
  const char* text;
};

TEST(NumberText, FixedAndExponentForms) {
  const NumberCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {123.45f, " 123.45"},  // the real is 123.4499969...: the eighth digit rounds it back
      {300.0f, " 300"},
      {0.73f, " .73"},
      {0.073f, " .073"},
      {1e-07f, " .0000001"},         // last digit seven places after the point: fixed
      {1e-08f, " 1E-08"},            // eight places: exponent
      {1.2345e-05f, " 1.2345E-05"},  // nine places
      {1.45e-05f, " .0000145"},
      {1.45e-06f, " 1.45E-06"},
      {-0.000001f, "-.000001"},
      {10000000.0f, " 1E+07"},   // eight digits before the point
      {9999999.0f, " 9999999"},  // seven nines stay fixed
      {1234567.0f, " 1234567"},
      {1234567.8f, " 1234568"},
      {12345678.0f, " 1.234568E+07"},
      {99999992.0f, " 9.999999E+07"},
      {FLT_MAX, " 3.402823E+38"},
      {1e-45f, " 1.401298E-45"},  // the smallest real
  };
  for (const NumberCase& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(NumberText, AnEighthDigitOfFiveRoundsUpEvenOnExactTies) {
  // These reals hold exactly eight significant digits ending in 5: rounding half to even
  // would give 1234568, 123456.2 and 1234568 here.
  EXPECT_EQ(numberText(1234567.5f), " 1234568");
  EXPECT_EQ(numberText(123456.25f), " 123456.3");
  EXPECT_EQ(numberText(1234568.5f), " 1234569");
  // 9999999.5 is no real: it is held as 10000000, which has eight digits.
  EXPECT_EQ(numberText(9999999.5f), " 1E+07");
}

class DosFile : public ::testing::Test {
 protected:
  DosTextFile file;
};

TEST_F(DosFile, WriteNumberAddsTheSignPlaceAndOneBlank) {
  file.writeNumber(25, Ending::kStay);
  file.writeNumber(-1, Ending::kStay);
  file.writeNumber(0.5f, Ending::kLine);
  file.writeNumber(1.45e-06f, Ending::kLine);
  EXPECT_EQ(file.bytes(), " 25 -1  .5 \r\n 1.45E-06 \r\n");
}

TEST_F(DosFile, ZoneEndingAfterAThreeCharacterNumberGivesElevenBlanks) {
  file.writeNumber(1, Ending::kZone);
  file.writeText("x", Ending::kLine);
  EXPECT_EQ(file.bytes(), " 1 " + std::string(11, ' ') + "x\r\n");
  // From the middle of a zone to the next one: " 1 " + 11 blanks = 14, then " 123456 " (8)
  // reaches column 23, and 6 blanks lead to column 29.
  DosTextFile second;
  second.writeNumber(1, Ending::kZone);
  second.writeNumber(123456, Ending::kZone);
  second.writeText("x", Ending::kStay);
  EXPECT_EQ(second.bytes().find('x'), 28u);
}

TEST_F(DosFile, TextsAreBytesAndLinesAreNeverBrokenByWidth) {
  const std::string longLine(100, 'a');
  file.writeText(longLine, Ending::kLine);
  file.writeText("\x80\xEF", Ending::kLine);  // CP866 bytes pass unchanged
  EXPECT_EQ(file.bytes(), longLine + "\r\n\x80\xEF\r\n");
}

TEST_F(DosFile, TabToAPassedColumnContinuesOnTheNextLine) {
  file.writeText("abcdef", Ending::kStay);
  file.tabTo(3);
  file.writeText("x", Ending::kStay);
  file.tabTo(7);
  file.writeText("y", Ending::kStay);
  EXPECT_EQ(file.bytes(), "abcdef\r\n  x   y");
}

struct LeadingCase {
  const char* text;
  float value;
};

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfAText) {
  const LeadingCase cases[] = {
      {"", 0},
      {"    ", 0},
      {"abc", 0},
      {" 25", 25},
      {"1 000", 1000},  // blanks are skipped also between digits
      {"\t1\r\n5", 15},
      {"-.5", -0.5f},
      {"- 5", -5},
      {"+7", 7},
      {"3.5E2", 350},
      {"3.5e2", 350},
      {"1D3", 1000},
      {"25d-1", 2.5f},
      {"1 E - 2", 0.01f},
      {"12abc", 12},
      {"0,73", 0},  // a comma ends the number
      {"57.", 57},
      {"1e", 1},  // an exponent letter without digits adds nothing
      {"E5", 0},  // no digits before the exponent: no number
      {"&H1F", 31},
      {"&h ff", 255},
      {"&O17", 15},
      {"&o789", 7},  // 8 is no octal digit
      {"&17", 0},    // only H or O select another base
      {" 1.45E-05", 1.45e-05f},
      {"0.1", 0.1f},
  };
  for (const LeadingCase& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(LeadingNumber, ValuesBeyondTheRangeOfARealAreHeldAtTheLargest) {
  EXPECT_EQ(leadingNumber("1E50"), FLT_MAX);
  EXPECT_EQ(leadingNumber("-1E400"), -FLT_MAX);
  EXPECT_TRUE(scanNumber("1E50").overflow);
  EXPECT_EQ(leadingNumber("1E-60"), 0.0f);
  EXPECT_FALSE(scanNumber("1E-60").overflow);
}

TEST(ScanNumber, EndsAfterTheNumberAndTheBlanksBehindIt) {
  const NumberScan scan = scanNumber("  57 ,3", 0);
  EXPECT_TRUE(scan.found);
  EXPECT_EQ(scan.value, 57);
  EXPECT_EQ(scan.end, 5u);
  EXPECT_FALSE(scanNumber("abc").found);
  EXPECT_TRUE(scanNumber("-").found);
}

TEST(RoundedIndex, HalvesGoToTheEvenNeighbour) {
  const std::pair<float, int> cases[] = {{2.5f, 2},  {3.5f, 4},   {2.4999f, 2}, {0.4f, 0},
                                         {-0.5f, 0}, {-1.5f, -2}, {300.0f, 300}};
  for (const auto& [value, index] : cases) EXPECT_EQ(roundedIndex(value), index) << value;
}

// A loop over a count runs from 1 while the loop value does not exceed the count, and never
// past the table: whole passes, none for a count below 1 or one that is not a number.
TEST(PassCount, WholePassesWithinTheTable) {
  const std::pair<float, int> cases[] = {
      {2.5f, 2},     {2.9f, 2},   {1.0f, 1},       {0.99f, 0},     {0.0f, 0},
      {-1.0f, 0},    {NAN, 0},    {-INFINITY, 0},  {300.0f, 300},  {300.5f, 300},
      {301.0f, 300}, {1e9f, 300}, {INFINITY, 300}, {FLT_MAX, 300},
  };
  for (const auto& [count, passes] : cases) EXPECT_EQ(passCount(count, 300), passes) << count;
  EXPECT_EQ(passCount(40, 11), 11);
  EXPECT_EQ(passCount(10.5f, 11), 10);
}

}  // namespace
}  // namespace netin
