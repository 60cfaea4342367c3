#include "calc/results/schematic_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "calc/host/console.h"

namespace netcalc {
namespace {

// The longer side of the network's frame: about 60 px per node along a side of a square
// grid, so that node numbers stay readable from a few sections to 1798.
constexpr double kPxPerNodeRoot = 60;
constexpr double kMinFrame = 640;
constexpr double kMaxFrame = 2400;
// The least extent, in the coordinates' own unit: all nodes at one point; and in the
// frame's unit, so that the scale stays finite when that unit is near 2^1023.
constexpr double kLeastExtent = 1e-9;
constexpr double kLeastScaledExtent = 1e-300;

constexpr unsigned kNoValueColour = 0x999999;  // grey

bool isFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// value within 0..limit; kMargin for a NaN.
double within(double value, double limit) {
  if (std::isnan(value)) return kMargin;
  return std::clamp(value, 0.0, limit);
}

// The power of two that brings the largest finite |coordinate| to 1..2 (1 when all are 0).
double coordinateUnit(const NodePositions& positions) {
  double largest = 0;
  for (const auto& [node, p] : positions) {
    if (isFinite(p)) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
  }
  if (largest == 0) return 1;
  int exponent = 0;
  std::frexp(largest, &exponent);  // largest = m 2^exponent, m in [0.5, 1)
  return std::ldexp(0.5, exponent);
}

// Node radius, font, strokes and arrow by the median section length in px.
void sizeMarks(const NetworkResults& r, const NodePositions& positions, Frame& f) {
  std::vector<double> lengths;
  for (const SectionResult& s : r.sections) {
    const auto a = positions.find(s.start), b = positions.find(s.end);
    if (a == positions.end() || b == positions.end()) continue;
    const double d = std::hypot(a->second.x / f.unit - b->second.x / f.unit,
                                a->second.y / f.unit - b->second.y / f.unit) *
                     f.scale;
    if (std::isfinite(d)) lengths.push_back(d);
  }
  double typical = 60;
  if (!lengths.empty()) {
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    typical = std::max(lengths[lengths.size() / 2], 8.0);
  }
  f.nodeRadius = std::clamp(0.08 * typical, 2.0, 6.0);
  f.fontSize = std::clamp(0.25 * typical, 6.0, 13.0);
  f.maxStroke = std::clamp(0.15 * typical, 2.5, 10.0);
  f.minStroke = f.maxStroke / 4;
  f.arrow = std::clamp(0.18 * typical, 5.0, 12.0);
}

}  // namespace

std::string colourHex(unsigned rgb) { return formatText("#%06x", rgb); }

std::string pressureColour(double t) {
  if (std::isnan(t)) return colourHex(kNoValueColour);
  t = std::clamp(t, 0.0, 1.0) * (kColourStops - 1);
  const int i = std::min(static_cast<int>(t), kColourStops - 2);
  const double f = t - i;
  unsigned rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double a = (kPressureColours[i] >> shift) & 0xff;
    const double b = (kPressureColours[i + 1] >> shift) & 0xff;
    rgb |= static_cast<unsigned>(std::lround(a + (b - a) * f)) << shift;
  }
  return colourHex(rgb);
}

double Frame::x(const Point& p) const {
  return within(kMargin + (p.x / unit - minX) * scale, width);
}

double Frame::y(const Point& p) const {
  return within(kMargin + (maxY - p.y / unit) * scale, height);
}

double Frame::colourShare(double pressure) const {
  return pMax > pMin ? (pressure - pMin) / (pMax - pMin) : 1.0;
}

Frame frameFor(const NetworkResults& r, const NodePositions& positions) {
  Frame f;
  f.unit = coordinateUnit(positions);
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const auto& [node, p] : positions) {
    if (!isFinite(p)) continue;
    minX = std::min(minX, p.x / f.unit), maxX = std::max(maxX, p.x / f.unit);
    minY = std::min(minY, p.y / f.unit), maxY = std::max(maxY, p.y / f.unit);
  }
  if (minX > maxX) minX = maxX = minY = maxY = 0;  // no finite position
  const double side = std::clamp(kPxPerNodeRoot * std::sqrt(static_cast<double>(r.nodes.size())),
                                 kMinFrame, kMaxFrame);
  const double extent =
      std::max({maxX - minX, maxY - minY, kLeastExtent / f.unit, kLeastScaledExtent});
  f.minX = minX;
  f.maxY = maxY;
  f.scale = side / extent;
  f.width = (maxX - minX) * f.scale + 2 * kMargin;
  f.height = (maxY - minY) * f.scale + 2 * kMargin;
  sizeMarks(r, positions, f);

  f.pMin = INFINITY, f.pMax = -INFINITY;
  for (const NodeResult& n : r.nodes) {
    if (!std::isfinite(n.pressure)) continue;
    f.pMin = std::min<double>(f.pMin, n.pressure), f.pMax = std::max<double>(f.pMax, n.pressure);
  }
  if (f.pMin > f.pMax) f.pMin = f.pMax = 0;
  return f;
}

double PipeWidths::width(const Frame& f, float outer) const {
  const double span = f.maxStroke - f.minStroke;
  if (!(largest > smallest) || !std::isfinite(outer)) return (f.minStroke + f.maxStroke) / 2;
  return f.minStroke + std::clamp(span * (outer - smallest) / (largest - smallest), 0.0, span);
}

PipeWidths pipeWidths(const NetworkResults& r) {
  PipeWidths w;
  bool first = true;
  for (const SectionResult& s : r.sections) {
    if (!std::isfinite(s.outerDiameter)) continue;
    if (first || s.outerDiameter < w.smallest) w.smallest = s.outerDiameter;
    if (first || s.outerDiameter > w.largest) w.largest = s.outerDiameter;
    first = false;
  }
  return w;
}

}  // namespace netcalc
