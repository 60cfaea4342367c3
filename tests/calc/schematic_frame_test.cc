#include "calc/results/schematic_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace netcalc {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Nodes 1..count, a chain of sections between them, pressures and diameters as given.
NetworkResults chain(std::initializer_list<float> pressures,
                     std::initializer_list<float> diameters = {}) {
  NetworkResults r;
  int32_t node = 0;
  for (float p : pressures) r.nodes.push_back({++node, p});
  int32_t start = 0;
  for (float d : diameters) {
    SectionResult s;
    s.start = ++start;
    s.end = start + 1;
    s.outerDiameter = d;
    r.sections.push_back(s);
  }
  return r;
}

void expectFinite(const Frame& f) {
  for (double v : {f.unit, f.minX, f.maxY, f.scale, f.width, f.height, f.nodeRadius, f.fontSize,
                   f.minStroke, f.maxStroke, f.arrow, f.pMin, f.pMax}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
  }
}

TEST(SchematicFrameTest, ColourScaleAtItsStopsBetweenThemAndBeyond) {
  const struct {
    double t;
    const char* colour;
  } cases[] = {
      {0, "#d7191c"},
      {1, "#2c7bb6"},
      {0.5, "#ffffbf"},
      // Half way from d7191c to fdae61: (215+253)/2, (25+174)/2 = 99.5, (28+97)/2 = 62.5.
      {0.125, "#ea643f"},
      {-3, "#d7191c"},
      {7, "#2c7bb6"},
      {-kInf, "#d7191c"},
      {kInf, "#2c7bb6"},
      {kNan, "#999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(pressureColour(c.t), c.colour) << c.t;
}

TEST(SchematicFrameTest, HugeCoordinatesFrameAsSmallOnes) {
  // Two nodes: the frame's longer side is the least one, 640 px, with 40 px of margin.
  const NetworkResults r = chain({100, 200}, {57});
  for (const double far : {1.0, 1e308, std::numeric_limits<double>::max()}) {
    const NodePositions p = {{1, {-far, -far}}, {2, {far, far}}};
    const Frame f = frameFor(r, p);
    expectFinite(f);
    EXPECT_EQ(f.width, 720) << far;
    EXPECT_EQ(f.height, 720) << far;
    EXPECT_EQ(f.x(p.at(1)), 40) << far;
    EXPECT_EQ(f.x(p.at(2)), 680) << far;
    EXPECT_EQ(f.y(p.at(1)), 680) << far;  // y turned downwards
    EXPECT_EQ(f.y(p.at(2)), 40) << far;
  }
  // All at one point: a frame of margins only.
  const Frame point = frameFor(r, {{1, {1e308, 5}}, {2, {1e308, 5}}});
  expectFinite(point);
  EXPECT_EQ(point.width, 80);
  EXPECT_EQ(point.x({1e308, 5}), 40);
}

TEST(SchematicFrameTest, NonFinitePositionsPressuresAndDiametersGiveFiniteDrawing) {
  const NetworkResults r = chain({kNan, 100, kInf, 200, -kInf}, {57, kNan, 108, kInf});
  const NodePositions p = {
      {1, {0, 0}}, {2, {100, 0}}, {3, {kNan, 0}}, {4, {kInf, -kInf}}, {5, {kNan, kNan}}};
  const Frame f = frameFor(r, p);
  expectFinite(f);
  EXPECT_EQ(f.width, 720);  // the extent of nodes 1 and 2 only
  EXPECT_EQ(f.height, 80);
  for (const auto& [node, point] : p) {
    EXPECT_TRUE(f.x(point) >= 0 && f.x(point) <= f.width) << node;
    EXPECT_TRUE(f.y(point) >= 0 && f.y(point) <= f.height) << node;
  }
  EXPECT_EQ(f.x({kNan, 0}), 40);
  // The colour range of the finite pressures.
  EXPECT_EQ(f.pMin, 100);
  EXPECT_EQ(f.pMax, 200);
  EXPECT_EQ(f.colourShare(150), 0.5);
  EXPECT_EQ(pressureColour(f.colourShare(kInf)), "#2c7bb6");
  EXPECT_EQ(pressureColour(f.colourShare(kNan)), "#999999");
  const Frame noPressure = frameFor(chain({kNan, kNan}), {{1, {0, 0}}, {2, {1, 1}}});
  expectFinite(noPressure);
  EXPECT_EQ(noPressure.colourShare(5), 1);

  // Widths between the finite diameters in use, 57 and 108 mm.
  const PipeWidths w = pipeWidths(r);
  EXPECT_EQ(w.smallest, 57);
  EXPECT_EQ(w.largest, 108);
  const double middle = (f.minStroke + f.maxStroke) / 2;
  EXPECT_EQ(w.width(f, 57), f.minStroke);
  EXPECT_EQ(w.width(f, 108), f.maxStroke);
  EXPECT_EQ(w.width(f, 500), f.maxStroke);
  EXPECT_EQ(w.width(f, -kInf), middle);
  EXPECT_EQ(w.width(f, kNan), middle);
  EXPECT_EQ(pipeWidths(chain({1, 2}, {kNan})).width(f, kNan), middle);
}

}  // namespace
}  // namespace netcalc
