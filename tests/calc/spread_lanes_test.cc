#include "calc/analysis/spread_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "calc/analysis/initial_flows.h"

namespace netcalc {
namespace {

// Chains of every awkward kind, each with the t at which it is evaluated: entries with
// lengths up to 32767, flows of both signs from 1e-40 (subnormal) through 1e-18 (a chord's
// start) to 1e6, exact zeros; chains whose sum cancels to almost nothing (a last entry
// that nearly balances the rest, and mirrored pairs whose sum is just the rounding of the
// first term, so that it lies close to float rounding midpoints and to 0); now and then a
// flow that is not finite.
struct Chain {
  std::vector<float> flow, length, sign;
  float t = 0.0f;
  bool cancels = false;  // made so that its sum nearly vanishes

  SpreadChain written() const {
    SpreadChain chain;
    chain.count = static_cast<int>(flow.size());
    for (int k = 0; k < chain.count; ++k) {
      chain.length[k] = static_cast<int16_t>(length[k]);
      chain.sign[k] = static_cast<int8_t>(sign[k]);
      chain.flow[k] = flow[k];
    }
    return chain;
  }
  float sum() const { return spreadSum(written(), t); }
  int count() const { return static_cast<int>(flow.size()); }
};

class Chains {
 public:
  explicit Chains(unsigned seed) : random_(seed) {}

  Chain next(int count) {
    Chain chain;
    const int kind = pick(0, 5);
    for (int k = 0; k < count; ++k) {
      chain.length.push_back(static_cast<float>(pick(0, 3) == 0 ? 32767 : pick(1, 32767)));
      chain.sign.push_back(k % 2 == 0 || kind == 4 ? 1.0f : -1.0f);
      chain.flow.push_back(flow());
    }
    chain.t = pick(0, 3) == 0 ? 0.0f : flow();
    chain.cancels = (kind == 1 || kind == 2) && count >= 2;
    if (kind == 1 && count >= 2) balanceLast(chain);
    if (kind == 2 && count >= 2) {
      // Mirrored pairs: the same flow and length passed both ways.
      for (int k = 1; k < count; k += 2) {
        chain.flow[k] = -chain.flow[k - 1];
        chain.length[k] = chain.length[k - 1];
        chain.sign[k] = -chain.sign[k - 1];
      }
      chain.t = 0.0f;
    }
    if (kind == 3 && pick(0, 20) == 0) {
      chain.flow[pick(0, count - 1)] =
          pick(0, 1) == 0 ? std::numeric_limits<float>::infinity() : std::nanf("");
    }
    return chain;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  float flow() {
    switch (pick(0, 7)) {
      case 0:
        return 0.0f;
      case 1:
        return 1e-18f;
      case 2:
        return pick(0, 1) == 0 ? 1e-40f : -1e-40f;
      default: {
        const float size = std::pow(10.0f, std::uniform_real_distribution<float>(-6, 6)(random_));
        return pick(0, 1) == 0 ? size : -size;
      }
    }
  }

  // The last entry's flow chosen so that its term nearly cancels the sum of the others.
  void balanceLast(Chain& chain) {
    Chain rest = chain;
    rest.flow.pop_back();
    rest.length.pop_back();
    rest.sign.pop_back();
    const double partial = rest.sum();
    const int last = chain.count() - 1;
    const double root = std::fabs(partial) / chain.length[last];
    const float q = static_cast<float>(std::pow(root, 8.0));
    // sign x sign(q + sign t) x L x root must be -partial.
    const float signed_ = (partial > 0) == (chain.sign[last] > 0) ? -q : q;
    chain.flow[last] = static_cast<float>(static_cast<double>(signed_) -
                                          chain.sign[last] * static_cast<double>(chain.t));
  }

  std::mt19937 random_;
};

// Up to kSpreadLanes chains into lanes, the rest of the block padding.
SpreadLaneBlock laneBlock(const std::vector<Chain>& chains, int& rows) {
  SpreadLaneBlock block;
  rows = 0;
  for (int lane = 0; lane < static_cast<int>(chains.size()); ++lane) {
    const Chain& chain = chains[lane];
    for (int k = 0; k < chain.count(); ++k) {
      block.flow[k * kSpreadLanes + lane] = chain.flow[k];
      block.length[k * kSpreadLanes + lane] = chain.length[k];
      block.sign[k * kSpreadLanes + lane] = chain.sign[k];
    }
    block.t[lane] = chain.t;
    block.bound[lane] = signBound(chain.count());
    rows = std::max(rows, chain.count());
  }
  return block;
}

int signOf(float s) { return s > 0 ? 1 : (s < 0 ? -1 : 0); }

// Certain and uncertain answers, for ordinary chains and for those that nearly cancel.
struct Tally {
  int certain[2] = {0, 0};
  int uncertain[2] = {0, 0};
};

// Every certified sum has the bits of the written arithmetic and every certified sign its
// sign; the plain and the AVX2 forms give the same answers, certainty included. The signs
// from estimated roots, which have a certificate of their own, are tallied in `estimated`.
void checkLanes(const std::vector<Chain>& chains, Tally& sums, Tally& signs, Tally& estimated) {
  int rows;
  const SpreadLaneBlock block = laneBlock(chains, rows);
  const int count = static_cast<int>(chains.size());
  const int used = (1 << count) - 1;
  // The lanes asked for their sums in an order of their own: the last first.
  std::array<int, kSpreadLanes> order;
  for (int k = 0; k < count; ++k) order[k] = count - 1 - k;
  std::array<float, kSpreadSumRoom> asked;
  const int plainAsked = spread_lanes::sumsPlain(block, rows, order.data(), count, asked.data());
  std::array<float, kSpreadLanes> plainSums;
  std::array<uint8_t, kSpreadLanes> plainCertain;
  for (int k = 0; k < count; ++k) {
    plainSums[order[k]] = asked[k];
    plainCertain[order[k]] = static_cast<uint8_t>((plainAsked >> k) & 1);
  }
  SpreadSigns plainSigns;
  spread_lanes::signsPlain(block, rows, used, plainSigns);
  for (int lane = 0; lane < static_cast<int>(chains.size()); ++lane) {
    const float written = chains[lane].sum();
    const int kind = chains[lane].cancels ? 1 : 0;
    if (plainCertain[lane] != 0) {
      ++sums.certain[kind];
      EXPECT_EQ(std::bit_cast<uint32_t>(plainSums[lane]), std::bit_cast<uint32_t>(written))
          << "lane " << lane << ": " << plainSums[lane] << " against " << written;
    } else {
      ++sums.uncertain[kind];
    }
    if (plainSigns.of(lane) != 0) {
      ++signs.certain[kind];
      EXPECT_EQ(plainSigns.of(lane), signOf(written)) << "lane " << lane << ": sum " << written;
    } else {
      ++signs.uncertain[kind];
    }
  }
  for (spread_lanes::SumForm form : {spread_lanes::sumsAvx2(), spread_lanes::sumsAvx512()}) {
    if (form == nullptr) continue;
    std::array<float, kSpreadSumRoom> vectorSums;
    const int vectorCertain = form(block, rows, order.data(), count, vectorSums.data());
    EXPECT_EQ(vectorCertain, plainAsked);
    for (int k = 0; k < count; ++k) {
      if (((plainAsked >> k) & 1) != 0) {
        EXPECT_EQ(std::bit_cast<uint32_t>(vectorSums[k]), std::bit_cast<uint32_t>(asked[k]))
            << "lane " << order[k];
      }
    }
  }
  if (spread_lanes::SignForm form = spread_lanes::signsAvx2()) {
    SpreadSigns vectorSigns;
    form(block, rows, used, vectorSigns);
    for (int lane = 0; lane < static_cast<int>(chains.size()); ++lane) {
      EXPECT_EQ(vectorSigns.of(lane), plainSigns.of(lane)) << "lane " << lane;
    }
  }
  if (spread_lanes::SignForm form = spread_lanes::signsEstimatedAvx2()) {
    SpreadSigns estimatedSigns;
    form(block, rows, used, estimatedSigns);
    for (int lane = 0; lane < static_cast<int>(chains.size()); ++lane) {
      // Chains with a trial flow below 2^-120 in size (but not 0) are left to the float
      // roots; they are tallied with those that nearly cancel.
      bool small = false;
      for (int k = 0; k < chains[lane].count(); ++k) {
        const float y = chains[lane].flow[k] + chains[lane].sign[k] * chains[lane].t;
        small = small || (y != 0.0f && std::fabs(y) < 0x1p-120f && chains[lane].length[k] > 0);
      }
      const int kind = chains[lane].cancels || small ? 1 : 0;
      if (estimatedSigns.of(lane) != 0) {
        ++estimated.certain[kind];
        EXPECT_EQ(estimatedSigns.of(lane), signOf(chains[lane].sum()))
            << "lane " << lane << ": sum " << chains[lane].sum();
      } else {
        ++estimated.uncertain[kind];
      }
    }
  }
}

// On x86-64 (unless NETCALC_PLAIN_LANES asks for the plain forms) the AVX2 forms are
// offered exactly where the processor has AVX2, so that the tests below hold them.
TEST(SpreadLanesTest, TheVectorFormsAreOfferedWhereTheBuildHasThem) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(NETCALC_PLAIN_LANES)
  const bool avx2 = __builtin_cpu_supports("avx2") != 0;
#else
  const bool avx2 = false;
#endif
  EXPECT_EQ(spread_lanes::sumsAvx2() != nullptr, avx2);
  EXPECT_EQ(spread_lanes::signsAvx2() != nullptr, avx2);
  EXPECT_EQ(spread_lanes::signAlongAvx2() != nullptr, avx2);
  EXPECT_EQ(spread_lanes::stepAvx2() != nullptr, avx2);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(NETCALC_PLAIN_LANES)
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") != 0;
#else
  const bool avx512 = false;
#endif
  EXPECT_EQ(spread_lanes::roundAvx512() != nullptr, avx512);
  EXPECT_EQ(spread_lanes::sumsAvx512() != nullptr, avx512);
  // The tests below then hold the plain forms alone; say so rather than pass in silence.
  if (!avx2) GTEST_SKIP() << "no AVX2 form here: the vector forms are not compared";
}

TEST(SpreadLanesTest, CertifiedSumsAndSignsAreThoseOfTheWrittenArithmetic) {
  Chains random(15);
  Tally sums;
  Tally signs;
  Tally estimated;
  for (int round = 0; round < 4000; ++round) {
    std::vector<Chain> chains;
    const int lanes = 1 + round % kSpreadLanes;  // every number of lanes, a group short
    for (int lane = 0; lane < lanes; ++lane) chains.push_back(random.next(1 + (round + lane) % 16));
    checkLanes(chains, sums, signs, estimated);
  }
  if (spread_lanes::signsEstimatedAvx2() != nullptr) {
    // The estimates leave more open (their bound is wider, and trial flows below 2^-120
    // are left to the float roots), but they must still settle almost every ordinary
    // chain, and meet the chains that nearly cancel both ways.
    EXPECT_GT(estimated.certain[0], 20 * estimated.uncertain[0]);
    EXPECT_GT(estimated.uncertain[1], 1000);
    EXPECT_GT(estimated.certain[1], 100);
  }
  // On ordinary chains the shortcuts must be taken almost always (a sign is uncertain only
  // where the chain happens to lie near its zero, a sum where a flow is not finite); the
  // chains that nearly cancel must reach the written arithmetic often enough to show that
  // its cases are met.
  EXPECT_GT(sums.certain[0], 50 * sums.uncertain[0]);
  EXPECT_GT(signs.certain[0], 20 * signs.uncertain[0]);
  EXPECT_GT(sums.uncertain[1], 1000);
  EXPECT_GT(signs.uncertain[1], 1000);
  EXPECT_GT(sums.certain[1], 100);
}

// The first sums at the ends of the float range, where the cheap roots are scaled first:
// subnormal flows, the smallest normal one, flows of 2^125 and more up to the largest float,
// each alone and after an ordinary entry, with the shortest and the longest length. Each
// is certified (the scaling keeps the error bound) and has the bits of the written sum.
TEST(SpreadLanesTest, FirstSumsAtTheEndsOfTheFloatRange) {
  std::vector<float> extremes = {
      1e-40f, std::nextafter(0x1p-126f, 0.0f), 0x1p-126f, 1e-18f,
      3e37f,  std::nextafter(0x1p125f, 0.0f),  0x1p125f,  std::numeric_limits<float>::max()};
  // Subnormals spread over their range (bit patterns 1 to 2^23 - 1), and flows above 2^125.
  for (uint32_t bits = 1; bits < (1u << 23); bits += 349525) {
    extremes.push_back(std::bit_cast<float>(bits));
    extremes.push_back(std::bit_cast<float>(bits | 0x7e000000u));
  }
  std::vector<Chain> chains;
  for (float flow : extremes) {
    for (float length : {1.0f, 32767.0f}) {
      for (int entries : {1, 2}) {
        Chain chain;
        if (entries == 2) {
          chain.flow.push_back(-7.5f);
          chain.length.push_back(120.0f);
          chain.sign.push_back(1.0f);
        }
        chain.flow.push_back(flow);
        chain.length.push_back(length);
        chain.sign.push_back(-1.0f);
        chains.push_back(chain);
      }
    }
  }
  std::vector<spread_lanes::SumForm> forms = {spread_lanes::sumsPlain};
  if (spread_lanes::sumsAvx2() != nullptr) forms.push_back(spread_lanes::sumsAvx2());
  if (spread_lanes::sumsAvx512() != nullptr) forms.push_back(spread_lanes::sumsAvx512());
  for (std::size_t first = 0; first < chains.size(); first += kSpreadLanes) {
    const std::vector<Chain> group(chains.begin() + first,
                                   chains.begin() + std::min(chains.size(), first + kSpreadLanes));
    int rows;
    const SpreadLaneBlock block = laneBlock(group, rows);
    const int count = static_cast<int>(group.size());
    std::array<int, kSpreadLanes> lanes;
    for (int k = 0; k < count; ++k) lanes[k] = k;
    for (spread_lanes::SumForm form : forms) {
      std::array<float, kSpreadSumRoom> sums;
      const int certain = form(block, rows, lanes.data(), count, sums.data());
      for (int k = 0; k < count; ++k) {
        const float written = group[k].sum();
        EXPECT_TRUE(((certain >> k) & 1) != 0) << "flow " << group[k].flow.back();
        EXPECT_EQ(std::bit_cast<uint32_t>(sums[k]), std::bit_cast<uint32_t>(written))
            << "flow " << group[k].flow.back() << ": " << sums[k] << " against " << written;
      }
    }
  }
}

// A long chain laid out entry by entry, as a source path is: 259 entries (the chain
// buffer of the original layout) and a path the length of the largest network; its signs
// and its certified sums.
TEST(SpreadLanesTest, SignsAlongLongChainsAreThoseOfTheWrittenArithmetic) {
  Chains random(16);
  int certain = 0;
  int sums = 0;
  for (int count : {17, 259, 1798}) {
    for (int round = 0; round < 60; ++round) {
      const Chain chain = random.next(count);
      std::vector<float> flow = chain.flow, length = chain.length, sign = chain.sign;
      flow.resize(count + kAlongSlack, 0.0f);
      length.resize(count + kAlongSlack, 0.0f);
      sign.resize(count + kAlongSlack, 0.0f);
      const float bound = signBound(count);
      const int plain = spread_lanes::signAlongPlain(flow.data(), length.data(), sign.data(), count,
                                                     chain.t, bound);
      if (plain != 0) {
        ++certain;
        EXPECT_EQ(plain, signOf(chain.sum())) << count << " entries, round " << round;
      }
      float sum;
      if (spread_lanes::sumAlongPlain(flow.data(), length.data(), sign.data(), count, chain.t,
                                      sum)) {
        ++sums;
        EXPECT_EQ(std::bit_cast<uint32_t>(sum), std::bit_cast<uint32_t>(chain.sum()))
            << count << " entries, round " << round;
      }
      if (spread_lanes::AlongForm form = spread_lanes::signAlongAvx2()) {
        const int vector = form(flow.data(), length.data(), sign.data(), count, chain.t, bound);
        // Another order of the float sum may only move a sign between certain and
        // uncertain; a certain one is right.
        if (vector != 0) {
          EXPECT_EQ(vector, signOf(chain.sum()));
        }
      }
    }
  }
  EXPECT_GT(certain, 60);
  EXPECT_GT(sums, 20);
}

// The step of the searches: the AVX2 form leaves every lane exactly as the plain one does,
// over whole searches with turns, halvings, revisited points and searches that end.
TEST(SpreadLanesTest, VectorStepsAreThePlainSteps) {
  const spread_lanes::StepForm vector = spread_lanes::stepAvx2();
  if (vector == nullptr) GTEST_SKIP() << "no AVX2 form in this build or processor";
  std::mt19937 random(17);
  std::uniform_real_distribution<float> root(-50.0f, 50.0f);
  for (int round = 0; round < 300; ++round) {
    // Each lane searches the zero of S(t) = t - zero, whose sign is known exactly.
    std::array<float, kSpreadLanes> zero;
    SpreadSearches plain;
    for (int lane = 0; lane < kSpreadLanes; ++lane) {
      zero[lane] = root(random);
      startSearch(plain, lane, -zero[lane] / (1 + lane % 3));
    }
    SpreadSearches fast = plain;
    int lanes = (1 << kSpreadLanes) - 1;
    const float loadScale = 0.01f * static_cast<float>(1 + round % 7);
    for (int step = 0; lanes != 0 && step < 400; ++step) {
      SpreadSigns signs;
      for (int lane = 0; lane < kSpreadLanes; ++lane) {
        signs.set(lane, signOf(plain.t[lane] - zero[lane]));
      }
      bool plainStuck = false;
      bool fastStuck = false;
      const int plainEnded =
          spread_lanes::stepPlain(plain, signs, lanes, loadScale, 100000, plainStuck);
      const int fastEnded = vector(fast, signs, lanes, loadScale, 100000, fastStuck);
      ASSERT_EQ(fastEnded, plainEnded);
      ASSERT_FALSE(plainStuck);
      ASSERT_FALSE(fastStuck);
      for (int lane = 0; lane < kSpreadLanes; ++lane) {
        ASSERT_EQ(std::bit_cast<uint32_t>(fast.t[lane]), std::bit_cast<uint32_t>(plain.t[lane]));
        ASSERT_EQ(std::bit_cast<uint32_t>(fast.d[lane]), std::bit_cast<uint32_t>(plain.d[lane]));
        ASSERT_EQ(fast.step[lane], plain.step[lane]);
      }
      lanes &= ~plainEnded;
    }
    EXPECT_EQ(lanes, 0) << "round " << round;
  }
}

// Whole searches of awkward chains through the lanes' rounds, with the written sign
// supplied for each lane a round leaves uncertain, as the caller supplies it: the plain and
// the AVX2 rounds (which try estimated roots first and look a point ahead) end every
// search exactly where the search on written signs alone ends, with the same step and
// the same number of steps.
TEST(SpreadLanesTest, RoundsEndWhereTheWrittenSearchEnds) {
  std::vector<spread_lanes::RoundForm> forms = {spread_lanes::roundPlain};
  if (spread_lanes::roundAvx2() != nullptr) forms.push_back(spread_lanes::roundAvx2());
  if (spread_lanes::roundAvx512() != nullptr) forms.push_back(spread_lanes::roundAvx512());
  Chains random(18);
  int uncertainSeen = 0;
  int endedSeen = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<Chain> chains;
    for (int lane = 0; lane < kSpreadLanes; ++lane) {
      chains.push_back(random.next(1 + (round + 3 * lane) % 16));
    }
    int rows;
    const SpreadLaneBlock block = laneBlock(chains, rows);
    const int asked = (1 << (1 + round % kSpreadLanes)) - 1;  // every number of lanes
    SpreadSearches start;
    for (int lane = 0; lane < kSpreadLanes; ++lane) {
      startSearch(start, lane, 0.5f * (chains[lane].t + 1.0f));
      start.t[lane] = chains[lane].t;
    }
    auto writtenSigns = [&](const SpreadSearches& at) {
      SpreadSigns signs;
      for (int lane = 0; lane < kSpreadLanes; ++lane) {
        Chain chain = chains[lane];
        chain.t = at.t[lane];
        signs.set(lane, signOf(chain.sum()));
      }
      return signs;
    };
    // The search on written signs alone, a point at a time.
    SpreadSearches written = start;
    int open = asked;
    bool writtenStuck = false;
    for (int point = 0; open != 0 && point < 400 && !writtenStuck; ++point) {
      open &= ~spread_lanes::stepPlain(written, writtenSigns(written), open, 0.01f, 100000,
                                       writtenStuck);
    }
    if (open != 0) continue;  // a search that cannot settle is no reference
    for (spread_lanes::RoundForm form : forms) {
      SpreadSearches searches = start;
      int lanes = asked;
      for (int point = 0; lanes != 0 && point < 400; ++point) {
        bool stuck = false;
        int uncertain = 0;
        int ended = form(block, searches, rows, lanes, 0.01f, 100000, uncertain, stuck);
        ASSERT_FALSE(stuck);
        if (uncertain != 0) {
          ++uncertainSeen;
          ended |= spread_lanes::stepPlain(searches, writtenSigns(searches), uncertain, 0.01f,
                                           100000, stuck);
          ASSERT_FALSE(stuck);
        }
        endedSeen += std::popcount(static_cast<unsigned>(ended));
        lanes &= ~ended;
      }
      ASSERT_EQ(lanes, 0) << "round " << round;
      for (int lane = 0; lane < kSpreadLanes; ++lane) {
        if (((asked >> lane) & 1) == 0) continue;
        ASSERT_EQ(std::bit_cast<uint32_t>(searches.t[lane]),
                  std::bit_cast<uint32_t>(written.t[lane]))
            << "round " << round << ", lane " << lane;
        ASSERT_EQ(std::bit_cast<uint32_t>(searches.d[lane]),
                  std::bit_cast<uint32_t>(written.d[lane]));
        ASSERT_EQ(searches.step[lane], written.step[lane]);
      }
    }
  }
  // Both ways through a point are taken.
  EXPECT_GT(uncertainSeen, 20);
  EXPECT_GT(endedSeen, 1000);
}

}  // namespace
}  // namespace netcalc
