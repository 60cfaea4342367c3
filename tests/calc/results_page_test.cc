// The results page's figures (velocity at the mean pressure, loss per km, the pressure
// profile's path) against hand calculations, and the picture's labels and compact form on
// large networks.
#include "calc/results/results_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc/results/schematic.h"

namespace netcalc {
namespace {

SectionResult section(int32_t start, int32_t end, int32_t length, float flow, float p1, float p2,
                      float outer = 57, float wall = 3) {
  SectionResult s;
  s.start = start;
  s.end = end;
  s.length = length;
  s.flow = flow;
  s.startPressure = p1;
  s.endPressure = p2;
  s.outerDiameter = outer;
  s.wall = wall;
  s.pipe = s.givenPipe = 1;
  return s;
}

// 100 m3/h in 57 x 3 (bore 0.051 m, 2.0428e-3 m2) at a mean of 250 kgf/m2: the volume
// shrinks by 10332 / 10582, so 0.027778 m3/s x 0.97637 / 2.0428e-3 = 13.2765 m/s. 500 m3/h
// in 159 x 4.5 (bore 0.150 m) at a mean of 2.75 kgf/cm2: 0.13889 x 1.0332 / 3.7832 / 0.017671
// = 2.1464 m/s.
TEST(ResultsPageTest, VelocityAtTheMeanPressureAndLossPerKm) {
  EXPECT_NEAR(sectionVelocity(section(1, 2, 400, 100, 300, 200), false), 13.2765, 1e-3);
  EXPECT_NEAR(sectionVelocity(section(1, 2, 400, 500, 3.0f, 2.5f, 159, 4.5f), true), 2.1464, 1e-3);
  // No bore, or a mean pressure at a vacuum: no velocity.
  EXPECT_TRUE(std::isnan(sectionVelocity(section(1, 2, 400, 100, 300, 200, 6, 3), false)));
  EXPECT_TRUE(std::isnan(sectionVelocity(section(1, 2, 400, 100, -10332, -10332), false)));
  // 100 kgf/m2 over 400 m: 250 per km, whichever end is higher.
  EXPECT_DOUBLE_EQ(lossPerKm(section(1, 2, 400, 100, 300, 200)), 250);
  EXPECT_DOUBLE_EQ(lossPerKm(section(1, 2, 400, 100, 200, 300)), 250);
}

// Supply point at node 1, lowest node 4: 1-2-4 is 100 + 100 m, 1-3-4 is 50 + 300 m, and
// the direct 1-4 is 500 m, so the profile runs 1, 2, 4 at 0, 100, 200 m.
TEST(ResultsPageTest, TheProfileFollowsTheShortestPathToTheLowestNode) {
  NetworkResults r;
  r.sections = {section(1, 2, 100, 10, 300, 250), section(2, 4, 100, 10, 250, 190),
                section(1, 3, 50, 10, 300, 280), section(3, 4, 300, 10, 280, 190),
                section(4, 1, 500, 10, 190, 300)};
  r.nodes = {{1, 300}, {2, 250}, {3, 280}, {4, 190}};
  r.sources = {{1, 300, 40}};
  r.lowest = {4, 190, 147};
  const std::vector<ProfilePoint> points = pressureProfile(r);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].node, 1);
  EXPECT_EQ(points[1].node, 2);
  EXPECT_EQ(points[2].node, 4);
  EXPECT_DOUBLE_EQ(points[1].distance, 100);
  EXPECT_DOUBLE_EQ(points[2].distance, 200);
  EXPECT_EQ(points[2].pressure, 190);
  // A lowest node that no section reaches has no profile.
  r.nodes.push_back({9, 100});
  r.lowest = {9, 100, 147};
  EXPECT_TRUE(pressureProfile(r).empty());
}

// A chain of n sections from the supply point at node 1, pressures falling by 1 a node.
NetworkResults chain(int n, float minimum) {
  NetworkResults r;
  r.minPressure = minimum;
  for (int k = 1; k <= n; ++k) {
    r.sections.push_back(
        section(k, k + 1, 10, 1, static_cast<float>(1000 - k + 1), static_cast<float>(1000 - k)));
  }
  for (int k = 1; k <= n + 1; ++k) r.nodes.push_back({k, static_cast<float>(1000 - k + 1)});
  r.sources = {{1, 1000, 1}};
  r.lowest = {n + 1, static_cast<float>(1000 - n), static_cast<float>(0.98 * minimum)};
  return r;
}

NodePositions line(int nodes) {
  NodePositions positions;
  for (int k = 1; k <= nodes; ++k) positions[k] = {10.0 * k, 0};
  return positions;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Up to 300 nodes every node is labelled; beyond, the supply point, the lowest node and the
// nodes below the target only: with 400 nodes from 1000 down to 601 and a minimum of 620
// (target 607.6), nodes 394 to 400 (607 down to 601).
TEST(ResultsPageTest, LargePicturesLabelOnlyTheNodesThatMatter) {
  const NetworkResults small = chain(299, 0);
  EXPECT_EQ(count(schematicSvg(small, line(300)), "class=\"label\""), 300);
  const NetworkResults large = chain(399, 620);
  const std::string svg = schematicSvg(large, line(400));
  EXPECT_EQ(count(svg, "class=\"label\""), 1 + 7);
  EXPECT_NE(svg.find(">394</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">393</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "<circle id=\"n"), 400);  // every node is still an element
}

// Beyond 20000 sections the sections of one look are one path and no section or node is
// an element of its own; the page stays small and keeps its tables bounded.
TEST(ResultsPageTest, HugePicturesAreCompact) {
  const NetworkResults huge = chain(20001, 0);
  const std::string svg = schematicSvg(huge, line(20002));
  EXPECT_EQ(svg.find("id=\"s1\""), std::string::npos);
  EXPECT_EQ(svg.find("<circle id=\"n"), std::string::npos);
  EXPECT_EQ(svg.find("<title>"), std::string::npos);
  // Every section is one segment "M x yL x y" of the compact paths, in few paths.
  const std::size_t begin = svg.find("<g id=\"sections\">");
  const std::string sections = svg.substr(begin, svg.find("</g>", begin) - begin);
  EXPECT_EQ(count(sections, "M"), 20001);
  EXPECT_LE(count(sections, "<path"), 24);
  const std::string page = schematicHtml(huge, svg, "huge.dat");
  const auto rows = [&](const std::string& table) {
    const std::size_t at = page.find("<table id=\"" + table + "\"");
    return count(page.substr(at, page.find("</table>", at) - at), "<tr") - 1;  // the heading
  };
  EXPECT_EQ(rows("section-table"), 2000);
  EXPECT_EQ(rows("node-table"), 2000);
  // The profile of 20002 nodes keeps at most 2001 of them in its table, the last among them.
  EXPECT_LE(rows("profile-table"), 2001);
  EXPECT_NE(page.find("data-node=\"20002\""), std::string::npos);
  EXPECT_NE(page.find("Показаны 2000 участков с наименьшим давлением из 20001"), std::string::npos);
}

}  // namespace
}  // namespace netcalc
