#include "calc/model/first_position.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace netcalc {
namespace {

// Held to the search it stands in for, "the first j with key[j] = x", over full tables of
// keys drawn from few values (many repeats) and from many (long probe runs).
TEST(FirstPositionsTest, FindsTheFirstPositionOfEveryKeyAsASearchDoes) {
  std::mt19937 random(5);
  for (uint32_t spread : {7u, 1000u, 4000000000u}) {
    std::uniform_int_distribution<uint32_t> draw(0, spread);
    std::vector<uint32_t> keys(kSectionCapacity);
    FirstPositions index;
    for (int j = 1; j < kSectionCapacity; ++j) {
      keys[j] = draw(random);
      index.add(keys[j], static_cast<int16_t>(j));
    }
    auto search = [&](uint32_t x) {
      for (int j = 1; j < kSectionCapacity; ++j) {
        if (keys[j] == x) return j;
      }
      return 0;
    };
    for (int j = 1; j < kSectionCapacity; ++j) ASSERT_EQ(index.find(keys[j]), search(keys[j]));
    for (int k = 0; k < 2000; ++k) {
      const uint32_t x = draw(random);
      ASSERT_EQ(index.find(x), search(x)) << x;
    }
  }
}

TEST(FirstPositionsTest, PairKeysAreTheSameEitherWayRoundAndDifferOtherwise) {
  const int16_t ends[] = {-32768, -1, 0, 1, 2, 255, 256, 32767};
  std::set<uint32_t> seen;
  for (int16_t a : ends) {
    for (int16_t b : ends) {
      EXPECT_EQ(pairKey(a, b), pairKey(b, a));
      if (a <= b) {
        EXPECT_TRUE(seen.insert(pairKey(a, b)).second) << a << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace netcalc
