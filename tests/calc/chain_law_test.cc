#include "calc/solve/chain_law.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "calc/solve/loss_law.h"
#include "tests/calc/solve_networks.h"

namespace netcalc {
namespace {

// The same float, or NaN for NaN (which payload a NaN carries is of no account: it ends the
// balancing).
void expectSameFloat(float actual, float expected, const char* what, int k) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " " << k;
  } else {
    EXPECT_EQ(std::bit_cast<uint32_t>(actual), std::bit_cast<uint32_t>(expected))
        << what << " " << k << ": " << actual << " against " << expected;
  }
}

// Random chain entries over sections 2..151 of an assortment, each section with one law,
// at random flows: zeros of both signs, subnormal, tiny, huge and negative ones, and a NaN
// or an infinity now and then.
struct RandomChains {
  static constexpr int kEntries = 200;
  SectionLaws laws{};
  SectionReals flow{};
  ChainEntries entries;
  std::vector<int16_t> sections;

  explicit RandomChains(unsigned seed) {
    NetworkModel model;
    testing::setWorkedExampleGas(model);
    const float inner[] = {5.1f, 7.0f, 8.3f, 10.0f, 12.5f, 15.0f, 20.7f, 0.6f};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(0, static_cast<int>(std::size(inner)) - 1);
    std::uniform_int_distribution<int> length(1, 32767);
    std::uniform_real_distribution<float> magnitude(-9.0f, 4.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int s = 2; s < 152; ++s) {
      laws[s] = {pipeLaw(model, inner[size(random)]), static_cast<double>(length(random))};
      const float q = std::pow(10.0f, magnitude(random)) * (kind(random) < 5 ? 1.0f : -1.0f);
      switch (kind(random)) {
        case 0:
          flow[s] = 0.0f;
          break;
        case 1:
          flow[s] = -0.0f;
          break;
        case 2:
          flow[s] = std::numeric_limits<float>::denorm_min();
          break;
        case 3:
          flow[s] = kind(random) < 5 ? std::numeric_limits<float>::quiet_NaN()
                                     : -std::numeric_limits<float>::infinity();
          break;
        default:
          flow[s] = q;
      }
    }
    std::uniform_int_distribution<int> section(2, 151);
    for (int k = 0; k < kEntries; ++k) {
      const int16_t s = static_cast<int16_t>(section(random));  // sections repeat, as in chains
      sections.push_back(s);
      entries.append(s, laws[s].pipe, laws[s].length);
    }
    entries.finish();
  }

  // Holds loss[k], slope[k] of entries first..first + count - 1 to lossAndSlope.
  void expectLossLaw(int first, int count, const std::vector<float>& loss,
                     const std::vector<float>& slope) const {
    for (int k = 0; k < count; ++k) {
      const int16_t s = sections[first + k];
      const LossAndSlope expected = lossAndSlope(laws[s].pipe, laws[s].length, flow[s]);
      expectSameFloat(loss[k], expected.loss, "loss", first + k);
      expectSameFloat(slope[k], expected.slope, "slope", first + k);
    }
  }
};

// The tests below hold each form this build offers; a form that went missing from a build
// that should have it would leave them holding the plain form alone, and pass. On x86-64
// (unless NETCALC_PLAIN_LANES asks for the plain forms) the two-lane form is always built and
// the four-lane forms are offered exactly where the processor has AVX.
TEST(ChainLawTest, TheVectorFormsAreOfferedWhereTheBuildHasThem) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(NETCALC_PLAIN_LANES)
  const bool avx = __builtin_cpu_supports("avx") != 0;
  EXPECT_NE(chain_law::twoLanes(), nullptr);
  EXPECT_EQ(chain_law::fourLanes() != nullptr, avx);
  EXPECT_EQ(chain_law::sectionsFourLanes() != nullptr, avx);
#else
  EXPECT_EQ(chain_law::twoLanes(), nullptr);
  EXPECT_EQ(chain_law::fourLanes(), nullptr);
  EXPECT_EQ(chain_law::sectionsFourLanes(), nullptr);
#endif
}

// Every start and count that the lanes split differently.
const int kFirsts[] = {0, 1, 2, 3, 5};
const int kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 100};

TEST(ChainLawTest, EveryEntryFormGivesTheBitsOfTheLossLaw) {
  const RandomChains chains(77);
  std::vector<std::pair<const char*, chain_law::Form>> forms = {
      {"plain", chain_law::evaluatePlain}};
  if (chain_law::twoLanes() != nullptr) forms.emplace_back("two lanes", chain_law::twoLanes());
  if (chain_law::fourLanes() != nullptr) forms.emplace_back("four lanes", chain_law::fourLanes());
  for (const auto& [name, form] : forms) {
    SCOPED_TRACE(name);
    for (int first : kFirsts) {
      for (int count : kCounts) {
        std::vector<float> loss(count + kChainSlack, -1.0f);
        std::vector<float> slope(count + kChainSlack, -1.0f);
        form(chains.entries, first, count, chains.flow, loss.data(), slope.data());
        chains.expectLossLaw(first, count, loss, slope);
      }
    }
  }
}

TEST(ChainLawTest, EverySectionFormGivesTheBitsOfTheLossLaw) {
  const RandomChains chains(78);
  std::vector<std::pair<const char*, chain_law::SectionForm>> forms = {
      {"plain", chain_law::evaluateSectionsPlain}};
  if (chain_law::sectionsFourLanes() != nullptr) {
    forms.emplace_back("four lanes", chain_law::sectionsFourLanes());
  }
  for (const auto& [name, form] : forms) {
    SCOPED_TRACE(name);
    for (int first : kFirsts) {
      for (int count : kCounts) {
        std::vector<float> loss(count + kChainSlack, -1.0f);
        std::vector<float> slope(count + kChainSlack, -1.0f);
        form(chains.laws, chains.sections.data() + first, count, chains.flow, loss.data(),
             slope.data());
        chains.expectLossLaw(first, count, loss, slope);
      }
    }
  }
}

}  // namespace
}  // namespace netcalc
