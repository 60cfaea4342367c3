// The plain forms of the lane evaluations, the reference every processor form is held to
// (spread_lanes_avx2.cc, spread_lanes_avx512.cc), and the choice among them, made once from
// the processor's features.
#include "calc/analysis/spread_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "calc/analysis/spread_lanes_forms.h"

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

float signBound(int n) {
  return static_cast<float>((2.0 * n + 4.0) * static_cast<double>(spread_lanes::kBoundMargin) *
                            0x1p-24);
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

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

bool haveAvx512() {
  static const bool have = haveAvx2() && __builtin_cpu_supports("avx512f");
  return have;
}

}  // namespace

SignForm signsAvx2() { return haveAvx2() ? signsAvx2Form : nullptr; }
SignForm signsEstimatedAvx2() { return haveAvx2() ? signsEstimatedAvx2Form : nullptr; }
SumForm sumsAvx2() { return haveAvx2() ? sumsAvx2Form : nullptr; }
AlongForm signAlongAvx2() { return haveAvx2() ? signAlongAvx2Form : nullptr; }
StepForm stepAvx2() { return haveAvx2() ? stepAvx2Form : nullptr; }
RoundForm roundAvx2() { return haveAvx2() ? roundAvx2Form : nullptr; }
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

namespace {

// The forms the program runs, chosen once from the processor's features: the widest it has.
struct Forms {
  SignForm signs = signsPlain;
  SumForm sums = sumsPlain;
  StepForm step = stepPlain;
  AlongForm signAlong = signAlongPlain;
  RoundForm roundEight = roundPlain;    // for searches within one group of eight lanes
  RoundForm roundSixteen = roundPlain;  // for searches in both groups
};

Forms chooseForms() {
  Forms forms;
  if (sumsAvx2() != nullptr) {
    forms.signs = signsAvx2();
    forms.sums = sumsAvx2();
    forms.step = stepAvx2();
    forms.signAlong = signAlongAvx2();
    forms.roundEight = roundAvx2();
    forms.roundSixteen = roundAvx2();
  }
  if (sumsAvx512() != nullptr) {
    forms.sums = sumsAvx512();
    forms.roundSixteen = roundAvx512();
  }
  return forms;
}

const Forms& chosenForms() {
  static const Forms forms = chooseForms();
  return forms;
}

}  // namespace
}  // namespace spread_lanes

void laneSigns(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs) {
  spread_lanes::chosenForms().signs(block, rows, lanes, signs);
}

int laneSums(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums) {
  return spread_lanes::chosenForms().sums(block, rows, lanes, count, sums);
}

int stepSearches(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
                 int32_t stepLimit, bool& stuck) {
  return spread_lanes::chosenForms().step(searches, signs, lanes, loadScale, stepLimit, stuck);
}

int laneRound(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
              float loadScale, int32_t stepLimit, int& uncertain, bool& stuck) {
  const spread_lanes::Forms& forms = spread_lanes::chosenForms();
  // The AVX2 round passes over a group of eight lanes only where it has a search, at half
  // the work of the sixteen-lane register.
  const bool oneGroup = (lanes & 0xff00) == 0 || (lanes & 0x00ff) == 0;
  return (oneGroup ? forms.roundEight : forms.roundSixteen)(block, searches, rows, lanes, loadScale,
                                                            stepLimit, uncertain, stuck);
}

bool sumAlong(const float* flow, const float* length, const float* sign, int count, float t,
              float& sum) {
  return spread_lanes::sumAlongPlain(flow, length, sign, count, t, sum);
}

int signAlong(const float* flow, const float* length, const float* sign, int count, float t,
              float bound) {
  return spread_lanes::chosenForms().signAlong(flow, length, sign, count, t, bound);
}

}  // namespace netcalc
