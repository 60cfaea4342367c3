#include "calc/analysis/spread_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "calc/model/vector_lanes.h"

namespace netcalc {

// The written arithmetic, for a chain of n entries at a correction t (initial_flows.cc):
//   y_k = float(double(q_k) + sigma_k x double(t))                      the trial flow
//   r_k = sqrt(sqrt(sqrt(|y_k|))) in double, each root correctly rounded
//   T_k = sigma_k sign(y_k) x ext(L_k x r_k)                            ext: long double
//   s_0 = +0, s_k = float(ext(s_(k-1) + T_k)),  S = s_n.
// Both fast evaluations below form the very same y_k, so everything that follows is about
// the roots and the sum. The vector forms take y_k as one float addition: for floats a and
// b, float(double(a) + double(b)) is the float sum a + b (the nearest float, ties to even).
// A double carries 53 >= 2 x 24 + 2 bits, and rounding an exact sum, product or quotient of
// two floats first to such a format and then to float gives the correctly rounded result
// (double rounding is innocuous there, Figueroa 1995); a sum that falls below the smallest
// normal float is a multiple of 2^-149 and exact either way, and one beyond the largest
// float becomes the same infinity. The same holds for t - D in the step of the searches.
//
// A. The sum in double (laneSums). Form a root r'_k close to r_k cheaply (below), then
//    p_k = double(L_k x r'_k) and v_k = double(s_(k-1) + p_k). Let w = ext(s_(k-1) +
//    ext(L_k r_k)) be what the written arithmetic rounds to float. With rho = |y|^(1/8)
//    exactly, the written root is rho (1 + d_w), |d_w| <= 1.76 x 2^-53, and the cheap one
//    rho (1 + d), |d| <= 2^-44 (below); each double rounding errs by at most 2^-53 of its
//    result and each extended one by 2^-64, so |p - ext(L r)| <= 2^-43.7 |p| and
//    |w - v| < 2^-43 (|p| + |v|). With E = 2^-42 (|p| + |v|), lo = double(v - E) and
//    hi = double(v + E) still enclose w and v (the roundings of E, lo and hi take less than
//    2^-51 of the margin). Rounding to float is monotonic, so when float(lo) and float(hi)
//    are the same float, float(w) and float(v) are that float too: s_k is exactly
//    float(v) (= float(lo)), and the next term starts from the same s_k as the written
//    arithmetic. When they differ (v lies within E of a float rounding midpoint, or of 0,
//    or is not finite) the sum is reported uncertain. The chance is about 2^-18 per entry.
//
//    The cheap root: r = sqrtf(sqrtf(sqrtf(|y|))) in float, three correctly rounded roots,
//    is rho (1 + delta) with |delta| <= (1/4 + 1/2 + 1) 2^-24 (1 + 2^-20) < 1.76 x 2^-24
//    (a square root of a float, subnormal or not, is a normal float). One Newton step for
//    r^8 = |y| in double: r8 = (r^2)^2)^2 (r^2 exact, two roundings), h = |y| - r8 (exact:
//    the two lie within a factor 2), i = float(1 / |y|) (one float rounding, |y| brought
//    into [2^-126, 2^125) below so that 1/|y| is a normal float), q = double(h x i / 8)
//    (i / 8 exact in double) and r' = r x double(1 + q), so that p = double((L r) x
//    double(1 + q)) with L r exact in double (15 and 24 bits). In exact arithmetic
//    r (1 + (1 - (1 + delta)^8) / 8) = rho (1 - 4.5 delta^2 + O(delta^3)), and
//    4.5 delta^2 < 14 x 2^-48; the rounding of i adds at most |delta| 2^-24 < 1.8 x 2^-48,
//    that of r8 at most 3/8 x 2^-53, that of 1 + q 2^-53, the rest less: |d| < 16 x 2^-48
//    = 2^-44. A flow of 0 gives r = 0, h = 0 and p = 0 (its i is formed from 2^-126). A |y|
//    below 2^-126 (subnormal) is first multiplied by 2^64 and one of 2^125 or more by
//    2^-64, both exactly, and L r then by 2^-8 or 2^8, exactly. A y that is not finite
//    gives h = NaN, or L r = NaN, and is uncertain.
//
// B. The sign alone (laneSigns, signAlong). A search needs the value of spreadSum only at
//    its first point; after that only its sign. Form in float a_k = sqrtf(sqrtf(sqrtf(
//    |y_k|))), P_k = float(L_k a_k), A = the float sum of +-P_k (any order) and
//    M = the float sum of P_k (the same order). With u = 2^-24, rho_k = |y_k|^(1/8) and
//    n <= 2^15 (so that (1 + u)^n < 1.002):
//    - the three float roots and the product: P_k = L_k rho_k (1 + e), |e| <= 2.77 u (a
//      length is a whole number: 0 gives an exact 0, any other P_k is at least 2^-19, a
//      normal float, and so is every non-zero partial sum of such terms);
//    - the float sum: |A - sum(+-P_k)| <= (n - 1) u 1.0021 sum(P_k), since every addition
//      of two non-zero values errs by at most u of a partial sum (additions of a zero are
//      exact, so padding costs nothing);
//    - the written arithmetic: T_k = +-L_k rho_k (1 + f), |f| <= 2^-51, and its n float
//      roundings of partial sums (each after an extended one) give
//      |S - sum(T_k)| <= n u 1.0021 sum|T_k| + n 2^-150 (the last for a subnormal sum).
//    Together, with sum(P_k) <= 1.0021 M (M's own rounding),
//      |A - S| <= (2.009 n + 1.79) u M + n 2^-150 < B,
//    where B = float(float(c x M) + 2^-120) and c = signBound(n), which is
//    (2n + 4)(1 + 2^-7) u rounded to float: the factor 1 + 2^-7 covers the three float
//    roundings of c and B. So whenever |A| > B, S lies strictly on the side of 0 where A
//    lies: S is not 0 and has the sign of A. Otherwise (and whenever A or M is not finite,
//    which every comparison then fails) the sign is reported uncertain.
//
// C. The sign from estimated roots (the AVX2 and AVX-512 rounds). The float roots of B take three
//    square roots an entry, which the processor's divider serves one after another. The
//    rounds first take any positive float r as the root of s = |y_k| (the estimate of the
//    reciprocal square root three times: a ~ s^(-1/2), b ~ a^(-1/2) = s^(1/4), c ~
//    b^(-1/2) = s^(-1/8), r = b c) and then check it, so that nothing rests on how good the
//    estimates are. For an entry of non-zero length with 2^-120 <= s < 2^120:
//    r8 = float(float(float(r r)^2)^2) = r^8 (1 + eta), |eta| <= 7.01 u while the values
//    stay normal, and the check |float(r8 - s)| <= float(2^-7 s) gives |r8 - s| <=
//    (1 + u) 2^-7 s; so r^8 = s (1 + theta), |theta| <= 2^-7 + 7.1 u < 0.0079, and
//    r = rho (1 + d), |d| <= (1 - |theta|)^(-7/8) |theta| / 8 < 1.007 x 2^-10 + 0.9 u.
//    P'_k = float(L_k r) then errs from L_k rho_k by at most 1.0071 x 2^-10 + 2u, and with
//    A', M' the float sums of +-P'_k and P'_k (sum L_k rho_k <= 1.0031 M'), the reasoning
//    of B gives |A' - S| <= ((2.01 n + 1) u + 1.011 x 2^-10) M' + n 2^-150 < B' =
//    float(float(c' x M') + 2^-120), c' = float(signBound(n) + 2^-10 (1 + 2^-5)), the
//    factor 1 + 2^-5 also covering the roundings of c' and B'. Where |A'| > B', S is not 0
//    and has the sign of A'. An entry outside that
//    range or whose root fails the check (a value that is not finite fails every ordered
//    comparison) leaves its lane to the float roots of B. An entry of length 0 (padding)
//    takes s as 2^-120 and adds an exact 0, and so does a trial flow of 0, whose root is
//    taken as 0 (the written term is 0 too).

namespace {

constexpr float kBoundMargin = 1.0f + 0x1p-7f;
constexpr float kBoundFloor = 0x1p-120f;  // above n x 2^-150 for any chain
constexpr double kSumMargin = 0x1p-42;
constexpr float kRootLow = 0x1p-126f;  // |y| is scaled into [kRootLow, kRootHigh)
constexpr float kRootHigh = 0x1p125f;
constexpr float kStepReversal = -0.5f;     // a search turns and halves its step
constexpr float kEstimateLow = 0x1p-120f;  // the sizes an estimated root is taken for (C)
constexpr float kEstimateHigh = 0x1p120f;
constexpr float kResidual = 0x1p-7f;  // how far r^8 may lie from s
constexpr float kEstimateBound = 0x1p-10f * (1.0f + 0x1p-5f);

}  // namespace

float signBound(int n) {
  return static_cast<float>((2.0 * n + 4.0) * static_cast<double>(kBoundMargin) * 0x1p-24);
}

namespace spread_lanes {
namespace {

// The trial flow of the written arithmetic.
float trialFlow(float flow, float sign, float t) {
  return static_cast<float>(static_cast<double>(flow) +
                            static_cast<double>(sign) * static_cast<double>(t));
}

// +-P_k of B; the sign of y_k times the entry's sign, taken from their sign bits (a zero
// of either sign has P_k = 0).
float signedFloatTerm(float y, float length, float sign, float& magnitude) {
  const float p = length * std::sqrt(std::sqrt(std::sqrt(std::fabs(y))));
  magnitude = p;
  return std::signbit(y) != std::signbit(sign) ? -p : p;
}

int certainSign(float sum, float magnitude, float bound) {
  const float limit = bound * magnitude + kBoundFloor;
  if (!(std::fabs(sum) > limit)) return 0;
  return sum > 0 ? 1 : -1;
}

}  // namespace

namespace {

// signsPlain with the lanes' corrections t[0..kSpreadLanes - 1].
void signsPlainAt(const SpreadLaneBlock& block, const float* t, int rows, int lanes,
                  SpreadSigns& signs) {
  for (int lane = 0; lane < kSpreadLanes; ++lane) {
    signs.set(lane, 0);
    if (((lanes >> lane) & 1) == 0) continue;
    float sum = 0.0f;
    float magnitude = 0.0f;
    for (int r = 0; r < rows; ++r) {
      const int at = r * kSpreadLanes + lane;
      const float y = trialFlow(block.flow[at], block.sign[at], t[lane]);
      float p;
      sum += signedFloatTerm(y, block.length[at], block.sign[at], p);
      magnitude += p;
    }
    signs.set(lane, certainSign(sum, magnitude, block.bound[lane]));
  }
}

}  // namespace

void signsPlain(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs) {
  signsPlainAt(block, block.t.data(), rows, lanes, signs);
}

namespace {

// p of A for |y| = size and the length: (L r b) x (1 + q / 8), r' = r (1 + q / 8) scaled
// back by b.
double newtonTerm(float size, float length) {
  const bool small = size < kRootLow;
  const bool large = size >= kRootHigh;
  const float scaled = small ? size * 0x1p64f : (large ? size * 0x1p-64f : size);
  const double back = small ? 0x1p-8 : (large ? 0x1p8 : 1.0);
  const float r = std::sqrt(std::sqrt(std::sqrt(scaled)));
  const float inverse = 1.0f / std::max(scaled, kRootLow);
  const double root = r;
  const double scaledTerm = static_cast<double>(length) * root * back;  // exact
  const double square = root * root;
  const double fourth = square * square;
  const double eighth = fourth * fourth;
  const double q8 = (static_cast<double>(scaled) - eighth) * (static_cast<double>(inverse) * 0.125);
  return scaledTerm * (1.0 + q8);
}

// One entry of a sum of A: s_(k-1) = sum becomes s_k; false where it is not certified.
bool addCertified(float y, float length, float sign, float& sum) {
  double p = newtonTerm(std::fabs(y), length);
  if (std::signbit(y) != std::signbit(sign)) p = -p;
  const double v = static_cast<double>(sum) + p;
  const double e = (std::fabs(p) + std::fabs(v)) * kSumMargin;
  const double lo = v - e;
  const double hi = v + e;
  const float low = static_cast<float>(lo);
  const float high = static_cast<float>(hi);
  sum = low;
  return lo <= hi && std::bit_cast<uint32_t>(low) == std::bit_cast<uint32_t>(high);
}

}  // namespace

int sumsPlain(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums) {
  int certain = 0;
  for (int k = 0; k < count; ++k) {
    const int lane = lanes[k];
    float sum = 0.0f;
    bool sure = true;
    for (int r = 0; r < rows; ++r) {
      const int at = r * kSpreadLanes + lane;
      const float y = trialFlow(block.flow[at], block.sign[at], block.t[lane]);
      sure = addCertified(y, block.length[at], block.sign[at], sum) && sure;
    }
    sums[k] = sum;
    certain |= sure ? 1 << k : 0;
  }
  return certain;
}

bool sumAlongPlain(const float* flow, const float* length, const float* sign, int count, float t,
                   float& sum) {
  sum = 0.0f;
  bool sure = true;
  for (int k = 0; k < count; ++k) {
    sure = addCertified(trialFlow(flow[k], sign[k], t), length[k], sign[k], sum) && sure;
  }
  return sure;
}

int signAlongPlain(const float* flow, const float* length, const float* sign, int count, float t,
                   float bound) {
  float sum = 0.0f;
  float magnitude = 0.0f;
  for (int k = 0; k < count; ++k) {
    const float y = trialFlow(flow[k], sign[k], t);
    float p;
    sum += signedFloatTerm(y, length[k], sign[k], p);
    magnitude += p;
  }
  return certainSign(sum, magnitude, bound);
}

namespace {

// Lane l has passed t, where spreadSum has the sign `sign`: it becomes the newest point.
void remember(SpreadSearches& searches, int lane, float t, float sign) {
  for (int k = kSpreadRemembered - 1; k > 0; --k) {
    searches.seenAt[k][lane] = searches.seenAt[k - 1][lane];
    searches.seenSign[k][lane] = searches.seenSign[k - 1][lane];
  }
  searches.seenAt[0][lane] = t;
  searches.seenSign[0][lane] = sign;
}

}  // namespace

int stepPlain(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
              int32_t stepLimit, bool& stuck) {
  int ended = 0;
  for (int lane = 0; lane < kSpreadLanes; ++lane) {
    if (((lanes >> lane) & 1) == 0) continue;
    float sign = static_cast<float>(signs.of(lane));
    float& t = searches.t[lane];
    float& d = searches.d[lane];
    for (;;) {
      remember(searches, lane, t, sign);
      if (static_cast<double>(d) * sign < 0)
        d = static_cast<float>(kStepReversal * static_cast<double>(d));
      const float next = static_cast<float>(static_cast<double>(t) - d);
      if (std::fabs(d) <= loadScale) {
        t = next;
        ended |= 1 << lane;
        break;
      }
      if (next == t || ++searches.step[lane] == stepLimit) {
        stuck = true;
        return ended;
      }
      t = next;
      bool known = false;
      for (int k = 0; k < kSpreadRemembered; ++k) {
        if (searches.seenAt[k][lane] == t) {
          sign = searches.seenSign[k][lane];
          known = true;
        }
      }
      if (!known) break;
    }
  }
  return ended;
}

int roundPlain(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
               float loadScale, int32_t stepLimit, int& uncertain, bool& stuck) {
  SpreadSigns signs;
  signsPlainAt(block, searches.t.data(), rows, lanes, signs);
  const int certain = lanes & (signs.positive | signs.negative);
  uncertain = lanes & ~certain;
  return stepPlain(searches, signs, certain, loadScale, stepLimit, stuck);
}

#if NETCALC_X86_LANES

namespace {

// y_k of eight entries. The written arithmetic rounds the double sum q + sigma t to float;
// that is the float sum q + sigma t itself (see the top of this file), one float addition.
__attribute__((target("avx2"), always_inline)) inline __m256 trialFlows(__m256 flow, __m256 sign,
                                                                        __m256 t) {
  return _mm256_add_ps(flow, _mm256_mul_ps(sign, t));  // sign x t is +-t or +-0, exactly
}

// +-P_k and P_k of eight entries, as signedFloatTerm.
__attribute__((target("avx2"), always_inline)) inline void floatTerms(__m256 y, __m256 length,
                                                                      __m256 sign, __m256& term,
                                                                      __m256& magnitude) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 root = _mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_andnot_ps(signBit, y))));
  magnitude = _mm256_mul_ps(length, root);
  term = _mm256_xor_ps(magnitude, _mm256_and_ps(_mm256_xor_ps(y, sign), signBit));
}

// The signs of eight sums as certainSign gives them.
__attribute__((target("avx2"), always_inline)) inline void certainSigns(__m256 sum,
                                                                        __m256 magnitude,
                                                                        __m256 bound, int& positive,
                                                                        int& sure) {
  const __m256 limit = _mm256_add_ps(_mm256_mul_ps(bound, magnitude), _mm256_set1_ps(kBoundFloor));
  const __m256 size = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), sum);
  sure = _mm256_movemask_ps(_mm256_cmp_ps(size, limit, _CMP_GT_OQ));
  positive = _mm256_movemask_ps(_mm256_cmp_ps(sum, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// A and M of B for the eight lanes g..g + 7 at their corrections t.
__attribute__((target("avx2"), always_inline)) inline void groupSums(const SpreadLaneBlock& block,
                                                                     __m256 t, int rows, int g,
                                                                     __m256& sum,
                                                                     __m256& magnitude) {
  sum = _mm256_setzero_ps();
  magnitude = _mm256_setzero_ps();
  for (int r = 0; r < rows; ++r) {
    const int at = r * kSpreadLanes + g;
    const __m256 sign = _mm256_load_ps(block.sign.data() + at);
    const __m256 y = trialFlows(_mm256_load_ps(block.flow.data() + at), sign, t);
    __m256 term;
    __m256 p;
    floatTerms(y, _mm256_load_ps(block.length.data() + at), sign, term, p);
    sum = _mm256_add_ps(sum, term);
    magnitude = _mm256_add_ps(magnitude, p);
  }
}

// The lanes of `open` in the group g..g + 7 that the estimated roots left open, signed by
// the float roots of B at t: their bits of `certain` and `positive` as certainSigns finds them.
__attribute__((target("avx2"), always_inline)) inline void floatRootSigns(
    const SpreadLaneBlock& block, __m256 t, int rows, int g, int open, int& certain,
    int& positive) {
  __m256 sum;
  __m256 magnitude;
  groupSums(block, t, rows, g, sum, magnitude);
  int up;
  int sure;
  certainSigns(sum, magnitude, _mm256_load_ps(block.bound.data() + g), up, sure);
  certain |= open & sure;
  positive = (positive & ~open) | (open & up);
}

// The signs of the eight lanes g..g + 7 from estimated roots (C) at kPoints corrections at
// once (t[k] for point k: the rows are read once for all): sure[k] and positive[k] as masks.
template <int kPoints>
__attribute__((target("avx2"), always_inline)) inline void estimatedSigns(
    const SpreadLaneBlock& block, const __m256* t, int rows, int g, int* sure, int* positive) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 low = _mm256_set1_ps(kEstimateLow);
  const __m256 high = _mm256_set1_ps(kEstimateHigh);
  const __m256 residualBound = _mm256_set1_ps(kResidual);
  __m256 sum[kPoints];
  __m256 magnitude[kPoints];
  __m256 bad[kPoints];
  for (int k = 0; k < kPoints; ++k) {
    sum[k] = _mm256_setzero_ps();
    magnitude[k] = _mm256_setzero_ps();
    bad[k] = _mm256_setzero_ps();
  }
  for (int r = 0; r < rows; ++r) {
    const int at = r * kSpreadLanes + g;
    const __m256 sign = _mm256_load_ps(block.sign.data() + at);
    const __m256 length = _mm256_load_ps(block.length.data() + at);
    const __m256 flow = _mm256_load_ps(block.flow.data() + at);
    const __m256 entry = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_GT_OQ);
    for (int k = 0; k < kPoints; ++k) {
      const __m256 y = trialFlows(flow, sign, t[k]);
      const __m256 size = _mm256_andnot_ps(signBit, y);
      const __m256 zero = _mm256_cmp_ps(size, _mm256_setzero_ps(), _CMP_EQ_OQ);
      const __m256 real = _mm256_andnot_ps(zero, entry);
      const __m256 s = _mm256_blendv_ps(low, size, real);
      const __m256 b = _mm256_rsqrt_ps(_mm256_rsqrt_ps(s));
      const __m256 root = _mm256_andnot_ps(zero, _mm256_mul_ps(b, _mm256_rsqrt_ps(b)));
      const __m256 square = _mm256_mul_ps(root, root);
      const __m256 fourth = _mm256_mul_ps(square, square);
      const __m256 eighth = _mm256_mul_ps(fourth, fourth);
      const __m256 residual = _mm256_andnot_ps(signBit, _mm256_sub_ps(eighth, s));
      const __m256 good = _mm256_and_ps(
          _mm256_and_ps(_mm256_cmp_ps(s, low, _CMP_GE_OQ), _mm256_cmp_ps(s, high, _CMP_LT_OQ)),
          _mm256_cmp_ps(residual, _mm256_mul_ps(s, residualBound), _CMP_LE_OQ));
      bad[k] = _mm256_or_ps(bad[k], _mm256_andnot_ps(good, real));
      const __m256 p = _mm256_mul_ps(length, root);
      sum[k] =
          _mm256_add_ps(sum[k], _mm256_xor_ps(p, _mm256_and_ps(_mm256_xor_ps(y, sign), signBit)));
      magnitude[k] = _mm256_add_ps(magnitude[k], p);
    }
  }
  const __m256 bound =
      _mm256_add_ps(_mm256_load_ps(block.bound.data() + g), _mm256_set1_ps(kEstimateBound));
  for (int k = 0; k < kPoints; ++k) {
    const __m256 limit =
        _mm256_add_ps(_mm256_mul_ps(bound, magnitude[k]), _mm256_set1_ps(kBoundFloor));
    sure[k] =
        ~_mm256_movemask_ps(bad[k]) &
        _mm256_movemask_ps(_mm256_cmp_ps(_mm256_andnot_ps(signBit, sum[k]), limit, _CMP_GT_OQ));
    positive[k] = _mm256_movemask_ps(_mm256_cmp_ps(sum[k], _mm256_setzero_ps(), _CMP_GT_OQ));
  }
}

__attribute__((target("avx2"))) void signsEstimatedAvx2Form(const SpreadLaneBlock& block, int rows,
                                                            int lanes, SpreadSigns& signs) {
  signs = SpreadSigns{};
  for (int g = 0; g < kSpreadLanes; g += 8) {
    if (((lanes >> g) & 0xff) == 0) continue;
    int sure;
    int positive;
    const __m256 t = _mm256_load_ps(block.t.data() + g);
    estimatedSigns<1>(block, &t, rows, g, &sure, &positive);
    sure &= 0xff;
    signs.positive |= (sure & positive) << g;
    signs.negative |= (sure & ~positive) << g;
  }
}

__attribute__((target("avx2"))) void signsAvx2Form(const SpreadLaneBlock& block, int rows,
                                                   int lanes, SpreadSigns& signs) {
  signs = SpreadSigns{};
  // Groups of eight lanes, independent of one another.
  for (int g = 0; g < kSpreadLanes; g += 8) {
    if (((lanes >> g) & 0xff) == 0) {
      continue;
    }
    __m256 sum;
    __m256 magnitude;
    groupSums(block, _mm256_load_ps(block.t.data() + g), rows, g, sum, magnitude);
    int positive;
    int sure;
    certainSigns(sum, magnitude, _mm256_load_ps(block.bound.data() + g), positive, sure);
    // A certain sum is not 0: the lanes not positive are negative.
    signs.positive |= (sure & positive) << g;
    signs.negative |= (sure & ~positive) << g;
  }
}

__attribute__((target("avx2"), always_inline)) inline __m128 gatherRow(const float* row,
                                                                       const int* at) {
  return _mm_setr_ps(row[at[0]], row[at[1]], row[at[2]], row[at[3]]);
}

// laneSums for up to eight lanes lane[0..7] (a short list repeats a lane), in two passes:
// first the trial flows of every row and their float roots and inverses, eight at a time
// (for four lanes two rows share a register), then, row after row, the Newton steps and
// the double sums of A, with the same operations as newtonTerm and addCertified. A partial
// sum goes on as float(v), which lies between float(lo) and float(hi) and so is s_k
// whenever the entry is certified; the certificate itself is off that path.
// What the first pass leaves for the second: for row r and lane j (at r x stride + j) the
// trial flow, its scaled size, the float root and inverse of that, the scale back, and the
// lane's sign and length there.
struct FirstPass {
  alignas(32) float y[kSpreadRows * 8 + 8];
  alignas(32) float root[kSpreadRows * 8 + 8];
  alignas(32) float inverse[kSpreadRows * 8 + 8];
  alignas(32) float back[kSpreadRows * 8 + 8];
  alignas(32) float size8[kSpreadRows * 8 + 8];
  alignas(32) float signs[kSpreadRows * 8];
  alignas(32) float lengths[kSpreadRows * 8];
};

template <int kHalves>
__attribute__((target("avx2"), always_inline)) inline void firstPass(const SpreadLaneBlock& block,
                                                                     int rows, const int* lane,
                                                                     FirstPass& pass) {
  constexpr int kStride = 4 * kHalves;  // y of row r, lane j at r x kStride + j
  float* y = pass.y;
  float* root = pass.root;
  float* inverse = pass.inverse;
  float* back = pass.back;
  float* size8 = pass.size8;
  float* signs = pass.signs;
  float* lengths = pass.lengths;
  for (int h = 0; h < kHalves; ++h) {
    const __m128 t = gatherRow(block.t.data(), lane + 4 * h);
    for (int r = 0; r < rows; ++r) {
      const int row = r * kSpreadLanes;
      const int at = r * kStride + 4 * h;
      const __m128 sign = gatherRow(block.sign.data() + row, lane + 4 * h);
      _mm_store_ps(signs + at, sign);
      _mm_store_ps(lengths + at, gatherRow(block.length.data() + row, lane + 4 * h));
      // float(q + sigma t in double) is the float sum (see the top of this file)
      _mm_store_ps(y + at, _mm_add_ps(gatherRow(block.flow.data() + row, lane + 4 * h),
                                      _mm_mul_ps(sign, t)));
    }
  }
  const int values = rows * kStride;
  if (values % 8 != 0) _mm_store_ps(y + values, _mm_setzero_ps());
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  for (int i = 0; i < values; i += 8) {
    const __m256 size = _mm256_andnot_ps(signBit, _mm256_load_ps(y + i));
    const __m256 small = _mm256_cmp_ps(size, _mm256_set1_ps(kRootLow), _CMP_LT_OQ);
    const __m256 large = _mm256_cmp_ps(size, _mm256_set1_ps(kRootHigh), _CMP_GE_OQ);
    const __m256 scale =
        _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_set1_ps(0x1p-64f), large),
                         _mm256_set1_ps(0x1p64f), small);
    const __m256 scaled = _mm256_mul_ps(size, scale);
    _mm256_store_ps(size8 + i, scaled);
    _mm256_store_ps(back + i, _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(1.0f),
                                                                _mm256_set1_ps(0x1p8f), large),
                                               _mm256_set1_ps(0x1p-8f), small));
    _mm256_store_ps(root + i, _mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(scaled))));
    _mm256_store_ps(inverse + i, _mm256_div_ps(_mm256_set1_ps(1.0f),
                                               _mm256_max_ps(scaled, _mm256_set1_ps(kRootLow))));
  }
}

template <int kHalves>
__attribute__((target("avx2"), always_inline)) inline int sumsEight(const SpreadLaneBlock& block,
                                                                    int rows, const int* lane,
                                                                    float* sums) {
  constexpr int kStride = 4 * kHalves;
  FirstPass pass;
  firstPass<kHalves>(block, rows, lane, pass);
  const float* y = pass.y;
  const float* root = pass.root;
  const float* inverse = pass.inverse;
  const float* back = pass.back;
  const float* size8 = pass.size8;
  const float* signs = pass.signs;
  const float* lengths = pass.lengths;
  const __m256d signBitD = _mm256_set1_pd(-0.0);
  const __m256d margin = _mm256_set1_pd(kSumMargin);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d eighthOf = _mm256_set1_pd(0.125);
  int certain = 0;
  for (int h = 0; h < kHalves; ++h) {
    __m128 sum = _mm_setzero_ps();
    int same = 0xf;
    for (int r = 0; r < rows; ++r) {
      const int at = r * kStride + 4 * h;
      const __m256d r1 = _mm256_cvtps_pd(_mm_load_ps(root + at));
      // Off the path of the roots: L r b (exact), the inverse over 8 (exact), the sign.
      const __m256d scaledTerm =
          _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(lengths + at)), r1),
                        _mm256_cvtps_pd(_mm_load_ps(back + at)));
      const __m256d inverse8 = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(inverse + at)), eighthOf);
      const __m256d sign = _mm256_cvtps_pd(_mm_load_ps(signs + at));
      const __m256d flip =
          _mm256_and_pd(_mm256_xor_pd(_mm256_cvtps_pd(_mm_load_ps(y + at)), sign), signBitD);
      const __m256d square = _mm256_mul_pd(r1, r1);
      const __m256d fourth = _mm256_mul_pd(square, square);
      const __m256d eighth = _mm256_mul_pd(fourth, fourth);
      const __m256d q8 =
          _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_load_ps(size8 + at)), eighth), inverse8);
      const __m256d p = _mm256_xor_pd(_mm256_mul_pd(scaledTerm, _mm256_add_pd(one, q8)), flip);
      const __m256d v = _mm256_add_pd(_mm256_cvtps_pd(sum), p);
      const __m256d e = _mm256_mul_pd(
          _mm256_add_pd(_mm256_andnot_pd(signBitD, p), _mm256_andnot_pd(signBitD, v)), margin);
      const __m256d lo = _mm256_sub_pd(v, e);
      const __m256d hi = _mm256_add_pd(v, e);
      const __m128 low = _mm256_cvtpd_ps(lo);
      const __m128 high = _mm256_cvtpd_ps(hi);
      same &= _mm256_movemask_pd(_mm256_cmp_pd(lo, hi, _CMP_LE_OQ)) &
              _mm_movemask_ps(
                  _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high))));
      sum = _mm256_cvtpd_ps(v);
    }
    _mm_storeu_ps(sums + 4 * h, sum);
    certain |= same << (4 * h);
  }
  return certain;
}

// The lanes asked for, packed four to a group; a short group repeats the first lane.
inline void packLanes(const int* lanes, int count, int* lane) {
  const int filled = (count + 3) / 4 * 4;
  for (int k = 0; k < count; ++k) lane[k] = lanes[k];
  for (int k = count; k < filled; ++k) lane[k] = lanes[0];
}

__attribute__((target("avx2"))) int sumsAvx2Form(const SpreadLaneBlock& block, int rows,
                                                 const int* lanes, int count, float* sums) {
  alignas(16) int lane[kSpreadLanes + 4];
  packLanes(lanes, count, lane);
  if (count <= 4) return sumsEight<1>(block, rows, lane, sums) & ((1 << count) - 1);
  int certain = sumsEight<2>(block, rows, lane, sums);
  if (count > 8) {
    certain |= (count <= 12 ? sumsEight<1>(block, rows, lane + 8, sums + 8)
                            : sumsEight<2>(block, rows, lane + 8, sums + 8))
               << 8;
  }
  return certain & ((1 << count) - 1);
}

__attribute__((target("avx2"))) int signAlongAvx2Form(const float* flow, const float* length,
                                                      const float* sign, int count, float t,
                                                      float bound) {
  const __m256 tv = _mm256_set1_ps(t);
  __m256 sum = _mm256_setzero_ps();
  __m256 magnitude = _mm256_setzero_ps();
  for (int k = 0; k < count; k += 8) {
    const __m256 s = _mm256_loadu_ps(sign + k);
    const __m256 y = trialFlows(_mm256_loadu_ps(flow + k), s, tv);
    __m256 term;
    __m256 p;
    floatTerms(y, _mm256_loadu_ps(length + k), s, term, p);
    sum = _mm256_add_ps(sum, term);
    magnitude = _mm256_add_ps(magnitude, p);
  }
  // The eight partial sums into one (any order is covered by the bound).
  alignas(32) float sums[8];
  alignas(32) float magnitudes[8];
  _mm256_store_ps(sums, sum);
  _mm256_store_ps(magnitudes, magnitude);
  float total = 0.0f;
  float size = 0.0f;
  for (int lane = 0; lane < 8; ++lane) {
    total += sums[lane];
    size += magnitudes[lane];
  }
  return certainSign(total, size, bound);
}

// All ones in the lanes whose bit is set in `bits`.
__attribute__((target("avx2"), always_inline)) inline __m256 laneMask(int bits) {
  const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), laneBits), laneBits));
}

// stepPlain on eight lanes g..g + 7 at once, lane by lane the same operations: the halving
// -0.5f x D rounds the same exact product as in double, and t - D rounded from double is
// the float difference (see the top of this file). `sign` holds each lane's sign of S at
// its t as -1, 0 or +1; the lanes that come to a t they have passed, or to one of the points
// aheadAt[0..1] (where given) whose signs aheadSign holds, step again at once.
__attribute__((target("avx2"), always_inline)) inline int stepEightSigned(
    SpreadSearches& searches, __m256 sign, int g, int lanes, float loadScale, int32_t stepLimit,
    bool& stuck, const __m256* aheadAt = nullptr, const __m256* aheadSign = nullptr) {
  const __m256 signBit = _mm256_set1_ps(-0.0f);
  const __m256 scale = _mm256_set1_ps(loadScale);
  __m256 t = _mm256_load_ps(searches.t.data() + g);
  __m256 d = _mm256_load_ps(searches.d.data() + g);
  __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(searches.step.data() + g));
  __m256 seenAt[kSpreadRemembered];
  __m256 seenSign[kSpreadRemembered];
  for (int k = 0; k < kSpreadRemembered; ++k) {
    seenAt[k] = _mm256_load_ps(searches.seenAt[k].data() + g);
    seenSign[k] = _mm256_load_ps(searches.seenSign[k].data() + g);
  }
  int ended = 0;
  int moving = lanes;
  while (moving != 0) {
    const __m256 m = laneMask(moving);
    for (int k = kSpreadRemembered - 1; k > 0; --k) {
      seenAt[k] = _mm256_blendv_ps(seenAt[k], seenAt[k - 1], m);
      seenSign[k] = _mm256_blendv_ps(seenSign[k], seenSign[k - 1], m);
    }
    seenAt[0] = _mm256_blendv_ps(seenAt[0], t, m);
    seenSign[0] = _mm256_blendv_ps(seenSign[0], sign, m);
    const __m256 turn =
        _mm256_and_ps(m, _mm256_cmp_ps(_mm256_mul_ps(d, sign), _mm256_setzero_ps(), _CMP_LT_OQ));
    d = _mm256_blendv_ps(d, _mm256_mul_ps(d, _mm256_set1_ps(kStepReversal)), turn);
    const __m256 next = _mm256_sub_ps(t, d);  // float(t - D in double), see the top
    const __m256 done =
        _mm256_and_ps(m, _mm256_cmp_ps(_mm256_andnot_ps(signBit, d), scale, _CMP_LE_OQ));
    const __m256 going = _mm256_andnot_ps(done, m);
    ended |= _mm256_movemask_ps(done);
    step = _mm256_sub_epi32(step, _mm256_castps_si256(going));  // +1 where going (all ones is -1)
    const int still = _mm256_movemask_ps(_mm256_and_ps(going, _mm256_cmp_ps(next, t, _CMP_EQ_OQ)));
    const int limit = _mm256_movemask_ps(_mm256_and_ps(
        going, _mm256_castsi256_ps(_mm256_cmpeq_epi32(step, _mm256_set1_epi32(stepLimit)))));
    if ((still | limit) != 0) {
      stuck = true;
      return ended;
    }
    t = _mm256_blendv_ps(t, next, m);
    __m256 known = _mm256_setzero_ps();
    for (int k = kSpreadRemembered - 1; k >= 0; --k) {
      const __m256 hit = _mm256_and_ps(going, _mm256_cmp_ps(seenAt[k], t, _CMP_EQ_OQ));
      sign = _mm256_blendv_ps(sign, seenSign[k], hit);
      known = _mm256_or_ps(known, hit);
    }
    if (aheadAt != nullptr) {
      for (int k = 0; k < 2; ++k) {
        const __m256 hit = _mm256_and_ps(going, _mm256_cmp_ps(aheadAt[k], t, _CMP_EQ_OQ));
        sign = _mm256_blendv_ps(sign, aheadSign[k], hit);
        known = _mm256_or_ps(known, hit);
      }
    }
    moving = _mm256_movemask_ps(known);
  }
  _mm256_store_ps(searches.t.data() + g, t);
  _mm256_store_ps(searches.d.data() + g, d);
  _mm256_store_si256(reinterpret_cast<__m256i*>(searches.step.data() + g), step);
  for (int k = 0; k < kSpreadRemembered; ++k) {
    _mm256_store_ps(searches.seenAt[k].data() + g, seenAt[k]);
    _mm256_store_ps(searches.seenSign[k].data() + g, seenSign[k]);
  }
  return ended;
}

__attribute__((target("avx2"))) int stepAvx2Form(SpreadSearches& searches, const SpreadSigns& signs,
                                                 int lanes, float loadScale, int32_t stepLimit,
                                                 bool& stuck) {
  int ended = 0;
  for (int g = 0; g < kSpreadLanes && !stuck; g += 8) {
    const int group = (lanes >> g) & 0xff;
    if (group != 0) {
      __m256 sign = _mm256_blendv_ps(_mm256_setzero_ps(), _mm256_set1_ps(-1.0f),
                                     laneMask((signs.negative >> g) & 0xff));
      sign = _mm256_blendv_ps(sign, _mm256_set1_ps(1.0f), laneMask((signs.positive >> g) & 0xff));
      ended |= stepEightSigned(searches, sign, g, group, loadScale, stepLimit, stuck) << g;
    }
  }
  return ended;
}

// signsAvx2Form and stepAvx2Form in one: the signs of a group of eight lanes go straight
// from the sums to the step, in registers. Lanes whose sign is not certain are left
// unstepped and reported.
__attribute__((target("avx2"))) int roundAvx2Form(const SpreadLaneBlock& block,
                                                  SpreadSearches& searches, int rows, int lanes,
                                                  float loadScale, int32_t stepLimit,
                                                  int& uncertain, bool& stuck) {
  int ended = 0;
  uncertain = 0;
  for (int g = 0; g < kSpreadLanes && !stuck; g += 8) {
    const int group = (lanes >> g) & 0xff;
    if (group == 0) continue;
    // The lane's t, and the two points its search may go to next: the step kept, or turned
    // and halved, as stepEightSigned forms them.
    const __m256 d = _mm256_load_ps(searches.d.data() + g);
    __m256 t[3];
    t[0] = _mm256_load_ps(searches.t.data() + g);
    t[1] = _mm256_sub_ps(t[0], d);
    t[2] = _mm256_sub_ps(t[0], _mm256_mul_ps(d, _mm256_set1_ps(kStepReversal)));
    int sure[3];
    int above[3];
    estimatedSigns<3>(block, t, rows, g, sure, above);
    int certain = group & sure[0];
    int positive = above[0];
    // The lanes the estimated roots leave open at t take the float roots of B.
    const int open = group & ~certain;
    if (open != 0) floatRootSigns(block, t[0], rows, g, open, certain, positive);
    uncertain |= (group & ~certain) << g;
    if (certain == 0) continue;
    // A certain sum is not 0: +1 where it is positive, else -1.
    const __m256 minus = _mm256_set1_ps(-1.0f);
    const __m256 plus = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_blendv_ps(minus, plus, laneMask(positive));
    // The points ahead where their signs are certain (NaN, which no t equals, elsewhere).
    const __m256 nan = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
    __m256 aheadAt[2];
    __m256 aheadSign[2];
    for (int k = 0; k < 2; ++k) {
      aheadAt[k] = _mm256_blendv_ps(nan, t[k + 1], laneMask(sure[k + 1] & 0xff));
      aheadSign[k] = _mm256_blendv_ps(minus, plus, laneMask(above[k + 1] & 0xff));
    }
    ended |=
        stepEightSigned(searches, sign, g, certain, loadScale, stepLimit, stuck, aheadAt, aheadSign)
        << g;
  }
  return ended;
}

// The AVX-512 round: the sixteen lanes in one register, the estimates of C from the
// 14-bit reciprocal square roots (the check of C holds whatever the estimate), the float
// roots of B for the lanes left open, and the step of stepEightSigned on all sixteen.
#define NETCALC_AVX512 __attribute__((target("avx2,avx512f"), always_inline)) inline
constexpr __mmask16 kAllLanes = 0xffff;  // (the unmasked estimate leaves GCC 12 in doubt)

NETCALC_AVX512 __m512 flipSigns(__m512 p, __m512 y, __m512 sign) {
  const __m512i signBit = _mm512_set1_epi32(static_cast<int>(0x80000000u));
  const __m512i flip = _mm512_and_si512(
      _mm512_xor_si512(_mm512_castps_si512(y), _mm512_castps_si512(sign)), signBit);
  return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(p), flip));
}

template <int kPoints>
NETCALC_AVX512 void estimatedSigns16(const SpreadLaneBlock& block, const __m512* t, int rows,
                                     int* sure, int* positive) {
  const __m512 low = _mm512_set1_ps(kEstimateLow);
  const __m512 high = _mm512_set1_ps(kEstimateHigh);
  const __m512 residualBound = _mm512_set1_ps(kResidual);
  const __m512 zeros = _mm512_setzero_ps();
  __m512 sum[kPoints];
  __m512 magnitude[kPoints];
  __mmask16 bad[kPoints];
  for (int k = 0; k < kPoints; ++k) {
    sum[k] = zeros;
    magnitude[k] = zeros;
    bad[k] = 0;
  }
  for (int r = 0; r < rows; ++r) {
    const int at = r * kSpreadLanes;
    const __m512 sign = _mm512_loadu_ps(block.sign.data() + at);
    const __m512 length = _mm512_loadu_ps(block.length.data() + at);
    const __m512 flow = _mm512_loadu_ps(block.flow.data() + at);
    const __mmask16 entry = _mm512_cmp_ps_mask(length, zeros, _CMP_GT_OQ);
    for (int k = 0; k < kPoints; ++k) {
      const __m512 y = _mm512_add_ps(flow, _mm512_mul_ps(sign, t[k]));
      const __m512 size = _mm512_abs_ps(y);
      const __mmask16 zero = _mm512_cmp_ps_mask(size, zeros, _CMP_EQ_OQ);
      const __mmask16 real = entry & static_cast<__mmask16>(~zero);
      const __m512 s = _mm512_mask_mov_ps(low, real, size);
      const __m512 b = _mm512_maskz_rsqrt14_ps(kAllLanes, _mm512_maskz_rsqrt14_ps(kAllLanes, s));
      const __m512 root = _mm512_maskz_mov_ps(
          static_cast<__mmask16>(~zero), _mm512_mul_ps(b, _mm512_maskz_rsqrt14_ps(kAllLanes, b)));
      const __m512 square = _mm512_mul_ps(root, root);
      const __m512 fourth = _mm512_mul_ps(square, square);
      const __m512 eighth = _mm512_mul_ps(fourth, fourth);
      const __m512 residual = _mm512_abs_ps(_mm512_sub_ps(eighth, s));
      const __mmask16 good =
          _mm512_cmp_ps_mask(s, low, _CMP_GE_OQ) & _mm512_cmp_ps_mask(s, high, _CMP_LT_OQ) &
          _mm512_cmp_ps_mask(residual, _mm512_mul_ps(s, residualBound), _CMP_LE_OQ);
      bad[k] |= real & static_cast<__mmask16>(~good);
      const __m512 p = _mm512_mul_ps(length, root);
      sum[k] = _mm512_add_ps(sum[k], flipSigns(p, y, sign));
      magnitude[k] = _mm512_add_ps(magnitude[k], p);
    }
  }
  const __m512 bound =
      _mm512_add_ps(_mm512_loadu_ps(block.bound.data()), _mm512_set1_ps(kEstimateBound));
  for (int k = 0; k < kPoints; ++k) {
    const __m512 limit =
        _mm512_add_ps(_mm512_mul_ps(bound, magnitude[k]), _mm512_set1_ps(kBoundFloor));
    sure[k] = static_cast<__mmask16>(~bad[k]) &
              _mm512_cmp_ps_mask(_mm512_abs_ps(sum[k]), limit, _CMP_GT_OQ);
    positive[k] = _mm512_cmp_ps_mask(sum[k], zeros, _CMP_GT_OQ);
  }
}

// stepEightSigned on all sixteen lanes, the same operations lane by lane.
NETCALC_AVX512 int stepSixteenSigned(SpreadSearches& searches, __m512 sign, int lanes,
                                     float loadScale, int32_t stepLimit, bool& stuck,
                                     const __m512* aheadAt, const __m512* aheadSign) {
  const __m512 scale = _mm512_set1_ps(loadScale);
  __m512 t = _mm512_loadu_ps(searches.t.data());
  __m512 d = _mm512_loadu_ps(searches.d.data());
  __m512i step = _mm512_loadu_si512(searches.step.data());
  __m512 seenAt[kSpreadRemembered];
  __m512 seenSign[kSpreadRemembered];
  for (int k = 0; k < kSpreadRemembered; ++k) {
    seenAt[k] = _mm512_loadu_ps(searches.seenAt[k].data());
    seenSign[k] = _mm512_loadu_ps(searches.seenSign[k].data());
  }
  int ended = 0;
  __mmask16 moving = static_cast<__mmask16>(lanes);
  while (moving != 0) {
    for (int k = kSpreadRemembered - 1; k > 0; --k) {
      seenAt[k] = _mm512_mask_mov_ps(seenAt[k], moving, seenAt[k - 1]);
      seenSign[k] = _mm512_mask_mov_ps(seenSign[k], moving, seenSign[k - 1]);
    }
    seenAt[0] = _mm512_mask_mov_ps(seenAt[0], moving, t);
    seenSign[0] = _mm512_mask_mov_ps(seenSign[0], moving, sign);
    const __mmask16 turn =
        _mm512_mask_cmp_ps_mask(moving, _mm512_mul_ps(d, sign), _mm512_setzero_ps(), _CMP_LT_OQ);
    d = _mm512_mask_mul_ps(d, turn, d, _mm512_set1_ps(kStepReversal));
    const __m512 next = _mm512_sub_ps(t, d);  // float(t - D in double), see the top
    const __mmask16 done = _mm512_mask_cmp_ps_mask(moving, _mm512_abs_ps(d), scale, _CMP_LE_OQ);
    const __mmask16 going = moving & static_cast<__mmask16>(~done);
    ended |= done;
    step = _mm512_mask_add_epi32(step, going, step, _mm512_set1_epi32(1));
    const __mmask16 still = _mm512_mask_cmp_ps_mask(going, next, t, _CMP_EQ_OQ);
    const __mmask16 limit = _mm512_mask_cmpeq_epi32_mask(going, step, _mm512_set1_epi32(stepLimit));
    if ((still | limit) != 0) {
      stuck = true;
      return ended;
    }
    t = _mm512_mask_mov_ps(t, moving, next);
    __mmask16 known = 0;
    for (int k = kSpreadRemembered - 1; k >= 0; --k) {
      const __mmask16 hit = _mm512_mask_cmp_ps_mask(going, seenAt[k], t, _CMP_EQ_OQ);
      sign = _mm512_mask_mov_ps(sign, hit, seenSign[k]);
      known |= hit;
    }
    for (int k = 0; k < 2; ++k) {
      const __mmask16 hit = _mm512_mask_cmp_ps_mask(going, aheadAt[k], t, _CMP_EQ_OQ);
      sign = _mm512_mask_mov_ps(sign, hit, aheadSign[k]);
      known |= hit;
    }
    moving = known;
  }
  _mm512_storeu_ps(searches.t.data(), t);
  _mm512_storeu_ps(searches.d.data(), d);
  _mm512_storeu_si512(searches.step.data(), step);
  for (int k = 0; k < kSpreadRemembered; ++k) {
    _mm512_storeu_ps(searches.seenAt[k].data(), seenAt[k]);
    _mm512_storeu_ps(searches.seenSign[k].data(), seenSign[k]);
  }
  return ended;
}

__attribute__((target("avx2,avx512f"))) int roundAvx512Form(const SpreadLaneBlock& block,
                                                            SpreadSearches& searches, int rows,
                                                            int lanes, float loadScale,
                                                            int32_t stepLimit, int& uncertain,
                                                            bool& stuck) {
  uncertain = 0;
  const int group = lanes & 0xffff;
  if (group == 0) return 0;
  const __m512 d = _mm512_loadu_ps(searches.d.data());
  __m512 t[3];
  t[0] = _mm512_loadu_ps(searches.t.data());
  t[1] = _mm512_sub_ps(t[0], d);
  t[2] = _mm512_sub_ps(t[0], _mm512_mul_ps(d, _mm512_set1_ps(kStepReversal)));
  int sure[3];
  int above[3];
  estimatedSigns16<3>(block, t, rows, sure, above);
  int certain = group & sure[0];
  int positive = above[0];
  const int open = group & ~certain;
  for (int g = 0; g < kSpreadLanes; g += 8) {
    const int part = (open >> g) & 0xff;
    if (part == 0) continue;
    int settled = 0;
    int up = (positive >> g) & 0xff;
    floatRootSigns(block, _mm256_load_ps(searches.t.data() + g), rows, g, part, settled, up);
    certain |= settled << g;
    positive = (positive & ~(0xff << g)) | (up << g);
  }
  uncertain = group & ~certain;
  if (certain == 0) return 0;
  const __m512 minus = _mm512_set1_ps(-1.0f);
  const __m512 plus = _mm512_set1_ps(1.0f);
  const __m512 sign = _mm512_mask_mov_ps(minus, static_cast<__mmask16>(positive), plus);
  const __m512 nan = _mm512_set1_ps(std::numeric_limits<float>::quiet_NaN());
  __m512 aheadAt[2];
  __m512 aheadSign[2];
  for (int k = 0; k < 2; ++k) {
    aheadAt[k] = _mm512_mask_mov_ps(nan, static_cast<__mmask16>(sure[k + 1]), t[k + 1]);
    aheadSign[k] = _mm512_mask_mov_ps(minus, static_cast<__mmask16>(above[k + 1]), plus);
  }
  return stepSixteenSigned(searches, sign, certain, loadScale, stepLimit, stuck, aheadAt,
                           aheadSign);
}

// sumsEight<2> with its second pass on all eight lanes at once: the same operations, lane by
// lane, in one register of eight doubles.
NETCALC_AVX512 __m512d flipDoubles(__m512d value, __m512i bits) {
  return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(value), bits));
}

// The conversions, masked (their unmasked forms leave GCC 12 in doubt).
NETCALC_AVX512 __m512d widen(__m256 value) { return _mm512_maskz_cvtps_pd(0xff, value); }
NETCALC_AVX512 __m256 narrow(__m512d value) {
  return _mm512_maskz_cvtpd_ps(static_cast<__mmask8>(0xff), value);
}

NETCALC_AVX512 int sumsEightWide(const SpreadLaneBlock& block, int rows, const int* lane,
                                 float* sums) {
  FirstPass pass;
  firstPass<2>(block, rows, lane, pass);
  const __m512i signBit = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
  const __m512d margin = _mm512_set1_pd(kSumMargin);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d eighthOf = _mm512_set1_pd(0.125);
  __m256 sum = _mm256_setzero_ps();
  __mmask8 same = 0xff;
  for (int r = 0; r < rows; ++r) {
    const int at = r * 8;
    const __m512d r1 = widen(_mm256_load_ps(pass.root + at));
    const __m512d scaledTerm =
        _mm512_mul_pd(_mm512_mul_pd(widen(_mm256_load_ps(pass.lengths + at)), r1),
                      widen(_mm256_load_ps(pass.back + at)));
    const __m512d inverse8 = _mm512_mul_pd(widen(_mm256_load_ps(pass.inverse + at)), eighthOf);
    const __m512i flip = _mm512_and_si512(
        _mm512_xor_si512(_mm512_castpd_si512(widen(_mm256_load_ps(pass.y + at))),
                         _mm512_castpd_si512(widen(_mm256_load_ps(pass.signs + at)))),
        signBit);
    const __m512d square = _mm512_mul_pd(r1, r1);
    const __m512d fourth = _mm512_mul_pd(square, square);
    const __m512d eighth = _mm512_mul_pd(fourth, fourth);
    const __m512d q8 =
        _mm512_mul_pd(_mm512_sub_pd(widen(_mm256_load_ps(pass.size8 + at)), eighth), inverse8);
    const __m512d p = flipDoubles(_mm512_mul_pd(scaledTerm, _mm512_add_pd(one, q8)), flip);
    const __m512d v = _mm512_add_pd(widen(sum), p);
    const __m512d e = _mm512_mul_pd(_mm512_add_pd(_mm512_abs_pd(p), _mm512_abs_pd(v)), margin);
    const __m512d lo = _mm512_sub_pd(v, e);
    const __m512d hi = _mm512_add_pd(v, e);
    const __m256 low = narrow(lo);
    const __m256 high = narrow(hi);
    same &= _mm512_cmp_pd_mask(lo, hi, _CMP_LE_OQ) &
            static_cast<__mmask8>(_mm256_movemask_ps(_mm256_castsi256_ps(
                _mm256_cmpeq_epi32(_mm256_castps_si256(low), _mm256_castps_si256(high)))));
    sum = narrow(v);
  }
  _mm256_storeu_ps(sums, sum);
  return same;
}

// sumsAvx2Form with the groups of five to eight lanes in one pass.
__attribute__((target("avx2,avx512f"))) int sumsAvx512Form(const SpreadLaneBlock& block, int rows,
                                                           const int* lanes, int count,
                                                           float* sums) {
  alignas(16) int lane[kSpreadLanes + 4];
  packLanes(lanes, count, lane);
  if (count <= 4) return sumsEight<1>(block, rows, lane, sums) & ((1 << count) - 1);
  int certain = sumsEightWide(block, rows, lane, sums);
  if (count > 8) {
    certain |= (count <= 12 ? sumsEight<1>(block, rows, lane + 8, sums + 8)
                            : sumsEightWide(block, rows, lane + 8, sums + 8))
               << 8;
  }
  return certain & ((1 << count) - 1);
}

#undef NETCALC_AVX512

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace

SignForm signsAvx2() { return haveAvx2() ? signsAvx2Form : nullptr; }
SignForm signsEstimatedAvx2() { return haveAvx2() ? signsEstimatedAvx2Form : nullptr; }
SumForm sumsAvx2() { return haveAvx2() ? sumsAvx2Form : nullptr; }
AlongForm signAlongAvx2() { return haveAvx2() ? signAlongAvx2Form : nullptr; }
StepForm stepAvx2() { return haveAvx2() ? stepAvx2Form : nullptr; }
RoundForm roundAvx2() { return haveAvx2() ? roundAvx2Form : nullptr; }
static bool haveAvx512() {
  static const bool have = haveAvx2() && __builtin_cpu_supports("avx512f");
  return have;
}
RoundForm roundAvx512() { return haveAvx512() ? roundAvx512Form : nullptr; }
SumForm sumsAvx512() { return haveAvx512() ? sumsAvx512Form : nullptr; }

#else  // no vector forms in this build

SignForm signsAvx2() { return nullptr; }
SignForm signsEstimatedAvx2() { return nullptr; }
SumForm sumsAvx2() { return nullptr; }
AlongForm signAlongAvx2() { return nullptr; }
StepForm stepAvx2() { return nullptr; }
RoundForm roundAvx2() { return nullptr; }
RoundForm roundAvx512() { return nullptr; }
SumForm sumsAvx512() { return nullptr; }

#endif

}  // namespace spread_lanes

void laneSigns(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs) {
  static const spread_lanes::SignForm form =
      spread_lanes::signsAvx2() != nullptr ? spread_lanes::signsAvx2() : spread_lanes::signsPlain;
  form(block, rows, lanes, signs);
}

int laneSums(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums) {
  static const spread_lanes::SumForm form =
      spread_lanes::sumsAvx512() != nullptr
          ? spread_lanes::sumsAvx512()
          : (spread_lanes::sumsAvx2() != nullptr ? spread_lanes::sumsAvx2()
                                                 : spread_lanes::sumsPlain);
  return form(block, rows, lanes, count, sums);
}

int stepSearches(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
                 int32_t stepLimit, bool& stuck) {
  static const spread_lanes::StepForm form =
      spread_lanes::stepAvx2() != nullptr ? spread_lanes::stepAvx2() : spread_lanes::stepPlain;
  return form(searches, signs, lanes, loadScale, stepLimit, stuck);
}

int laneRound(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
              float loadScale, int32_t stepLimit, int& uncertain, bool& stuck) {
  static const spread_lanes::RoundForm eight =
      spread_lanes::roundAvx2() != nullptr ? spread_lanes::roundAvx2() : spread_lanes::roundPlain;
  static const spread_lanes::RoundForm sixteen =
      spread_lanes::roundAvx512() != nullptr ? spread_lanes::roundAvx512() : eight;
  // The AVX2 round passes over a group of eight lanes only where it has a search, at half
  // the work of the sixteen-lane register.
  const bool oneGroup = (lanes & 0xff00) == 0 || (lanes & 0x00ff) == 0;
  return (oneGroup ? eight : sixteen)(block, searches, rows, lanes, loadScale, stepLimit, uncertain,
                                      stuck);
}

bool sumAlong(const float* flow, const float* length, const float* sign, int count, float t,
              float& sum) {
  return spread_lanes::sumAlongPlain(flow, length, sign, count, t, sum);
}

int signAlong(const float* flow, const float* length, const float* sign, int count, float t,
              float bound) {
  static const spread_lanes::AlongForm form = spread_lanes::signAlongAvx2() != nullptr
                                                  ? spread_lanes::signAlongAvx2()
                                                  : spread_lanes::signAlongPlain;
  return form(flow, length, sign, count, t, bound);
}

}  // namespace netcalc
