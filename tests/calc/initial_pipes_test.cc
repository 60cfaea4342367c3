#include "calc/solve/initial_pipes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calc/model/messages.h"
#include "fakes.h"

namespace netcalc {
namespace {

constexpr double kLowExponent = 4.0 / 19.0;

TEST(InitialPipesPowerTest, WorkedExample) {
  // L = 200 m, Q = 30 m3/h, low pressure: metalFactor = 200 x (2.32 x 30^1.75 x 200)^(4/19)
  // = 2550.4; over a potential difference of 20 the diameter is
  // (2.32 x 200 x 30^1.75 / 20)^(4/19) = 6.79 cm, nearer to 7.0 than to 5.1: size 2.
  PowerLaw law = powerLawFor(kPathLoads);
  float factor = metalFactor(law, 200, 30.0f);
  EXPECT_NEAR(factor, 2550.4, 0.05);
  float required = static_cast<float>(factor / 200.0 / std::pow(20.0, kLowExponent));
  EXPECT_NEAR(required, 6.79, 0.005);
  PipeReals inner{0.0f, 5.1f, 7.0f, 8.3f};
  EXPECT_EQ(nearestPipeSize(inner, 3, required), 2);
  // The same through the power routine: R x |d|^(-a) / L.
  EXPECT_NEAR(inversePower(law, factor, 20.0f) / 200.0f, required, 1e-5);
}

TEST(InitialPipesPowerTest, SizeChoice) {
  PipeReals inner{0.0f, 5.0f, 7.0f, 8.0f};
  struct Case {
    float required;
    int16_t size;
  };
  for (Case c : {Case{6.0f, 1},  // exactly halfway: the smaller size
                 Case{6.001f, 2}, Case{5.999f, 1}, Case{4.0f, 1},  // below the smallest
                 Case{5.0f, 1},                                    // at the smallest
                 Case{8.0f, 3},                                    // at the largest
                 Case{9.5f, 3}}) {                                 // above the largest: size P
    EXPECT_EQ(nearestPipeSize(inner, 3, c.required), c.size) << c.required;
  }
  // Inner diameters that do not ascend (thick walls) still give a size for any diameter.
  PipeReals uneven{0.0f, 5.1f, 8.3f, 7.0f, 7.5f};
  for (float required = 4.0f; required < 9.0f; required += 0.25f) {
    int16_t size = nearestPipeSize(uneven, 4, required);
    EXPECT_GE(size, 1);
    EXPECT_LE(size, 4);
  }
  EXPECT_EQ(nearestPipeSize(inner, 3, NAN), 3);
}

// The power routine against the general power function over twelve decades of d, both
// signs, both network kinds: within the seven digits its continued fraction gives
// (float rounding of the range reduction adds a little on the far decades).
TEST(InitialPipesPowerTest, InversePowerMatchesPow) {
  for (int16_t variant : {kPathLoads, kMediumHighPressure}) {
    PowerLaw law = powerLawFor(variant);
    double a = variant == kMediumHighPressure ? 4.0 / 21.0 : kLowExponent;
    for (double d = 1e-5; d < 1e7; d *= 1.37) {
      for (float signedD : {static_cast<float>(d), -static_cast<float>(d)}) {
        double expected = 1234.5 * std::pow(std::fabs(static_cast<double>(signedD)), -a);
        EXPECT_NEAR(inversePower(law, 1234.5f, signedD) / expected, 1.0, 2e-6) << signedD;
      }
    }
    EXPECT_NEAR(inversePower(law, 1.0f, 1.0f), 1.0, 1e-7);
    // The pole and the far end, which the range reduction could not reduce.
    EXPECT_EQ(inversePower(law, 5.0f, 0.0f), INFINITY);
    EXPECT_EQ(inversePower(law, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(inversePower(law, 5.0f, INFINITY), 0.0f);
  }
}

// Networks as the initial flow distribution leaves them, with the blocks this phase loads.
class InitialPipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.calcVariant = kPathLoads;
    model.minPressure = 200.0f;
    sourcePressure[1] = 300.0f;
    assortment({57, 76, 89, 108, 133, 159, 219}, 3.0f);
  }
  void assortment(std::vector<float> outer, float wall) {
    model.pipeSizeCount = static_cast<int16_t>(outer.size());
    for (std::size_t p = 0; p < outer.size(); ++p) {
      outerDiameter[p + 1] = outer[p];
      pipeWall[p + 1] = wall;
    }
  }
  void section(int16_t s, int16_t start, int16_t end, int16_t length, float flow,
               int16_t flag = kNewSection, int16_t given = 1) {
    model.sectionStart[s] = start;
    model.sectionEnd[s] = end;
    model.sectionLength[s] = length;
    model.sectionFlow[s] = flow;
    diameterFlag[s] = flag;
    givenPipe[s] = given;
    if (s > model.lastSection) model.lastSection = s;
    if (end > model.nodeCount) model.nodeCount = end;
  }
  void run() {
    store.save<kGivenPipeBlock>(givenPipe);
    store.save<kDiameterFlagBlock>(diameterFlag);
    store.save<kSourcePressureBlock>(sourcePressure);
    store.save<kPipeOuterDiameterBlock>(outerDiameter);
    store.save<kPipeWallBlock>(pipeWall);
    chooseInitialPipes(model, store);
    store.load<kChosenPipeBlock>(chosenPipe);
    store.load<kNodePressureBlock>(nodePressure);
    SectionInts given;
    store.load<kGivenPipeBlock>(given);
    EXPECT_EQ(given, givenPipe);
  }

  NetworkModel model;
  testing::MemorySwapHost host;
  SwapStore store{host};
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  SourceReals sourcePressure{};
  PipeReals outerDiameter{};
  PipeReals pipeWall{};
  SectionInts chosenPipe{};
  SectionReals nodePressure{};
};

// A chain 1 -> 2 -> 3 -> 4: the dead end gets 0.98 x Pmin = 196, and the sweeps share the
// drop of 104 so that the metal sum R_i d_i^(-a) is least. Lagrange gives the optimum
// independently: d_i = 104 x R_i^(1/(1+a)) / sum of R_j^(1/(1+a)).
TEST_F(InitialPipesTest, ChainSharesTheDropForLeastMetal) {
  const int16_t lengths[] = {100, 200, 150};
  const double flows[] = {60, 50, 30};
  for (int16_t i = 2; i <= 4; ++i) section(i, i - 1, i, lengths[i - 2], flows[i - 2]);
  run();
  EXPECT_EQ(nodePressure[1], 300.0f);
  EXPECT_EQ(nodePressure[4], static_cast<float>(0.98 * 200.0f));

  double weight[3];
  double total = 0;
  for (int i = 0; i < 3; ++i) {
    double r = lengths[i] * std::pow(2.32 * std::pow(flows[i], 1.75) * lengths[i], kLowExponent);
    weight[i] = std::pow(r, 1 / (1 + kLowExponent));
    total += weight[i];
  }
  double drop = 300.0 - static_cast<float>(0.98 * 200.0f);
  double expected2 = 300.0 - drop * weight[0] / total;
  double expected3 = expected2 - drop * weight[1] / total;
  // The sweeps stop once no node moves by more than sweepTolerance = 0.009 x 100 = 0.9;
  // Newton settles each node far closer, so a third of it is asked for here.
  EXPECT_NEAR(nodePressure[2], expected2, 0.3);
  EXPECT_NEAR(nodePressure[3], expected3, 0.3);
  for (int16_t s = 2; s <= 4; ++s) {
    EXPECT_GE(chosenPipe[s], 1);
    EXPECT_LE(chosenPipe[s], model.pipeSizeCount);
  }
}

// A star from node 1: every end is a dead end at 196, every section has a difference of
// 104 and needs about 5.3 cm (2.32 x 100 x 60^1.75 / 104)^(4/19). With an assortment of
// 1.0 to 1.2 cm the computed size is the largest, 3; with one of 10 to 12 cm it is 1.
// Then the flag decides: new takes the larger of the computed and the given size,
// unusable the computed one, fixed and existing keep the given size.
TEST_F(InitialPipesTest, FlagRulesOnTheComputedSize) {
  struct Case {
    int16_t flag, given, large, small;  // chosen size with the large / small computed size
  };
  const Case cases[] = {
      {kNewSection, 1, 3, 1},       {kNewSection, 2, 3, 2},       {kProspective, 2, 3, 2},
      {kExistingUnusable, 2, 3, 1}, {kNewFixed, 1, 1, 1},         {kExisting, 2, 2, 2},
      {kExistingFixed, 1, 1, 1},    {kProspectiveFixed, 2, 2, 2},
  };
  for (bool thin : {true, false}) {
    SCOPED_TRACE(thin);
    model = NetworkModel();
    SetUp();
    if (thin) {
      assortment({14, 15, 16}, 2.0f);  // 1.0, 1.1, 1.2 cm
    } else {
      assortment({104, 114, 124}, 2.0f);  // 10.0, 11.0, 12.0 cm
    }
    int16_t s = 2;
    for (const Case& c : cases) {
      section(s, 1, s, 100, 60.0f, c.flag, c.given);
      ++s;
    }
    run();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(chosenPipe[i + 2], thin ? cases[i].large : cases[i].small)
          << "flag " << cases[i].flag;
      EXPECT_EQ(nodePressure[i + 2], static_cast<float>(0.98 * 200.0f));
    }
  }
}

// Guards. Flows of exactly 0 leave every potential at P0 (highest = lowest: nothing to
// scale), so every section has equal end potentials: the smallest size, raised to the
// given one for a new section. A ring whose two middle nodes stand at the same potential
// and are joined by a chord (a zero difference for the Newton step) still settles within
// the pressures. Nothing divides by zero and nothing runs on for ever.
TEST_F(InitialPipesTest, DegenerateNetworksStillGetSizes) {
  section(2, 1, 2, 100, 0.0f, kNewSection, 2);
  section(3, 2, 3, 100, 0.0f, kExistingUnusable, 2);
  run();
  EXPECT_EQ(nodePressure[2], 300.0f);
  EXPECT_EQ(nodePressure[3], 300.0f);
  EXPECT_EQ(chosenPipe[2], 2);
  EXPECT_EQ(chosenPipe[3], 1);

  model = NetworkModel();
  SetUp();
  section(2, 1, 2, 100, 50.0f);
  section(3, 1, 3, 100, 50.0f);
  section(4, 2, 4, 100, 50.0f);
  section(5, 3, 4, 100, 50.0f);   // chord into the loaded node
  section(6, 2, 3, 100, 1e-18f);  // chord between the two equal middle nodes
  model.nodeCount = 4;
  run();
  for (int16_t n = 2; n <= 4; ++n) {
    EXPECT_GE(nodePressure[n], static_cast<float>(0.98 * 200.0f));
    EXPECT_LT(nodePressure[n], 300.0f);
  }
  for (int16_t s = 2; s <= 6; ++s) {
    EXPECT_GE(chosenPipe[s], 1);
    EXPECT_LE(chosenPipe[s], model.pipeSizeCount);
  }
}

TEST_F(InitialPipesTest, NonFiniteFlowsEndTheRun) {
  section(2, 1, 2, 100, INFINITY);
  section(3, 2, 3, 100, 10.0f);
  testing::expectFatal([&] { run(); }, 1, msg::kInitialSizingDiverges);
}

}  // namespace
}  // namespace netcalc
