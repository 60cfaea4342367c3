// The number rules that the calculation's results depend on, checked by every compiler that
// builds it (g++ and clang on Linux, MinGW-w64's g++ for Windows): float and double are IEEE
// single and double precision, evaluated at their own width (SSE2, never the x87 unit's
// extended registers), and long double, the extended precision, is the x87 80-bit format with
// its 64-bit mantissa on x86-64, as both glibc and MinGW-w64 have it. Fused multiply-add is
// off by -ffp-contract=off (CMakeLists.txt).
#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "float must be IEEE single precision");
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53,
              "double must be IEEE double precision");
static_assert(FLT_EVAL_METHOD == 0,
              "float and double must be evaluated at their own width (SSE2, not x87)");
#if defined(__x86_64__)
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended format");
#endif
