// printf of the report's number patterns, appended to a string: the same bytes as the C
// library's printf gives, without its cost per row. The patterns hold text, %% and the
// conversions %d (an integer) and %f (a double), with an optional '-' flag, a width and a
// precision. A fixed-point value is rounded exactly as printf rounds it (the nearest
// decimal of the binary value, a tie to the even last digit); values the exact integer
// form cannot hold (infinities, NaN, magnitudes of 2^52 or more, precisions above 3) and any
// other pattern go to the C library itself.
#ifndef CALC_REPORT_PRINTF_TEXT_H_
#define CALC_REPORT_PRINTF_TEXT_H_

#include <string>
#include <type_traits>

namespace netcalc {

// One argument of a pattern: an integer for %d, a double for %f.
struct PrintfValue {
  bool isInteger;
  long long integer;
  double real;
};

// Appends the pattern with values[0..count-1] in place of its conversions. Returns false,
// appending nothing, when the pattern is not of the kind described above or the values do
// not match its conversions.
bool appendPrintf(std::string& out, const char* pattern, const PrintfValue* values, int count);

// %[-][width][.precision]f of one value, exactly as printf writes it.
void appendFixed(std::string& out, double value, int width, int precision, bool leftAlign);

template <typename T>
PrintfValue printfValue(T value) {
  if constexpr (std::is_integral_v<T>) {
    return {true, static_cast<long long>(value), 0.0};
  } else {
    static_assert(std::is_same_v<T, double>, "%f takes a double, as printf does");
    return {false, 0, value};
  }
}

}  // namespace netcalc

#endif  // CALC_REPORT_PRINTF_TEXT_H_
