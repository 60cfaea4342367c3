/*
 * Builds the SVG picture of a calculated network as one string. schematicSvg takes a Frame first,
 * and the drawing functions read positions in px, mark sizes and the pressure range from it.
 * Sections are written before marks and nodes, because SVG paints in document order and later
 * elements cover earlier ones. Colours, the arrow and the line styles rest on ids and class names
 * defined once at the head of the picture, so a name changed there must change in the elements
 * too.
 */
#include "calc/results/schematic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include "calc/host/console.h"
#include "calc/host/dos_text.h"
#include "calc/results/markup_text.h"
#include "calc/results/schematic_frame.h"

namespace netcalc {
namespace {

constexpr double kLegendWidth = 260;  // px to the right of the network
// Beyond this many nodes only the supply points, the lowest node and the nodes below the
// target (below zero for a check) are labelled: a label on every node is unreadable there.
constexpr std::size_t kMostLabelledNodes = 300;
// Beyond this many sections the picture is drawn compact: the sections of one look (colour
// step, width, kind) as one path, no element or hover title per section or node (the
// page's tables hold the values), so that a town of 10^5 sections stays a few megabytes.
constexpr std::size_t kMostSectionElements = 20000;
// Steps 0 to 23 span the shares 0 to 1: a share of 0.5 gives lround(11.5) = 12 and is drawn as
// 12/23, about 0.52. More steps give finer colours but more paths.
constexpr int kCompactColourSteps = 24;

// How a section is drawn: a new pipe solid, an existing one kept dashed, an existing one
// replaced by another size solid over a grey band (its cancelled pipe).
enum class Look { kNew, kExisting, kReplaced };
// The four flags of new and prospective sections decide alone; the pipe is compared with the given
// one only for the rest.
Look lookOf(const SectionResult& s) {
  if (s.flag == kNewSection || s.flag == kNewFixed || s.flag == kProspective ||
      s.flag == kProspectiveFixed) {
    return Look::kNew;
  }
  return s.pipe == s.givenPipe ? Look::kExisting : Look::kReplaced;
}
// A replaced section shares the class of a new one; the grey band that the callers draw beneath it
// tells them apart.
const char* lookClass(Look look) {
  return look == Look::kExisting ? "section existing" : "section";
}

}  // namespace

// Each character is replaced once, so text already escaped must not be passed again: "&lt;" would
// become "&amp;lt;". Apostrophes stay as they are, so an attribute holding the result needs double
// quotes.
std::string escapeXml(std::string_view text) {
  std::string out;
  for (char c : markupText(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

const char* unitText(const NetworkResults& r) { return r.mediumHigh ? "кгс/см²" : "кгс/м²"; }

// One path per section, its id counted from s1 in the order of r.sections. Both end nodes must be
// in positions, since at() throws for a missing one.
void drawSections(const NetworkResults& r, const NodePositions& positions, const Frame& f,
                  std::string& out) {
  const PipeWidths widths = pipeWidths(r);
  int index = 0;
  for (const SectionResult& s : r.sections) {
    ++index;
    const Point &a = positions.at(s.from()), &b = positions.at(s.to());
    const double x1 = f.x(a), y1 = f.y(a), x2 = f.x(b), y2 = f.y(b);
    const Look look = lookOf(s);
    const double width = widths.width(f, s.outerDiameter);
    // The band goes out before the pipe so that the pipe lies on top. It shows 1.5 px plus half
    // the pipe's width on either side: a 4 px pipe gets a band of 11 px.
    if (look == Look::kReplaced) {
      out +=
          formatText("<path class=\"cancelled\" d=\"M%.1f %.1fL%.1f %.1f\" stroke-width=\"%.2f\"/>",
                     x1, y1, x2, y2, 2 * width + 3);
    }
    // The middle vertex carries the flow arrow.
    out += formatText(
        "<path id=\"s%d\" class=\"%s\" d=\"M%.1f %.1fL%.1f %.1fL%.1f %.1f\" "
        "stroke=\"%s\" stroke-width=\"%.2f\">",
        index, lookClass(look), x1, y1, (x1 + x2) / 2, (y1 + y2) / 2, x2, y2,
        pressureColour(f.colourShare(std::min(s.startPressure, s.endPressure))).c_str(), width);
    // The title must stay inside the path element for a browser to show it on hovering, so the
    // path is closed only after it.
    out += formatText(
        "<title>Участок %d: %d → %d, %d м, %.1f м³/ч, %.2f → %.2f %s, труба %.0f x %.2f</title>"
        "</path>\n",
        index, s.from(), s.to(), s.length, static_cast<double>(s.flow),
        static_cast<double>(s.pressureFrom()), static_cast<double>(s.pressureTo()), unitText(r),
        static_cast<double>(s.outerDiameter), static_cast<double>(s.wall));
  }
}

// The compact form: one path per look, colour step and width, no arrows and no titles.
void drawSectionsCompact(const NetworkResults& r, const NodePositions& positions, const Frame& f,
                         std::string& out) {
  const PipeWidths widths = pipeWidths(r);
  // The width is a whole number of hundredths, so strokes that would print alike with two decimals
  // share a key and a path.
  struct Key {
    int look, colour;
    long width;  // 1/100 px
    // The look is compared first, so the bands, stored with look -1, come first in the map and are
    // painted beneath all pipes.
    bool operator<(const Key& o) const {
      return std::tie(look, colour, width) < std::tie(o.look, o.colour, o.width);
    }
  };
  std::map<Key, std::string> paths;
  for (const SectionResult& s : r.sections) {
    const Point &a = positions.at(s.from()), &b = positions.at(s.to());
    const double share = f.colourShare(std::min(s.startPressure, s.endPressure));
    // A share that is not finite cannot be rounded to a step, so it gets -1, outside the steps 0
    // to 23.
    const int colour =
        std::isfinite(share)
            ? static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (kCompactColourSteps - 1)))
            : -1;
    const long width = std::lround(100 * widths.width(f, s.outerDiameter));
    // Each segment opens with its own M, so segments can be joined in one path without a line
    // between them. Whole pixels keep the text short.
    const std::string segment = formatText("M%.0f %.0fL%.0f %.0f", f.x(a), f.y(a), f.x(b), f.y(b));
    const Look look = lookOf(s);
    // The same band as in drawSections, in hundredths: a 4 px pipe is 400 here and its band 1100,
    // that is 11 px. Colour 0 is only a filler, as the bands take their grey from the style.
    if (look == Look::kReplaced) paths[{-1, 0, 2 * width + 300}] += segment;
    paths[{static_cast<int>(look), colour, width}] += segment;
  }
  for (const auto& [key, d] : paths) {
    if (key.look < 0) {
      out += formatText("<path class=\"cancelled\" stroke-width=\"%.2f\" d=\"",
                        static_cast<double>(key.width) / 100);
    } else {
      // Turns the step back into a share, 23 into 1; step -1 becomes NaN, which pressureColour
      // draws grey.
      const double share = key.colour < 0
                               ? std::numeric_limits<double>::quiet_NaN()
                               : static_cast<double>(key.colour) / (kCompactColourSteps - 1);
      out += formatText("<path class=\"%s compact\" stroke=\"%s\" stroke-width=\"%.2f\" d=\"",
                        lookClass(static_cast<Look>(key.look)), pressureColour(share).c_str(),
                        static_cast<double>(key.width) / 100);
    }
    out += d + "\"/>\n";
  }
}

void drawMarks(const NetworkResults& r, const NodePositions& positions, const Frame& f,
               std::string& out) {
  // The squares are centred on their nodes: a node radius of 3 gives a side of 12, from 6 px left
  // of the node to 6 px right.
  const double side = 4 * f.nodeRadius;
  int number = 0;
  for (const SourceResult& s : r.sources) {
    // Counted before the skip below, so a supply point without a position still uses up its number
    // and the others keep theirs.
    ++number;
    const auto it = positions.find(s.node);
    if (it == positions.end()) continue;
    const double x = f.x(it->second), y = f.y(it->second);
    out += formatText(
        "<rect class=\"source\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>"
        "<text class=\"mark\" x=\"%.1f\" y=\"%.1f\">Источник %d</text>\n",
        x - side / 2, y - side / 2, side, side, x + side / 2 + 2, y + side / 2 + f.fontSize,
        number);
  }
  // With no nodes in the results there is no ring, even if positions happens to hold
  // r.lowest.node.
  if (const auto it = positions.find(r.lowest.node); it != positions.end() && !r.nodes.empty()) {
    const double x = f.x(it->second), y = f.y(it->second);
    out += formatText(
        "<circle class=\"lowest\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>"
        "<text class=\"mark lowest-label\" x=\"%.1f\" y=\"%.1f\">мин. %.2f %s</text>\n",
        x, y, 2.5 * f.nodeRadius, x + 2.5 * f.nodeRadius + 2, y + 2.5 * f.nodeRadius + f.fontSize,
        static_cast<double>(r.lowest.pressure), unitText(r));
  }
}

// Whether a node is labelled when not all are: a supply point, the lowest, one below the
// target (below zero for a check).
bool labelled(const NetworkResults& r, const NodeResult& n) {
  // A NaN pressure fails both comparisons, so such a node is labelled only as the lowest or as a
  // supply point.
  if (n.node == r.lowest.node || n.pressure < r.lowest.target || n.pressure < 0) return true;
  return std::any_of(r.sources.begin(), r.sources.end(),
                     [&](const SourceResult& s) { return s.node == n.node; });
}

void drawNodes(const NetworkResults& r, const NodePositions& positions, const Frame& f,
               std::string& out) {
  // The limit counts sections, not nodes, so that the circles disappear together with the single
  // section paths. The labels below have their own limit and remain in the compact form.
  if (r.sections.size() <= kMostSectionElements) {
    for (const NodeResult& n : r.nodes) {
      const Point& p = positions.at(n.node);
      out += formatText(
          "<circle id=\"n%d\" class=\"node\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\">"
          "<title>Узел %d: %.2f %s</title></circle>\n",
          n.node, f.x(p), f.y(p), f.nodeRadius, n.node, static_cast<double>(n.pressure),
          unitText(r));
    }
  }
  const bool all = r.nodes.size() <= kMostLabelledNodes;
  for (const NodeResult& n : r.nodes) {
    if (!all && !labelled(r, n)) continue;
    const Point& p = positions.at(n.node);
    // The number sits up and to the right of the circle, clear of its edge: 4 px each way for a
    // radius of 3.
    out += formatText("<text class=\"label\" x=\"%.1f\" y=\"%.1f\">%d</text>\n",
                      f.x(p) + f.nodeRadius + 1, f.y(p) - f.nodeRadius - 1, n.node);
  }
}

// The colour scale with its ticks, the pipe widths in use and the marks.
double drawLegend(const NetworkResults& r, const Frame& f, std::string& out) {
  // The group is shifted sideways only, so every y below is a height in the whole picture. The bar
  // runs from 70 to 270.
  const double left = f.width + 10, barTop = kMargin + 30, barHeight = 200;
  out += formatText("<g id=\"legend\" class=\"legend\" transform=\"translate(%.1f 0)\">\n", left);
  out += formatText("<text x=\"0\" y=\"%.1f\" class=\"legend-title\">Давление, %s</text>\n",
                    kMargin + 10, unitText(r));
  out += formatText(
      "<rect x=\"0\" y=\"%.1f\" width=\"20\" height=\"%.1f\" fill=\"url(#pressure-scale)\" "
      "stroke=\"#666\"/>\n",
      barTop, barHeight);
  constexpr int kTicks = 5;
  // Ticks run from the top down: t = 0 is pMax at y = 70, t = 1 a share of 0.75 at 120, t = 4 pMin
  // at 270.
  for (int t = 0; t < kTicks; ++t) {
    const double share = 1.0 - static_cast<double>(t) / (kTicks - 1);
    const double y = barTop + barHeight * t / (kTicks - 1);
    out += formatText(
        "<line x1=\"20\" y1=\"%.1f\" x2=\"26\" y2=\"%.1f\" stroke=\"#666\"/>"
        "<text x=\"30\" y=\"%.1f\">%.2f</text>\n",
        y, y, y + 4, f.pMin + (f.pMax - f.pMin) * share);
  }
  double y = barTop + barHeight + 40;
  out += formatText("<text x=\"0\" y=\"%.1f\" class=\"legend-title\">Трубы, мм</text>\n", y);
  // Taken from the sections, as for the drawing itself, so a sample line is as thick as that pipe
  // in the picture.
  const PipeWidths widths = pipeWidths(r);
  for (const MetalRow& row : r.metal.rows) {
    y += 20;
    out += formatText(
        "<line x1=\"0\" y1=\"%.1f\" x2=\"40\" y2=\"%.1f\" stroke=\"#555\" stroke-width=\"%.2f\"/>"
        "<text x=\"50\" y=\"%.1f\">%.0f x %.2f</text>\n",
        y, y, widths.width(f, row.outerDiameter), y + 4, static_cast<double>(row.outerDiameter),
        static_cast<double>(row.wall));
  }
  y += 34;
  out += formatText(
      "<rect class=\"source\" x=\"14\" y=\"%.1f\" width=\"12\" height=\"12\"/>"
      "<text x=\"50\" y=\"%.1f\">источник</text>\n",
      y - 6, y + 4);
  y += 24;
  out += formatText(
      "<circle class=\"lowest\" cx=\"20\" cy=\"%.1f\" r=\"7\"/>"
      "<text x=\"50\" y=\"%.1f\">наименьшее давление</text>\n",
      y, y + 4);
  // The point at x = 20 is there to carry the arrow. The samples that follow use the compact
  // class, which switches the arrow off.
  y += 24;
  out += formatText(
      "<path class=\"section\" d=\"M0 %.1fL20 %.1fL40 %.1f\" stroke=\"#555\" "
      "stroke-width=\"2\"/><text x=\"50\" y=\"%.1f\">направление потока</text>\n",
      y, y, y, y + 4);
  y += 24;
  out += formatText(
      "<path class=\"section compact\" d=\"M0 %.1fL40 %.1f\" stroke=\"#555\" stroke-width=\"2\"/>"
      "<text x=\"50\" y=\"%.1f\">новый участок</text>\n",
      y, y, y + 4);
  y += 24;
  out += formatText(
      "<path class=\"section existing compact\" d=\"M0 %.1fL40 %.1f\" stroke=\"#555\" "
      "stroke-width=\"2\"/><text x=\"50\" y=\"%.1f\">существующий</text>\n",
      y, y, y + 4);
  y += 24;
  // The band follows the rule of drawSections: 2 * 2 + 3 = 7 for a 2 px line.
  out += formatText(
      "<path class=\"cancelled\" d=\"M0 %.1fL40 %.1f\" stroke-width=\"7\"/>"
      "<path class=\"section compact\" d=\"M0 %.1fL40 %.1f\" stroke=\"#555\" "
      "stroke-width=\"2\"/><text x=\"50\" y=\"%.1f\">замена (старая труба - серым)</text>\n",
      y, y, y, y, y + 4);
  out += "</g>\n";
  // The lower edge the legend needs: 504 px without pipe rows, and 20 more for each row.
  return y + kMargin;
}

// The gradient runs from y = 1 up to y = 0, which puts the first, low-pressure stop at the foot of
// the bar, in line with the ticks.
void writeDefinitions(const Frame& f, std::string& out) {
  out += "<defs>\n<linearGradient id=\"pressure-scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
  for (int i = 0; i < kColourStops; ++i) {
    out += formatText("<stop offset=\"%.2f\" stop-color=\"%s\"/>\n",
                      static_cast<double>(i) / (kColourStops - 1),
                      colourHex(kPressureColours[i]).c_str());
  }
  out += "</linearGradient>\n";
  // userSpaceOnUse keeps the arrow at f.arrow px whatever the stroke width, and refX and refY put
  // its centre on the vertex.
  out += formatText(
      "<marker id=\"flow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" markerWidth=\"%.1f\" "
      "markerHeight=\"%.1f\" markerUnits=\"userSpaceOnUse\" orient=\"auto\">"
      "<path d=\"M0 0L10 5L0 10z\" fill=\"#333\"/></marker>\n</defs>\n",
      f.arrow, f.arrow);
  // Order matters: .existing must follow .section to replace its round caps, which would lengthen
  // the dashes and fill the 4 px gaps on wide strokes. A stroke or stroke-width set here for
  // .section would override the attributes written on each path.
  out += formatText(
      "<style>\n"
      ".section{fill:none;stroke-linecap:round;marker-mid:url(#flow)}\n"
      ".section.compact{marker-mid:none}\n"
      ".existing{stroke-dasharray:6 4;stroke-linecap:butt}\n"
      ".cancelled{fill:none;stroke:#bbb;stroke-linecap:round}\n"
      ".node{fill:#fff;stroke:#333;stroke-width:1}\n"
      ".source{fill:#1a9641;stroke:#0b3d1a}\n"
      ".lowest{fill:none;stroke:#d7191c;stroke-width:2.5}\n"
      "text{font-family:sans-serif;font-size:%.1fpx;fill:#222}\n"
      ".label,.mark{paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}\n"
      ".mark{font-weight:bold}\n"
      ".legend text{font-size:13px}\n.legend .legend-title{font-weight:bold}\n"
      "</style>\n",
      f.fontSize);
}

}  // namespace

// The body is built before the svg tag, because the picture's height is known only once the legend
// is drawn.
std::string schematicSvg(const NetworkResults& r, const NodePositions& positions) {
  const Frame f = frameFor(r, positions);
  std::string body;
  // A rough guess at the size to spare repeated growth: 10 sections and 10 nodes reserve 12096
  // bytes.
  body.reserve(400 * (r.sections.size() + r.nodes.size()) + 4096);
  writeDefinitions(f, body);
  body += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n<g id=\"sections\">\n";
  if (r.sections.size() <= kMostSectionElements) {
    drawSections(r, positions, f, body);
  } else {
    drawSectionsCompact(r, positions, f, body);
  }
  body += "</g>\n<g id=\"marks\">\n";
  drawMarks(r, positions, f, body);
  body += "</g>\n<g id=\"nodes\">\n";
  drawNodes(r, positions, f, body);
  body += "</g>\n";
  const double legendHeight = drawLegend(r, f, body);
  const double width = f.width + 10 + kLegendWidth;
  // A small network can be lower than its legend, so the taller of the two sets the height.
  const double height = std::max(f.height, legendHeight);
  return formatText(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
             "viewBox=\"0 0 %.0f %.0f\">\n",
             width, height, width, height) +
         body + "</svg>\n";
}

}  // namespace netcalc
