// The network out of features: snapping, junctions, numbering and the checks, on small
// drawings whose nodes and lengths can be read off by hand.
#include "import/network_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace netimport {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds pipe features from short point lists, runs buildNetwork on them and compares sections,
// counters and fault texts with values worked out by hand. Later steps work on the finished
// network: checkSupplied and attachPoints take it after buildNetwork and add their findings to the
// same fault list. ElementsAre fixes the number and the order of faults, so an extra message fails
// a test as surely as a missing one.
PipeFeature line(int64_t id, std::vector<XY> points) {
  PipeFeature f;
  f.id = id;
  f.parts = {std::move(points)};
  return f;
}

// Keeps the section order and each section's direction, so a reversed pipe shows up as a different
// pair.
std::vector<std::pair<int32_t, int32_t>> ends(const ImportedNetwork& n) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const Section& s : n.sections) out.push_back({s.start, s.end});
  return out;
}

TEST(NetworkBuilderTest, EndsWithinTheToleranceAreOneNodeNumberedInTheOrderMet) {
  // A 3-4-5 triangle: the third pipe's ends miss the first two by 0.06 and 0.08 (snapped at
  // 0.1), so three nodes and lengths 3, 4 and 5 m.
  const std::vector<PipeFeature> pipes = {line(7, {{0, 0}, {3, 0}}), line(8, {{3, 0}, {3, 4}}),
                                          line(9, {{3.06, 4}, {0, 0.08}})};
  const ImportedNetwork n = buildNetwork(pipes, {}, BuildOptions{});
  EXPECT_TRUE(n.faults.empty());
  EXPECT_THAT(ends(n), ElementsAre(std::pair(1, 2), std::pair(2, 3), std::pair(3, 1)));
  // Only the two ends that missed their node count as snapped; ends that coincide exactly, as at
  // (3, 0), do not.
  EXPECT_EQ(n.snappedEnds, 2);
  EXPECT_EQ(n.deadEnds, 0);
  EXPECT_DOUBLE_EQ(n.sections[0].length, 3);
  EXPECT_DOUBLE_EQ(n.sections[1].length, 4);
  // The drawn third line runs from (3.06, 4) to (0, 0.08).
  EXPECT_NEAR(n.sections[2].length, std::hypot(3.06, 3.92), 1e-12);
  EXPECT_EQ(n.sections[2].feature, 9);

  // Beyond the tolerance the ends stay apart: a chain of three nodes... and a fourth.
  const ImportedNetwork apart =
      buildNetwork({line(1, {{0, 0}, {10, 0}}), line(2, {{10.11, 0}, {20, 0}})}, {}, {});
  EXPECT_THAT(ends(apart), ElementsAre(std::pair(1, 2), std::pair(3, 4)));
  // The gap of 0.11 exceeds the tolerance of 0.1, so the two pipes share no node and all four ends
  // hang free.
  EXPECT_EQ(apart.deadEnds, 4);
}

TEST(NetworkBuilderTest, LengthsAreMetresOfTheLayerUnitOrTheField) {
  BuildOptions feet;
  feet.metresPerUnit = 0.3048;
  PipeFeature drawn = line(1, {{0, 0}, {100, 0}, {100, 50}});
  EXPECT_NEAR(buildNetwork({drawn}, {}, feet).sections[0].length, 150 * 0.3048, 1e-9);
  // A length from the field is already in metres: 170 stays 170 and is not multiplied by 0.3048 as
  // the drawn 150 feet are (45.72 m).
  drawn.length = 170;
  EXPECT_DOUBLE_EQ(buildNetwork({drawn}, {}, feet).sections[0].length, 170);
}

TEST(NetworkBuilderTest, AJunctionDrawnWithoutABreakIsReportedOrSplit) {
  // Pipe 1 runs (0,0)-(100,0)-(250,0); pipe 2 ends at its vertex (100,0).
  PipeFeature main = line(1, {{0, 0}, {100, 0}, {250, 0}});
  main.length = 500;  // shared 200 : 300 by the drawn pieces (100 and 150 m)
  main.load = 10;
  const std::vector<PipeFeature> pipes = {main, line(2, {{100, 0}, {100, 80}})};
  const ImportedNetwork reported = buildNetwork(pipes, {}, {});
  ASSERT_EQ(reported.faults.size(), 1u);
  EXPECT_THAT(reported.faults[0], HasSubstr("Объект 1 проходит через конец объекта 2"));

  BuildOptions split;
  split.splitAtJunctions = true;
  const ImportedNetwork n = buildNetwork(pipes, {}, split);
  EXPECT_TRUE(n.faults.empty());
  // Nodes: 1 (0,0), 2 (250,0), 3 (100,0), 4 (100,80).
  EXPECT_THAT(ends(n), ElementsAre(std::pair(1, 3), std::pair(3, 2), std::pair(3, 4)));
  EXPECT_DOUBLE_EQ(n.sections[0].length, 200);
  EXPECT_DOUBLE_EQ(n.sections[1].length, 300);
  // The load is shared like the length: 10 * 100 / 250 = 4 and 10 * 150 / 250 = 6.
  EXPECT_DOUBLE_EQ(n.sections[0].load, 4);
  EXPECT_DOUBLE_EQ(n.sections[1].load, 6);
  EXPECT_DOUBLE_EQ(n.sections[2].length, 80);
  EXPECT_EQ(n.splits, 1);
}

TEST(NetworkBuilderTest, MultiPartLinesJoinOnlyEndToEnd) {
  PipeFeature joined;
  joined.id = 4;
  joined.parts = {{{0, 0}, {30, 0}}, {{30.05, 0}, {30, 40}}};
  const ImportedNetwork n = buildNetwork({joined}, {}, {});
  EXPECT_TRUE(n.faults.empty());
  // The gap closes at the first part's end: (0,0)-(30,0)-(30,40).
  EXPECT_DOUBLE_EQ(n.sections[0].length, 70);
  // Now the gap is 1, ten times the tolerance, so the parts no longer form one line.
  joined.parts[1] = {{31, 0}, {30, 40}};
  EXPECT_THAT(buildNetwork({joined}, {}, {}).faults,
              ElementsAre("Объект 4: части линии не соединены концами"));
}

// One bad drawing per fault, with the message that must name its features.
TEST(NetworkBuilderTest, FaultsNameTheFeatures) {
  // Drawn 5 m long but with 0 in the length field: the zero counts as a given value, and the
  // drawing does not replace it.
  PipeFeature zeroField = line(3, {{0, 0}, {5, 0}});
  zeroField.length = 0;
  const struct {
    std::vector<PipeFeature> pipes;
    std::string message;
  } cases[] = {
      {{line(1, {{0, 0}, {5, 0}}), line(2, {{5, 0}, {5, 0}})},
       "Объект 2: трубопровод нулевой длины"},
      {{zeroField}, "Объект 3: трубопровод нулевой длины"},
      {{line(5, {{0, 0}, {5, 5}, {0.05, 0}})}, "Объект 5: оба конца трубопровода в одном узле"},
      {{line(6, {{0, 0}, {5, 0}}), line(7, {{5, 0}, {2, 3}, {0, 0}})},
       "Объекты 6 и 7: два трубопровода между одними узлами"},
  };
  // Each drawing must give exactly one fault. Pipe 2 has zero length and also both ends in one
  // node, but only the length is reported. Pipe 5 is about 14 m long, yet its ends lie 0.05 apart
  // and snap together. Pipe 7 runs opposite to pipe 6 by another route and still counts as a
  // second pipe between the same nodes.
  for (const auto& c : cases) {
    EXPECT_THAT(buildNetwork(c.pipes, {}, {}).faults, ElementsAre(c.message)) << c.message;
  }
}

TEST(NetworkBuilderTest, PartsWithoutASupplyPointAreNamedOncePerPart) {
  ImportedNetwork n = buildNetwork(
      {line(1, {{0, 0}, {10, 0}}), line(2, {{10, 0}, {20, 0}}), line(3, {{50, 0}, {60, 0}}),
       line(4, {{60, 0}, {60, 9}}), line(5, {{90, 0}, {95, 0}})},
      {}, {});
  // Node 1 supplies pipes 1 and 2. Pipes 3 and 4 meet at (60, 0) and form one part, named by pipe
  // 3 alone; pipe 5 is a part of its own.
  checkSupplied(n, {1});
  EXPECT_THAT(n.faults, ElementsAre("Часть сети не связана с источником питания: объект 3",
                                    "Часть сети не связана с источником питания: объект 5"));
}

TEST(NetworkBuilderTest, PointsSnapToTheNearestNodeWithinTheTolerance) {
  ImportedNetwork n = buildNetwork({line(1, {{0, 0}, {0.15, 0}})}, {}, {});
  // Both nodes lie within 0.1 of (0.08, 0): the nearer (0.15, 0) takes it.
  const std::vector<NodePoint> attached =
      attachPoints(n, {{11, {0.08, 0}, 40, 0}, {12, {5, 5}, 30, 0}}, {}, false);
  // Consumer 12 has no node in reach, so it becomes a fault and is left out of the result.
  ASSERT_EQ(attached.size(), 1u);
  // The distances are 0.08 to node 1 and 0.07 to node 2, so taking the first node in reach would
  // give the wrong one.
  EXPECT_EQ(attached[0].node, 2);
  EXPECT_EQ(attached[0].value, 40);
  EXPECT_THAT(n.faults, ElementsAre("Потребитель 12: нет узла сети ближе 0.1 м"));
}

TEST(NetworkBuilderTest, NodeNumbersFromAPointLayer) {
  const std::vector<PipeFeature> pipes = {line(1, {{0, 0}, {10, 0}}), line(2, {{10, 0}, {20, 0}})};
  const ImportedNetwork n =
      buildNetwork(pipes, {{1, {0, 0}, 101, 0}, {2, {10.05, 0}, 7, 0}, {3, {20, 0}, 55, 0}}, {});
  EXPECT_TRUE(n.faults.empty());
  // The layer's numbers replace those given in the order met and need not be consecutive or
  // rising; the point at (10.05, 0) is 0.05 off its node and still numbers it.
  EXPECT_THAT(ends(n), ElementsAre(std::pair(101, 7), std::pair(7, 55)));

  const ImportedNetwork bad =
      buildNetwork(pipes, {{1, {0, 0}, 101, 0}, {2, {10, 0}, 101, 0}, {3, {40, 0}, 9, 0}}, {});
  // A refused point numbers nothing, so the first two faults bring two more for the nodes left
  // bare. A bare node is named by a pipe that ends there.
  EXPECT_THAT(bad.faults, ElementsAre("Номер узла 101 дан двум узлам",
                                      "Номер узла 3: нет узла сети ближе 0.1 м",
                                      "Узел у конца объекта 1 без номера в слое узлов",
                                      "Узел у конца объекта 2 без номера в слое узлов"));
}

}  // namespace
}  // namespace netimport
