/*
 * Feeds literal strings to FieldScanner and checks the value read and the place where reading
 * stops. For accepted fields, position() serves as an offset into the original text, so the tail
 * from there must equal what the next field would see. Refused fields are judged by the false
 * return alone. The piece test instead keeps one scanner across its calls, each continuing where
 * the last one ended.
 */
#include "calc/input/field_scanner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace netcalc {
namespace {

TEST(FieldScannerTest, RealFieldsTakeTheDecimalFormsAndStopWhereTheNumberEnds) {
  struct Case {
    const char* text;
    float value;
    const char* rest;  // what the next field starts with
  };
  // The expected values are the compiler's own float literals (nearest float).
  const Case cases[] = {
      {"300", 300.0f, ""},
      {".73", .73f, ""},
      {"1.1 x", 1.1f, " x"},
      {"1.45E-06", 1.45E-06f, ""},
      {"0.0000145", 0.0000145f, ""},
      {"-2.5e+3", -2500.0f, ""},
      {"+5.", 5.0f, ""},
      {"007", 7.0f, ""},
      {" \t\r\n\v\f42", 42.0f, ""},
      {"120.5.3", 120.5f, ".3"},
      {"1.5abc", 1.5f, "abc"},
      {"16777217", 16777216.0f, ""},  // 2^24 + 1 rounds to even
      {"3.4028235e38", FLT_MAX, ""},
      {"1e-40", 1e-40f, ""},  // below the normal range: the nearest subnormal
      {"1e-50", 0.0f, ""},    // too small for a float: its nearest float is 0
      {"00x5", 0.0f, "x5"},   // only a leading "0x" is a hexadecimal form
  };
  for (const Case& c : cases) {
    FieldScanner scanner(c.text);
    // No case expects -1, so a scan that returns true without storing a value fails below.
    float value = -1;
    ASSERT_TRUE(scanner.scanReal(value)) << c.text;
    // Exact equality on purpose: a result one float away from the nearest is a failure.
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(std::string(c.text).substr(scanner.position()), c.rest) << c.text;
  }
}

TEST(FieldScannerTest, RealFieldsRefuseWhatIsNoDecimalNumberOfTheFormat) {
  // An exponent letter without digits refuses the whole field: "1e x" is not read as 1 with "e x"
  // left over. Overflow is refused too, with the edge between 3.4028235e38, accepted above as
  // FLT_MAX, and 3.4028236e38.
  const char* cases[] = {"",
                         "   ",
                         "x",
                         ".",
                         "-",
                         "+.e5",
                         "e5",
                         "nan",
                         "NAN",
                         "inf",
                         "-inf",
                         "0x1p3",
                         "0X10",
                         "-0x8",
                         "1e",
                         "1e x",
                         "1.5e+",
                         "1E-",
                         "2e+ 3",
                         "1e39",
                         "-1e39",
                         "1e99999999999999999999",
                         "3.4028236e38"};
  for (const char* text : cases) {
    FieldScanner scanner(text);
    float value = 0;
    EXPECT_FALSE(scanner.scanReal(value)) << text;
  }
}

TEST(FieldScannerTest, IntegerFieldsHoldSixteenBitsAndEndBeforeAPoint) {
  struct Case {
    const char* text;
    int16_t value;
    const char* rest;
  };
  // Reading stops at the first character that cannot continue the integer, so "1e3" gives 1 and
  // "0x10" gives 0, though scanReal refuses "0x1p3".
  const Case cases[] = {
      {"32767", 32767, ""}, {"-32768", -32768, ""}, {"+7", 7, ""},    {"007 8", 7, " 8"},
      {"-0", 0, ""},        {"120.5", 120, ".5"},   {"1e3", 1, "e3"}, {"\r\n\t 12", 12, ""},
      {"5-3", 5, "-3"},     {"0x10", 0, "x10"},
  };
  for (const Case& c : cases) {
    FieldScanner scanner(c.text);
    int16_t value = -1;
    ASSERT_TRUE(scanner.scanInteger(value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(std::string(c.text).substr(scanner.position()), c.rest) << c.text;
  }
  // 65536 would wrap to 0 in sixteen bits and the twenty nines exceed even 64 bits, so both need a
  // real range check.
  const char* refused[] = {
      "", "  ", "-", "+", ".5", "x", "32768", "-32769", "65536", "99999999999999999999", "--1"};
  for (const char* text : refused) {
    FieldScanner scanner(text);
    int16_t value = 0;
    EXPECT_FALSE(scanner.scanInteger(value)) << text;
  }
}

TEST(FieldScannerTest, PiecesEndAfterTheLineEndOrAtTheirLongest) {
  // With its line end, line38 is exactly 39 bytes and comes back whole; line39 fills a piece
  // alone, leaving "\n" as the next.
  const std::string line38(38, 'a');
  const std::string line39(39, 'b');
  const std::string text = line38 + "\n" + line39 + "\n" + "end";
  FieldScanner scanner(text);
  EXPECT_EQ(scanner.readPiece(39), line38 + "\n");
  EXPECT_EQ(scanner.readPiece(39), line39);
  EXPECT_EQ(scanner.readPiece(39), "\n");
  EXPECT_EQ(scanner.readPiece(39), "end");
  EXPECT_EQ(scanner.readPiece(39), std::nullopt);
}

}  // namespace
}  // namespace netcalc
