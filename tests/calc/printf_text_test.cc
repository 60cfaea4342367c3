#include "calc/report/printf_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace netcalc {
namespace {

// The C library's own text of one conversion.
std::string libraryText(const char* pattern, int width, int precision, double value) {
  char text[600];
  std::snprintf(text, sizeof text, pattern, width, precision, value);
  return text;
}

std::string fixedText(double value, int width, int precision, bool leftAlign) {
  std::string out = "<";
  appendFixed(out, value, width, precision, leftAlign);
  return out.substr(1);
}

// Holds appendFixed to snprintf for one value at every precision, both alignments and a
// few widths.
void expectAsLibrary(double value) {
  for (int precision = 0; precision <= 4; ++precision) {
    for (int width : {0, 1, 7, 9, 12}) {
      ASSERT_EQ(fixedText(value, width, precision, false),
                libraryText("%*.*f", width, precision, value))
          << "value " << std::hexfloat << value << " width " << width << " precision " << precision;
      ASSERT_EQ(fixedText(value, width, precision, true),
                libraryText("%-*.*f", width, precision, value))
          << "value " << std::hexfloat << value << " width " << width << " precision " << precision;
    }
  }
}

TEST(PrintfTextTest, FixedPointAsTheLibraryAtTiesZerosAndLimits) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double cases[] = {
      0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.25, 0.75, 0.125, 0.375, -0.125, 0.0625, 1.0 / 1024,
      // ties of the last printed digit, exact in binary
      1234.5, 1234.25, 1234.125, 7.0 / 8, 9.0 / 16, -3.0 / 64,
      // near a tie but not on it
      0.05, 0.15, 0.25000000000000006, 2.4999999999999996, 1e-3, 5e-4, -4e-4, 0.0049999,
      // tiny, subnormal, large, at the end of the exact range and beyond
      1e-300, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
      4503599627370495.5, 4503599627370496.0, 9007199254740993.0, 1e17, -1e300, 3.4e38,
      // what the report prints: float values widened to double
      static_cast<double>(123.456f), static_cast<double>(0.1f), static_cast<double>(-99.995f),
      static_cast<double>(16777215.0f), static_cast<double>(1e-7f),
      // no exact form: the library writes these
      infinity, -infinity, std::nan(""), -std::nan("")};
  for (double value : cases) expectAsLibrary(value);
}

TEST(PrintfTextTest, FixedPointAsTheLibraryForRandomFloatsAndDoubles) {
  std::mt19937_64 random(20231);
  std::uniform_int_distribution<uint32_t> floatBits;
  std::uniform_int_distribution<uint64_t> doubleBits;
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    // Any float pattern (NaN, infinities and subnormals included), as the report widens them.
    const uint32_t f = floatBits(random);
    float single;
    std::memcpy(&single, &f, sizeof single);
    expectAsLibrary(static_cast<double>(single));
    // Any double pattern, and doubles of every size the report may meet.
    const uint64_t d = doubleBits(random);
    double wide;
    std::memcpy(&wide, &d, sizeof wide);
    expectAsLibrary(wide);
    expectAsLibrary(unit(random) * std::pow(10.0, exponent(random)));
    // Values on and next to the ties of two decimals.
    const double tie = std::floor(unit(random) * 1e6) / 200.0 + 0.005;
    expectAsLibrary(tie);
    expectAsLibrary(std::nextafter(tie, 0.0));
    expectAsLibrary(static_cast<double>(static_cast<float>(tie)));
  }
}

std::string printed(const char* pattern, std::vector<PrintfValue> values) {
  std::string out = "kept ";
  if (!appendPrintf(out, pattern, values.data(), static_cast<int>(values.size()))) {
    return out == "kept " ? "refused" : "refused but appended";
  }
  return out.substr(5);
}

TEST(PrintfTextTest, PatternsOfTheReportAsTheLibrary) {
  const char row[] = "%4d        %5d - %-5d  %5d          %9.1f   %7.2f  %7.2f %7.0f\n";
  char expected[200];
  std::snprintf(expected, sizeof expected, row, 1798, 12345, 7, 32767, 1234567.25, -0.004, 299.995,
                159.0);
  EXPECT_EQ(printed(row, {printfValue(1798), printfValue(12345), printfValue(7), printfValue(32767),
                          printfValue(1234567.25), printfValue(-0.004), printfValue(299.995),
                          printfValue(159.0)}),
            expected);
  std::snprintf(expected, sizeof expected, "[%d|%-6d|%6d|%d%%]", INT_MIN, -42, INT_MAX, 0);
  EXPECT_EQ(printed("[%d|%-6d|%6d|%d%%]",
                    {printfValue(INT_MIN), printfValue(-42), printfValue(INT_MAX), printfValue(0)}),
            expected);
  std::snprintf(expected, sizeof expected, "%f %.3f", 2.0 / 3, 2.0 / 3);
  EXPECT_EQ(printed("%f %.3f", {printfValue(2.0 / 3), printfValue(2.0 / 3)}), expected);
}

TEST(PrintfTextTest, OtherPatternsAreRefusedAndLeaveTheTextAlone) {
  const struct {
    const char* pattern;
    std::vector<PrintfValue> values;
  } cases[] = {
      {"%s", {printfValue(1)}},                                    // other conversion
      {"%+d", {printfValue(1)}},                                   // other flag
      {"%05.1f", {printfValue(1.0)}},                              // zero padding
      {"%d", {printfValue(1.0)}},                                  // a double for %d
      {"%.1f", {printfValue(1)}},                                  // an integer for %f
      {"%d %d", {printfValue(1)}},                                 // too few values
      {"%d", {printfValue(1), printfValue(2)}},                    // too many
      {"%d", {printfValue(static_cast<long long>(INT_MAX) + 1)}},  // beyond int
      {"ab%", {}},                                                 // a pattern cut short
  };
  for (const auto& c : cases) EXPECT_EQ(printed(c.pattern, c.values), "refused") << c.pattern;
}

}  // namespace
}  // namespace netcalc
