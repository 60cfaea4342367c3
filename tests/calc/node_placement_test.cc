#include "calc/results/node_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace netcalc {
namespace {

// Nodes 1..count and the sections (start, end, length in m).
NetworkResults network(int count, std::initializer_list<std::array<int, 3>> sections) {
  NetworkResults r;
  for (int n = 1; n <= count; ++n) r.nodes.push_back({n, 0});
  for (const auto& [a, b, length] : sections) {
    SectionResult s;
    s.start = a;
    s.end = b;
    s.length = length;
    r.sections.push_back(s);
  }
  return r;
}

double distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(NodePlacementTest, ARunBetweenGivenNodesSpreadsEvenly) {
  // 1 - 2 - 3 - 4 - 5, 100 m each, the ends given 400 apart: the harmonic positions are
  // the even steps between them.
  const NetworkResults r = network(5, {{1, 2, 100}, {2, 3, 100}, {3, 4, 100}, {4, 5, 100}});
  const NodePositions p = placeFromNeighbours(r, {{1, {0, 0}}, {5, {400, 40}}});
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p.at(1).x, 0);
  EXPECT_EQ(p.at(5).y, 40);
  for (int n = 2; n <= 4; ++n) {
    EXPECT_NEAR(p.at(n).x, 100 * (n - 1), 1e-6) << n;
    EXPECT_NEAR(p.at(n).y, 10 * (n - 1), 1e-6) << n;
  }
}

TEST(NodePlacementTest, DeadEndsStandOneSectionAwayAtTheSideFilesScale) {
  // 1 - 2 given 100 m apart as 0.1 (km); 3 and 4 dead ends of 2 (50 and 20 m), 5 beyond 4
  // (30 m), 6 on no section.
  const NetworkResults r = network(6, {{1, 2, 100}, {2, 3, 50}, {2, 4, 20}, {4, 5, 30}});
  const NodePositions p = placeFromNeighbours(r, {{1, {7, 7}}, {2, {7.1, 7}}});
  EXPECT_NEAR(distance(p.at(2), p.at(3)), 0.05, 1e-12);
  // 4 has two sections: the mean of 2 and 5, with 5 at 0.03 from where 4 was first put.
  EXPECT_NEAR(distance(p.at(4), p.at(2)), distance(p.at(4), p.at(5)), 1e-12);
  EXPECT_GT(distance(p.at(2), p.at(5)), 0.02);
  EXPECT_EQ(p.at(6).x, 7);  // on the first given node
  EXPECT_EQ(p.at(6).y, 7);
}

TEST(NodePlacementTest, PositionsAtTheEndsOfTheDoubleRangeStayFinite) {
  const NetworkResults r = network(4, {{1, 2, 100}, {2, 3, 100}, {3, 4, 100}});
  const NodePositions p = placeFromNeighbours(r, {{1, {-1e308, -1e308}}, {3, {1e308, 1e308}}});
  for (const auto& [node, point] : p) {
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y)) << node;
  }
  EXPECT_EQ(p.at(2).x, 0);  // the mean of its two neighbours
}

// Beyond kMostNodesForPinnedLayout nodes a partial side file's others are placed from
// their neighbours, not by the layout around pinned nodes.
TEST(NodePlacementTest, ALargeNetworkWithAPartialSideFileTakesTheCheapRule) {
  const int count = static_cast<int>(kMostNodesForPinnedLayout) + 1;
  NetworkResults r = network(count, {});
  NodePositions given;
  for (int n = 1; n < count; ++n) {
    SectionResult s;
    s.start = n;
    s.end = n + 1;
    s.length = 100;
    r.sections.push_back(s);
    if (n % 2 == 1) given[n] = {100.0 * n, 0};
  }
  const NodePositions laid = layoutNodes(r, given);
  const NodePositions cheap = placeFromNeighbours(r, given);
  ASSERT_EQ(laid.size(), cheap.size());
  for (const auto& [node, point] : cheap) {
    EXPECT_EQ(laid.at(node).x, point.x) << node;
    EXPECT_EQ(laid.at(node).y, point.y) << node;
  }
  // Every other node given along a line: the others half way between them.
  EXPECT_NEAR(laid.at(2).x, 200, 1e-6);
  EXPECT_NEAR(laid.at(count - 1).x, 100.0 * (count - 1), 1e-6);
}

}  // namespace
}  // namespace netcalc
