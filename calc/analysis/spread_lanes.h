// Fast evaluations of spreadSum (initial_flows.h) for the searches of the initial flow
// distribution, several chains at once, one chain per lane. Nothing here is "close
// enough": every result is either certified to be exactly what the written arithmetic of
// spreadSum gives (the float sum of long double terms over double roots), or reported as
// uncertain, and the caller then forms that sum the written way. The proofs stand beside
// the code in spread_lanes.cc.
#ifndef CALC_ANALYSIS_SPREAD_LANES_H_
#define CALC_ANALYSIS_SPREAD_LANES_H_

#include <array>
#include <cstdint>
#include <limits>

namespace netcalc {

constexpr int kSpreadLanes = 16;  // chains side by side, a multiple of 8
constexpr int kSpreadRows = 16;   // the longest chain a lane carries
constexpr int kAlongSlack = 7;    // values past the last that signAlong may read

// Up to kSpreadLanes chains, entry r of the chain in lane l at r x kSpreadLanes + l. The
// rows past a chain's last entry hold padding: flow 0, length 0, sign 0, whose term is 0 in
// every form. A lane without a chain holds whatever it held; the forms below are asked
// only about the lanes of a mask.
struct SpreadLaneBlock {
  alignas(32) std::array<float, kSpreadRows * kSpreadLanes> flow{};    // m3/h, before the search
  alignas(32) std::array<float, kSpreadRows * kSpreadLanes> length{};  // m, a whole number
  alignas(32) std::array<float, kSpreadRows * kSpreadLanes> sign{};    // +1, -1, or 0
  alignas(32) std::array<float, kSpreadLanes> t{};                     // the lane's correction
  alignas(32) std::array<float, kSpreadLanes> bound{};  // signBound(entries), 0 for no chain
};

// Signs of spreadSum, lane by lane, as two masks (bit l for lane l): +1 where `positive`
// has the bit, -1 where `negative` has it, 0 (or not known) where neither has.
struct SpreadSigns {
  int positive = 0;
  int negative = 0;

  void set(int lane, int sign) {
    const int bit = 1 << lane;
    positive = sign > 0 ? positive | bit : positive & ~bit;
    negative = sign < 0 ? negative | bit : negative & ~bit;
  }
  int of(int lane) const { return ((positive >> lane) & 1) - ((negative >> lane) & 1); }
};

// The factor of the error bound of a chain of n entries (see spread_lanes.cc).
float signBound(int n);

// Only the lanes in the mask `lanes` (bit l for lane l) are answered; the answers of the
// others mean nothing.
//
// For every lane asked: +1 or -1 where the sign of spreadSum(chain, t) is certainly that (the
// sum is then also not 0 and finite), 0 where it is not certain.
// REQUIRES: rows <= kSpreadRows, every lane's chain within the first `rows` rows.
void laneSigns(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs);

// For the lanes lanes[0 .. count - 1] (1 <= count <= kSpreadLanes, each lane once):
// sums[k] = spreadSum(chain of lanes[k], t) where bit k of the result is set; where it is
// clear the sum could not be certified and sums[k] means nothing. sums has room for
// kSpreadSumRoom values (the forms write whole groups).
constexpr int kSpreadSumRoom = kSpreadLanes + 8;
int laneSums(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums);

// spreadSum for one long chain laid out entry by entry (flow, length and sign columns of
// count values), as laneSums forms it: true, with the sum, where it is certified.
bool sumAlong(const float* flow, const float* length, const float* sign, int count, float t,
              float& sum);

// The sign of spreadSum for one long chain laid out entry by entry (flow, length and sign
// columns of count values and kAlongSlack more of padding), as laneSigns gives it.
int signAlong(const float* flow, const float* length, const float* sign, int count, float t,
              float bound);

// The searches of the lanes, side by side: each lane's t and step D, how many times it has
// stepped, and the last kSpreadRemembered points it has passed (t, and the sign of
// spreadSum there as +1, -1 or 0; NaN where there is none yet), newest first.
constexpr int kSpreadRemembered = 3;
struct SpreadSearches {
  alignas(32) std::array<float, kSpreadLanes> t{};
  alignas(32) std::array<float, kSpreadLanes> d{};
  alignas(32) std::array<int32_t, kSpreadLanes> step{};
  alignas(32) std::array<std::array<float, kSpreadLanes>, kSpreadRemembered> seenAt{};
  alignas(32) std::array<std::array<float, kSpreadLanes>, kSpreadRemembered> seenSign{};
};

// Starts lane l's search at t = 0 with the step d and nothing passed yet.
inline void startSearch(SpreadSearches& searches, int lane, float d) {
  searches.t[lane] = 0.0f;
  searches.d[lane] = d;
  searches.step[lane] = 0;
  for (int k = 0; k < kSpreadRemembered; ++k) {
    searches.seenAt[k][lane] = std::numeric_limits<float>::quiet_NaN();
    searches.seenSign[k][lane] = 0.0f;
  }
}

// Lane l's search after its first point: at t = 0 spreadSum had the sign firstSign, the
// search has stepped once, to t with the step d. (Called for every chain that enters a
// lane, so it stands here to be inlined.)
inline void resumeSearch(SpreadSearches& searches, int lane, float t, float d, float firstSign) {
  searches.t[lane] = t;
  searches.d[lane] = d;
  searches.step[lane] = 1;
  searches.seenAt[0][lane] = 0.0f;
  searches.seenSign[0][lane] = firstSign;
  for (int k = 1; k < kSpreadRemembered; ++k) {
    searches.seenAt[k][lane] = std::numeric_limits<float>::quiet_NaN();
    searches.seenSign[k][lane] = 0.0f;
  }
}

// Steps on every search of the lanes in the mask `lanes` (bit l for lane l) from its t,
// where spreadSum has the sign signs[l]: D x S < 0 turns and halves D (D = -0.5 D), then
// t = t - D; a search whose |D| was at most loadScale ends there. A search that comes to a
// t it has passed before takes the sign it found there and steps on at once. Returns the
// mask of the lanes whose search ended; the others need the sign at their new t. Sets
// `stuck` when a step no longer moves t or a search reaches stepLimit steps (the caller
// ends the run); the lanes are then left in no useful state.
int stepSearches(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
                 int32_t stepLimit, bool& stuck);

// One point of the searches of the lanes in the mask `lanes`: the sign of spreadSum of each
// lane's chain at its searches.t, certain as laneSigns makes it (block.t is not read), then,
// for the lanes whose sign is certain, the step of stepSearches. The vector forms also find
// the signs at the two points a search may go to next and steps on through the one it
// reaches where that sign is certain, so that a lane may take more than one step; the
// search stays the very sequence of points and steps the written signs give. The lanes
// whose sign is not certain are left as they were and set in `uncertain`: the caller finds
// their signs otherwise and steps them with stepSearches. Returns the mask of the lanes
// whose search ended; `stuck` as for stepSearches.
int laneRound(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
              float loadScale, int32_t stepLimit, int& uncertain, bool& stuck);

// The forms behind them, for the tests that hold each to the written arithmetic and to one
// another: the plain ones everywhere, the AVX2 ones null where this build or processor
// lacks them.
namespace spread_lanes {
using SignForm = void (*)(const SpreadLaneBlock&, int, int, SpreadSigns&);
using SumForm = int (*)(const SpreadLaneBlock&, int, const int*, int, float*);
using AlongForm = int (*)(const float*, const float*, const float*, int, float, float);
void signsPlain(const SpreadLaneBlock& block, int rows, int lanes, SpreadSigns& signs);
int sumsPlain(const SpreadLaneBlock& block, int rows, const int* lanes, int count, float* sums);
bool sumAlongPlain(const float* flow, const float* length, const float* sign, int count, float t,
                   float& sum);
int signAlongPlain(const float* flow, const float* length, const float* sign, int count, float t,
                   float bound);
SignForm signsAvx2();
SignForm signsEstimatedAvx2();  // the signs from estimated roots that the AVX2 rounds try first
SumForm sumsAvx2();
AlongForm signAlongAvx2();
using StepForm = int (*)(SpreadSearches&, const SpreadSigns&, int, float, int32_t, bool&);
int stepPlain(SpreadSearches& searches, const SpreadSigns& signs, int lanes, float loadScale,
              int32_t stepLimit, bool& stuck);
StepForm stepAvx2();
using RoundForm = int (*)(const SpreadLaneBlock&, SpreadSearches&, int, int, float, int32_t, int&,
                          bool&);
int roundPlain(const SpreadLaneBlock& block, SpreadSearches& searches, int rows, int lanes,
               float loadScale, int32_t stepLimit, int& uncertain, bool& stuck);
RoundForm roundAvx2();
RoundForm roundAvx512();  // the round on all sixteen lanes at once, where AVX-512 is at hand
SumForm sumsAvx512();     // the first sums, eight lanes to a pass, where AVX-512 is at hand
}  // namespace spread_lanes

}  // namespace netcalc

#endif  // CALC_ANALYSIS_SPREAD_LANES_H_
