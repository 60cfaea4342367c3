// The geometry and the colours of the schematic: where the network's coordinates land in
// the picture, the sizes of what is drawn, the colour of a pressure and the width of a
// pipe. Every function here gives a finite value for any input, NaN and infinities
// included, so that no "nan" can reach the picture.
#ifndef CALC_RESULTS_SCHEMATIC_FRAME_H_
#define CALC_RESULTS_SCHEMATIC_FRAME_H_

#include <string>

#include "calc/results/node_positions.h"
#include "calc/results/results.h"

namespace netcalc {

constexpr double kMargin = 40;  // px around the network

// The stops of the colour scale: low pressure red, high pressure blue (ColorBrewer RdYlBu).
inline constexpr unsigned kPressureColours[] = {0xd7191c, 0xfdae61, 0xffffbf, 0xabd9e9, 0x2c7bb6};
inline constexpr int kColourStops = sizeof kPressureColours / sizeof kPressureColours[0];

// "#rrggbb" of a colour 0xrrggbb.
std::string colourHex(unsigned rgb);

// The colour ("#rrggbb") of pressure share t of the network's range: 0 (low) red through
// yellow to 1 (high) blue, blended between the stops; t is clamped to 0..1 (an infinity
// to its end), and a NaN, a pressure without a value, is grey.
std::string pressureColour(double t);

// Where the network's coordinates land in the picture (y turned downwards) and the sizes
// of what is drawn, from the typical section length on the picture. The extent is taken
// on coordinates divided by a power of two that brings the largest to 1..2, so that it
// cannot overflow whatever the coordinates (-1e308 and 1e308 are 2e308 apart).
struct Frame {
  double unit = 1;               // the power of two the coordinates are divided by
  double minX = 0, maxY = 0;     // in that unit
  double scale = 1;              // px per unit
  double width = 0, height = 0;  // px, of the network's part, margins included
  double nodeRadius = 3, fontSize = 10, minStroke = 1, maxStroke = 6, arrow = 8;  // px
  double pMin = 0, pMax = 0;  // range of the finite pressures, for the colour scale

  // px in the picture, within 0..width (0..height); a coordinate that is not finite lands
  // on the margin.
  double x(const Point& p) const;
  double y(const Point& p) const;
  // The share of the range for the colour scale: 1 when the range is empty; not finite for
  // a pressure that is not (pressureColour takes that).
  double colourShare(double pressure) const;
};

// The frame of a picture of results at positions. Positions that are not finite are left
// out of the extent, and sections with them out of the typical length.
Frame frameFor(const NetworkResults& r, const NodePositions& positions);

// Stroke width of a pipe: by its outer diameter between the smallest and largest in use
// (finite ones), from the frame's least to its largest stroke; the middle for a diameter
// that is not finite and when all are the same.
struct PipeWidths {
  float smallest = 0, largest = 0;  // mm
  double width(const Frame& f, float outer) const;
};
PipeWidths pipeWidths(const NetworkResults& r);

}  // namespace netcalc

#endif  // CALC_RESULTS_SCHEMATIC_FRAME_H_
