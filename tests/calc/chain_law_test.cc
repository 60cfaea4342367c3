#include "calc/solve/chain_law.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "calc/solve/loss_law.h"
#include "tests/calc/solve_networks.h"

namespace netcalc {
namespace {

// Every form the build and the processor have.
std::vector<std::pair<const char*, chain_law::Form>> forms() {
  std::vector<std::pair<const char*, chain_law::Form>> all = {{"plain", chain_law::evaluatePlain}};
  if (chain_law::twoLanes() != nullptr) all.emplace_back("two lanes", chain_law::twoLanes());
  if (chain_law::fourLanes() != nullptr) all.emplace_back("four lanes", chain_law::fourLanes());
  return all;
}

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

// Random sections of an assortment at random flows (zeros of both signs, tiny, huge and
// negative ones among them, and a NaN or an infinity now and then), evaluated from every start and
// count that the lanes split differently: each value must be the very float lossAndSlope gives.
TEST(ChainLawTest, EveryFormGivesTheBitsOfTheLossLaw) {
  NetworkModel model;
  testing::setWorkedExampleGas(model);
  const float inner[] = {5.1f, 7.0f, 8.3f, 10.0f, 12.5f, 15.0f, 20.7f, 0.6f};
  std::mt19937 random(77);
  std::uniform_int_distribution<int> size(0, static_cast<int>(std::size(inner)) - 1);
  std::uniform_int_distribution<int> length(1, 32767);
  std::uniform_real_distribution<float> magnitude(-9.0f, 4.0f);
  std::uniform_int_distribution<int> kind(0, 9);

  constexpr int kEntries = 200;
  SectionReals flow{};
  ChainEntries entries;
  std::vector<PipeLaw> pipes;
  std::vector<double> lengths;
  for (int k = 0; k < kEntries; ++k) {
    const int16_t s = static_cast<int16_t>(2 + k % 150);  // sections repeat, as in chains
    const PipeLaw pipe = pipeLaw(model, inner[size(random)]);
    const double sectionLength = length(random);
    entries.append(s, pipe, sectionLength);
    pipes.push_back(pipe);
    lengths.push_back(sectionLength);
  }
  entries.finish();
  for (int s = 2; s < 152; ++s) {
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

  for (const auto& [name, form] : forms()) {
    SCOPED_TRACE(name);
    for (int first : {0, 1, 2, 3, 5}) {
      for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 13, kEntries - first}) {
        std::vector<float> loss(count + kChainSlack, -1.0f);
        std::vector<float> slope(count + kChainSlack, -1.0f);
        form(entries, first, count, flow, loss.data(), slope.data());
        for (int k = 0; k < count; ++k) {
          const int entry = first + k;
          const LossAndSlope expected =
              lossAndSlope(pipes[entry], lengths[entry], flow[entries.sections()[entry]]);
          expectSameFloat(loss[k], expected.loss, "loss", entry);
          expectSameFloat(slope[k], expected.slope, "slope", entry);
        }
      }
    }
  }
}

}  // namespace
}  // namespace netcalc
