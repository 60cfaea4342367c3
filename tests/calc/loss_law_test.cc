#include "calc/solve/loss_law.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/calc/solve_networks.h"

namespace netcalc {
namespace {

// The worked example: gas 0.73 kg/m3, k 1.1, nu 14.3e-6 m2/s; a 57 x 3 mm pipe, 100 m.
class LossLawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::setWorkedExampleGas(model_);
    outer_[1] = 57.0f;
    wall_[1] = 3.0f;
    computeInnerDiameters(outer_, wall_, 1, inner_);
  }
  NetworkModel model_;
  PipeReals outer_{};
  PipeReals wall_{};
  PipeReals inner_{};
};

TEST_F(LossLawTest, WorkedExample) {
  EXPECT_NEAR(model_.roughnessFactor, 9.983, 0.0005);
  EXPECT_NEAR(model_.viscosityFactor, 27.44, 0.005);
  EXPECT_NEAR(inner_[1], 5.1, 1e-6);

  // By hand: V = 27.44 x 5.1 / 10 = 13.99, X = 9.983 / 5.1 + 13.99 = 15.95,
  // X^(1/4) = 1.9985, D^5 = 3450.25; F = 100 x 10 x 10 x 1.9985 / 3450.25 = 5.79,
  // F' = (F / 10) x (2 - 13.99 / (4 x 15.95)) = 1.031.
  const LossAndSlope forward = sectionLossAndSlope(model_, inner_[1], 100, 10.0f);
  EXPECT_NEAR(forward.loss, 5.79, 0.005);
  EXPECT_NEAR(forward.slope, 1.031, 0.0005);
  // To the bit, from tests/tools/solve_reference.py (the same widths and order in Python).
  EXPECT_EQ(forward.loss, 5.792191505432129f);
  EXPECT_EQ(forward.slope, 1.031403660774231f);

  const LossAndSlope backward = sectionLossAndSlope(model_, inner_[1], 100, -10.0f);
  EXPECT_EQ(backward.loss, -forward.loss);
  EXPECT_EQ(backward.slope, forward.slope);
}

TEST_F(LossLawTest, SingleFormsAgreeWithTheCombinedOne) {
  // 250 m of the same pipe over eleven decades of flow. Expected bits from
  // tests/tools/solve_reference.py (its "250 m" lines).
  struct Case {
    float q, loss, slope;
  };
  const Case cases[] = {
      {1e-18f, 7.880752900202626e-33f, 1.3791316755328107e-14f},
      {-3.5e-6f, -7.058083284494643e-11f, 3.529041350702755e-05f},
      {0.25f, 0.022046605125069618f, 0.15440306067466736f},
      {-7.0f, -7.684787273406982f, 1.9456745386123657f},
      {10.0f, 14.480478286743164f, 2.5785090923309326f},
      {1234.5f, 132466.0f, 213.1383056640625f},
      {-98765.0f, -836170688.0f, 16931.0f},
  };
  for (const Case& c : cases) {
    const LossAndSlope both = sectionLossAndSlope(model_, inner_[1], 250, c.q);
    EXPECT_EQ(both.loss, c.loss) << c.q;
    EXPECT_EQ(both.slope, c.slope) << c.q;
    EXPECT_EQ(sectionLoss(model_, inner_[1], 250, c.q), c.loss) << c.q;
    EXPECT_EQ(lossSlope(model_, inner_[1], 250, c.q), c.slope) << c.q;
    EXPECT_GT(both.slope, 0.0f) << c.q;
    EXPECT_EQ(std::signbit(both.loss), std::signbit(c.q)) << c.q;
  }
}

TEST_F(LossLawTest, ZeroFlowGivesTheLimitsOfTheLaw) {
  // F and F' both tend to 0 as Q -> 0 (F' like |Q|^(3/4)); at exactly 0 the law gives
  // those limits instead of dividing by zero.
  const LossAndSlope zero = sectionLossAndSlope(model_, inner_[1], 100, 0.0f);
  EXPECT_EQ(zero.loss, 0.0f);
  EXPECT_EQ(zero.slope, 0.0f);
  EXPECT_EQ(sectionLoss(model_, inner_[1], 100, -0.0f), 0.0f);
  const LossAndSlope tiny = sectionLossAndSlope(model_, inner_[1], 100, 1e-30f);
  EXPECT_TRUE(std::isfinite(tiny.slope));
  EXPECT_LT(tiny.slope, 1e-18f);
  EXPECT_LT(tiny.loss, 1e-38f);
}

}  // namespace
}  // namespace netcalc
