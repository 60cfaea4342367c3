#include "calc/results/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/host/dos_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/results/gather.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::MemorySwapHost;
using testing::ScriptedConsole;

// A square 10-20-30-40 fed at 10, a dead end 30-50 with a second supply point at 50, a
// consumer of 30 m3/h at 40; two records are given against the direction in which the gas
// will flow (40-10 is fed from 10, 50-30 feeds 30 from the second supply point).
constexpr char kLooped[] =
    "Горгаз\r\nИванов\r\nД-1\r\nКвартал\r\nн/д\r\n1\r\n12.03.94\r\n"
    "5 0 .73 .0000145 1.1 %s 2 1 1 4\r\n"
    "10 20 20 100 0 0\r\n"
    "20 30 10 150 0 0\r\n"
    "30 40 16 120 0 0\r\n"
    "40 10 8 90 0 0\r\n"
    "50 30 4 200 0 0\r\n"
    "10 300 1000\r\n"
    "50 290 200\r\n"
    "40 30\r\n"
    "57 3\r\n76 3\r\n89 3\r\n108 4\r\n";

// Node loads of kLooped by hand: half of each path load at both ends, the consumer at 40,
// nothing at 50 (the load at a secondary supply point's node is dropped).
const std::map<int16_t, double> kNodeLoads = {{10, (20 + 8) / 2.0},
                                              {20, (20 + 10) / 2.0},
                                              {30, (10 + 16 + 4) / 2.0},
                                              {40, (16 + 8) / 2.0 + 30},
                                              {50, 0}};
// The path loads (58) and the consumer (30) make 88 m3/h; 2 of them are dropped at node 50.
constexpr double kTotalLoad = 14 + 15 + 15 + 42;  // 86 = 88 - 2

NetworkResults calculate(const std::string& minPressure) {
  MemorySwapHost host;
  SwapStore store(host);
  ScriptedConsole console;
  NetworkModel model;
  readNetworkText(model, store, utf8ToCp866(formatText(kLooped, minPressure.c_str())));
  analyseGraph(model, store);
  if (formLoops(model, store) != 0) {
    distributeInitialFlows(model, store);
    chooseInitialPipes(model, store);
  }
  refineDiameters(model, store, console);
  return gatherResults(model, store);
}

TEST(ResultsTest, SectionsNodesAndSourcesInFileTermsHoldContinuity) {
  for (const char* minPressure : {"0", "200"}) {
    SCOPED_TRACE(minPressure);
    const NetworkResults r = calculate(minPressure);
    EXPECT_EQ(r.design(), std::string(minPressure) != "0");
    const int16_t ends[][2] = {{10, 20}, {20, 30}, {30, 40}, {40, 10}, {50, 30}};
    ASSERT_EQ(r.sections.size(), 5u);
    std::map<int16_t, double> net;  // inflow - outflow of every node
    for (std::size_t k = 0; k < r.sections.size(); ++k) {
      const SectionResult& s = r.sections[k];
      EXPECT_EQ(s.start, ends[k][0]);
      EXPECT_EQ(s.end, ends[k][1]);
      EXPECT_GE(s.flow, 0.0f);
      // Gas flows towards the lower pressure.
      EXPECT_GE(s.pressureFrom(), s.pressureTo()) << k;
      net[s.to()] += s.flow;
      net[s.from()] -= s.flow;
      EXPECT_GE(s.pipe, 1);
    }
    EXPECT_EQ(r.sections[3].from(), 10);  // record 40 10 runs against its flow
    EXPECT_EQ(r.sections[4].from(), 50);  // 50 30: from the second supply point
    EXPECT_NEAR(r.totalFlow, kTotalLoad, 1e-3);

    ASSERT_EQ(r.sources.size(), 2u);
    EXPECT_EQ(r.sources[0].node, 10);
    EXPECT_EQ(r.sources[1].node, 50);
    EXPECT_NEAR(r.sources[0].flow + r.sources[1].flow, r.totalFlow, 1e-3);
    EXPECT_GT(r.sources[1].flow, 0.0f);
    std::map<int16_t, double> supplied = {{10, r.sources[0].flow}, {50, r.sources[1].flow}};
    for (const auto& [node, load] : kNodeLoads) {
      EXPECT_NEAR(net[node] + supplied[node], load, 1e-3) << node;
    }

    // Nodes by file number, each with the pressure its sections show.
    ASSERT_EQ(r.nodes.size(), 5u);
    std::map<int16_t, float> pressure;
    for (std::size_t n = 0; n < r.nodes.size(); ++n) {
      if (n > 0) {
        EXPECT_LT(r.nodes[n - 1].node, r.nodes[n].node);
      }
      pressure[r.nodes[n].node] = r.nodes[n].pressure;
    }
    EXPECT_EQ(pressure[10], 300.0f);
    EXPECT_EQ(r.sources[0].pressure, 300.0f);
    for (const SectionResult& s : r.sections) {
      EXPECT_EQ(s.startPressure, pressure[s.start]);
      EXPECT_EQ(s.endPressure, pressure[s.end]);
    }
    for (const NodeResult& n : r.nodes) EXPECT_GE(n.pressure, r.lowest.pressure);
    EXPECT_EQ(r.lowest.pressure, pressure[r.lowest.node]);
    EXPECT_FLOAT_EQ(r.lowest.target, 0.98f * std::stof(minPressure));
    if (r.design()) {
      EXPECT_GE(r.lowest.pressure, r.lowest.target);
    }

    // Metal: every used size once, in order; totals are the column sums.
    float designedPlusKept = 0;
    for (std::size_t row = 0; row < r.metal.rows.size(); ++row) {
      if (row > 0) {
        EXPECT_LT(r.metal.rows[row - 1].pipe, r.metal.rows[row].pipe);
      }
      designedPlusKept += r.metal.rows[row].values[8];
    }
    double kilometres = 0;
    for (const SectionResult& s : r.sections) kilometres += s.length / 1000.0;
    EXPECT_NEAR(r.metal.totals[8], designedPlusKept, 1e-6);
    EXPECT_NEAR(r.metal.totals[8], kilometres, 1e-6);  // all new: every metre designed
  }
}

TEST(ResultsTest, MediumPressureIsGivenInKgfPerCm2) {
  // Code 3 holds squares; the results give their signed roots. A zero of either sign is 0
  // (no "-0.00" in a table), and a value that is not a number stays one, so that it is
  // refused with its record rather than written as 0.
  const struct {
    bool squared;
    float held, user;
  } cases[] = {{true, 6.25f, 2.5f}, {true, -0.25f, -0.5f},   {true, 0.0f, 0.0f},
               {true, -0.0f, 0.0f}, {false, -0.25f, -0.25f}, {false, 6.25f, 6.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    const float user = userPressure(c.squared, c.held);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(std::signbit(user), std::signbit(c.user));
  }
  EXPECT_TRUE(std::isnan(userPressure(true, std::nanf(""))));
}

// A calculation's outcome as a view gives it, small enough to follow by hand.
struct HandView {
  bool squaredPressures = true;
  std::vector<HeldSection> rows;
  std::vector<int32_t> numbers{30, 10, 20};
  std::vector<double> held{9.0, 4.0, 4.0};
  int32_t start = 2;

  std::string headerLine(int i) const { return std::string(1, static_cast<char>('a' + i)) + "\n"; }
  int16_t calcCode() const { return 3; }
  int16_t districtCountRead() const { return 1; }
  bool squared() const { return squaredPressures; }
  float heldMinimum() const { return 2.25f; }
  NetworkResults::Gas gas() const { return {}; }
  SectionColumns columns() const { return SectionColumns::kWide; }
  int32_t sectionCount() const { return static_cast<int32_t>(rows.size()); }
  HeldSection section(int32_t k) const { return rows[static_cast<std::size_t>(k)]; }
  float outer(int32_t) const { return 57; }
  float wall(int32_t) const { return 3; }
  int32_t nodeCount() const { return static_cast<int32_t>(numbers.size()); }
  int32_t nodeNumber(int32_t n) const { return numbers[static_cast<std::size_t>(n)]; }
  double nodeHeld(int32_t n) const { return held[static_cast<std::size_t>(n)]; }
  int32_t lowestStart() const { return start; }
  std::vector<HeldSource> sources() const { return {{30, 9.0f, 5.5f, 100.0f}}; }
  float totalFlow() const { return 5.5f; }
  struct Metal {
    const HandView& v;
    int32_t first() const { return 0; }
    int32_t last() const { return v.sectionCount() - 1; }
    int16_t flag(int32_t) const { return kNewSection; }
    int32_t given(int32_t) const { return 0; }
    int32_t chosen(int32_t k) const { return v.section(k).pipe; }
    float length(int32_t k) const { return static_cast<float>(v.section(k).length); }
    int32_t sizeCount() const { return 1; }
    float outer(int32_t) const { return 57; }
    float wall(int32_t) const { return 3; }
  };
  Metal metalSections() const { return {*this}; }
};

// The one gathering: held values to the user's unit (here squares of kgf/cm2), the flow's
// sign to its direction, nodes by number, and the lowest node looked for from the view's
// start, which only a strictly lower node replaces (nodes 10 and 20 hold the same 4.0).
TEST(ResultsTest, TheGatheringConvertsWhatTheViewHolds) {
  HandView view;
  view.rows = {{30, 10, 100, -5.5f, 9.0f, 4.0f, 1, kNewSection, 0},
               {10, 20, 200, -0.0f, 4.0f, 4.0f, 1, kNewSection, 0}};
  const NetworkResults r = gatherOver(view);
  EXPECT_EQ(r.headerLines[6], "g\n");
  EXPECT_TRUE(r.mediumHigh);
  EXPECT_EQ(r.columns, SectionColumns::kWide);
  EXPECT_EQ(r.minPressure, 1.5f);
  EXPECT_NEAR(r.lowest.target, std::sqrt(0.98) * 1.5, 1e-6);
  ASSERT_EQ(r.sections.size(), 2u);
  EXPECT_EQ(r.sections[0].flow, 5.5f);
  EXPECT_FALSE(r.sections[0].forward);  // from its end node 10 to its start node 30
  EXPECT_EQ(r.sections[0].from(), 10);
  EXPECT_EQ(r.sections[0].startPressure, 3.0f);
  EXPECT_EQ(r.sections[0].endPressure, 2.0f);
  EXPECT_EQ(r.sections[0].outerDiameter, 57.0f);
  EXPECT_TRUE(r.sections[1].forward);  // no flow counts as forward
  EXPECT_EQ(r.sections[1].flow, 0.0f);
  ASSERT_EQ(r.nodes.size(), 3u);
  EXPECT_EQ(r.nodes[0].node, 10);
  EXPECT_EQ(r.nodes[2].node, 30);
  EXPECT_EQ(r.nodes[2].pressure, 3.0f);
  EXPECT_EQ(r.lowest.node, 20);
  EXPECT_EQ(r.lowest.pressure, 2.0f);
  ASSERT_EQ(r.sources.size(), 1u);
  EXPECT_EQ(r.sources[0].pressure, 3.0f);
  EXPECT_EQ(r.sources[0].flowLimit, 100.0f);
  // 300 m of 57 x 3: 0.3 km, 0.3 x 0.02466 x 3 x 54 = 1.198476 t.
  ASSERT_EQ(r.metal.rows.size(), 1u);
  EXPECT_FLOAT_EQ(r.metal.rows[0].values[0], 0.3f);
  EXPECT_NEAR(r.metal.rows[0].values[1], 1.198476, 1e-5);
  // 2.0 against a target of 1.4849: the design meets it.
  EXPECT_TRUE(r.verdict.meetsTarget);
  EXPECT_EQ(r.figures.refinementPasses, 0);  // the figures are the engine's
}

// A held pressure that is not a number is the fault of its section, squared or not; it is
// never written as a pressure of 0.
TEST(ResultsTest, APressureThatIsNotANumberIsRefusedWithItsSection) {
  for (const bool squared : {true, false}) {
    SCOPED_TRACE(squared);
    HandView view;
    view.squaredPressures = squared;
    view.rows = {{30, 10, 100, 5.5f, 9.0f, 4.0f, 1, kNewSection, 0},
                 {10, 20, 200, 1.0f, 4.0f, std::nanf(""), 1, kNewSection, 0}};
    try {
      gatherOver(view);
      ADD_FAILURE() << "gathered";
    } catch (const FatalError& fault) {
      EXPECT_EQ(fault.status(), kStatusDataFault);
      EXPECT_EQ(fault.message(), "Ошибка в записи участка 2\n");
    }
  }
}

// The verdict on hand-made node pressures: counts, the minimum against the target, and the
// line of each kind (medium pressure in kgf/cm2 with four decimals). The targets are
// 0.98 x 150 = 147 and sqrt(0.98) x 1.5 = 1.4849 (the square of the minimum scaled).
TEST(ResultsTest, TheVerdictCountsTheNodesBelowZeroAndBelowTheTarget) {
  struct Case {
    const char* name;
    bool mediumHigh;
    float minimum, target;
    std::vector<float> pressures;  // nodes 1, 2, ...; the lowest given as lowest below
    bool meetsMinimum, meetsTarget;
    int negative, belowTarget;
    bool precise;
    std::string line;
  };
  const Case cases[] = {
      {"design above its minimum",
       false,
       150,
       147,
       {300, 151, 160},
       true,
       true,
       0,
       0,
       true,
       "Итог: наименьшее давление 151.00 в точке 2, минимум 150.00, цель расчета 147.00 (0.98 x "
       "минимум)\n\r"},
      // Between the target and the minimum: the method's aim is met, the minimum is not.
      {"design within its allowance",
       false,
       150,
       147,
       {300, 148, 160},
       false,
       true,
       0,
       0,
       true,
       "Итог: наименьшее давление 148.00 в точке 2, минимум 150.00, цель расчета 147.00 (0.98 x "
       "минимум)\n\r"},
      {"design below",
       false,
       150,
       147,
       {300, 146.5f, -2},
       false,
       false,
       1,
       2,
       true,
       "ВНИМАНИЕ: наименьшее давление -2.00 в точке 3 ниже цели расчета 147.00 (0.98 x минимум "
       "150.00), узлов ниже цели: 2, с давлением ниже нуля: 1; до цели проектирует параметр "
       "--precise\n\r"},
      {"precise design below",
       false,
       150,
       147,
       {300, 140},
       false,
       false,
       0,
       1,
       false,
       "ВНИМАНИЕ: наименьшее давление 140.00 в точке 2 ниже цели расчета 147.00 (0.98 x минимум "
       "150.00), узлов ниже цели: 1\n\r"},
      {"medium design below",
       true,
       1.5f,
       1.4849242f,
       {3, 1.48f},
       false,
       false,
       0,
       1,
       true,
       "ВНИМАНИЕ: наименьшее давление 1.4800 в точке 2 ниже цели расчета 1.4849 (квадрат - 0.98 "
       "x квадрат минимума 1.5000), узлов ниже цели: 1; до цели проектирует параметр "
       "--precise\n\r"},
      {"check",
       false,
       0,
       0,
       {300, 0, 12},
       true,
       true,
       0,
       0,
       true,
       "Итог проверки: давлений ниже нуля нет, наименьшее давление 0.00 в точке 2\n\r"},
      {"check below zero",
       true,
       0,
       0,
       {3, -0.5f, -0.25f},
       false,
       false,
       2,
       2,
       true,
       "ВНИМАНИЕ: давление ниже нуля, узлов: 2, наименьшее -0.5000 в точке 2\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkResults r;
    r.mediumHigh = c.mediumHigh;
    r.minPressure = c.minimum;
    r.lowest.target = c.target;
    r.lowest.node = 1;
    r.lowest.pressure = c.pressures[0];
    int32_t node = 0;
    for (float p : c.pressures) {
      r.nodes.push_back({++node, p});
      if (p < r.lowest.pressure) r.lowest = {node, p, c.target};
    }
    r.verdict = judgeResults(r);
    EXPECT_EQ(r.verdict.meetsMinimum, c.meetsMinimum);
    EXPECT_EQ(r.verdict.meetsTarget, c.meetsTarget);
    EXPECT_EQ(r.verdict.negativePressureNodes, c.negative);
    EXPECT_EQ(r.verdict.nodesBelowTarget, c.belowTarget);
    EXPECT_EQ(r.verdict.warns(), c.line.starts_with("ВНИМАНИЕ"));
    EXPECT_EQ(verdictLine(r, c.precise), c.line);
  }
}

}  // namespace
}  // namespace netcalc
