#include "calc/results/schematic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "calc/host/console.h"
#include "calc/host/dos_text.h"
#include "calc/results/markup_text.h"
#include "calc/results/schematic_frame.h"

namespace netcalc {
namespace {

constexpr double kLegendWidth = 260;  // px to the right of the network

// Outside text for XML and HTML, made fit for markup and escaped.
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

const char* unitText(const NetworkResults& r) { return r.mediumHigh ? "кгс/см²" : "кгс/м²"; }

void drawSections(const NetworkResults& r, const NodePositions& positions, const Frame& f,
                  std::string& out) {
  const PipeWidths widths = pipeWidths(r);
  int index = 0;
  for (const SectionResult& s : r.sections) {
    ++index;
    const Point &a = positions.at(s.from()), &b = positions.at(s.to());
    const double x1 = f.x(a), y1 = f.y(a), x2 = f.x(b), y2 = f.y(b);
    // The middle vertex carries the flow arrow.
    out += formatText(
        "<path id=\"s%d\" class=\"section\" d=\"M%.1f %.1fL%.1f %.1fL%.1f %.1f\" "
        "stroke=\"%s\" stroke-width=\"%.2f\">",
        index, x1, y1, (x1 + x2) / 2, (y1 + y2) / 2, x2, y2,
        pressureColour(f.colourShare(std::min(s.startPressure, s.endPressure))).c_str(),
        widths.width(f, s.outerDiameter));
    out += formatText(
        "<title>Участок %d: %d → %d, %d м, %.1f м³/ч, %.2f → %.2f %s, труба %.0f x %.2f</title>"
        "</path>\n",
        index, s.from(), s.to(), s.length, static_cast<double>(s.flow),
        static_cast<double>(s.pressureFrom()), static_cast<double>(s.pressureTo()), unitText(r),
        static_cast<double>(s.outerDiameter), static_cast<double>(s.wall));
  }
}

void drawMarks(const NetworkResults& r, const NodePositions& positions, const Frame& f,
               std::string& out) {
  const double side = 4 * f.nodeRadius;
  int number = 0;
  for (const SourceResult& s : r.sources) {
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
  if (const auto it = positions.find(r.lowest.node); it != positions.end() && !r.nodes.empty()) {
    const double x = f.x(it->second), y = f.y(it->second);
    out += formatText(
        "<circle class=\"lowest\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>"
        "<text class=\"mark lowest-label\" x=\"%.1f\" y=\"%.1f\">мин. %.2f %s</text>\n",
        x, y, 2.5 * f.nodeRadius, x + 2.5 * f.nodeRadius + 2, y + 2.5 * f.nodeRadius + f.fontSize,
        static_cast<double>(r.lowest.pressure), unitText(r));
  }
}

void drawNodes(const NetworkResults& r, const NodePositions& positions, const Frame& f,
               std::string& out) {
  for (const NodeResult& n : r.nodes) {
    const Point& p = positions.at(n.node);
    out += formatText(
        "<circle id=\"n%d\" class=\"node\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\">"
        "<title>Узел %d: %.2f %s</title></circle>\n",
        n.node, f.x(p), f.y(p), f.nodeRadius, n.node, static_cast<double>(n.pressure), unitText(r));
  }
  for (const NodeResult& n : r.nodes) {
    const Point& p = positions.at(n.node);
    out += formatText("<text class=\"label\" x=\"%.1f\" y=\"%.1f\">%d</text>\n",
                      f.x(p) + f.nodeRadius + 1, f.y(p) - f.nodeRadius - 1, n.node);
  }
}

// The colour scale with its ticks, the pipe widths in use and the marks.
double drawLegend(const NetworkResults& r, const Frame& f, std::string& out) {
  const double left = f.width + 10, barTop = kMargin + 30, barHeight = 200;
  out += formatText("<g id=\"legend\" class=\"legend\" transform=\"translate(%.1f 0)\">\n", left);
  out += formatText("<text x=\"0\" y=\"%.1f\" class=\"legend-title\">Давление, %s</text>\n",
                    kMargin + 10, unitText(r));
  out += formatText(
      "<rect x=\"0\" y=\"%.1f\" width=\"20\" height=\"%.1f\" fill=\"url(#pressure-scale)\" "
      "stroke=\"#666\"/>\n",
      barTop, barHeight);
  constexpr int kTicks = 5;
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
  y += 24;
  out += formatText(
      "<path class=\"section\" d=\"M0 %.1fL20 %.1fL40 %.1f\" stroke=\"#555\" "
      "stroke-width=\"2\"/><text x=\"50\" y=\"%.1f\">направление потока</text>\n",
      y, y, y, y + 4);
  out += "</g>\n";
  return y + kMargin;
}

void writeDefinitions(const Frame& f, std::string& out) {
  out += "<defs>\n<linearGradient id=\"pressure-scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
  for (int i = 0; i < kColourStops; ++i) {
    out += formatText("<stop offset=\"%.2f\" stop-color=\"%s\"/>\n",
                      static_cast<double>(i) / (kColourStops - 1),
                      colourHex(kPressureColours[i]).c_str());
  }
  out += "</linearGradient>\n";
  out += formatText(
      "<marker id=\"flow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" markerWidth=\"%.1f\" "
      "markerHeight=\"%.1f\" markerUnits=\"userSpaceOnUse\" orient=\"auto\">"
      "<path d=\"M0 0L10 5L0 10z\" fill=\"#333\"/></marker>\n</defs>\n",
      f.arrow, f.arrow);
  out += formatText(
      "<style>\n"
      ".section{fill:none;stroke-linecap:round;marker-mid:url(#flow)}\n"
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

std::string schematicSvg(const NetworkResults& r, const NodePositions& positions) {
  const Frame f = frameFor(r, positions);
  std::string body;
  body.reserve(400 * (r.sections.size() + r.nodes.size()) + 4096);
  writeDefinitions(f, body);
  body += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n<g id=\"sections\">\n";
  drawSections(r, positions, f, body);
  body += "</g>\n<g id=\"marks\">\n";
  drawMarks(r, positions, f, body);
  body += "</g>\n<g id=\"nodes\">\n";
  drawNodes(r, positions, f, body);
  body += "</g>\n";
  const double legendHeight = drawLegend(r, f, body);
  const double width = f.width + 10 + kLegendWidth;
  const double height = std::max(f.height, legendHeight);
  return formatText(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
             "viewBox=\"0 0 %.0f %.0f\">\n",
             width, height, width, height) +
         body + "</svg>\n";
}

std::string schematicHtml(const NetworkResults& r, const std::string& svg,
                          const std::string& dataFileName) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Схема сети " +
      escapeXml(dataFileName) +
      "</title>\n<style>\n"
      "body{font-family:sans-serif;margin:16px;color:#222}\n"
      "table{border-collapse:collapse;margin-bottom:12px}\n"
      "th,td{padding:2px 8px;text-align:left;vertical-align:top}\n"
      "td.num{text-align:right;font-variant-numeric:tabular-nums}\n"
      "table.metal th,table.metal td{border:1px solid #ccc}\n"
      "svg{max-width:100%;height:auto;border:1px solid #ccc}\n"
      "</style>\n</head>\n<body>\n<h1>Схема сети " +
      escapeXml(dataFileName) + "</h1>\n<table class=\"header\">\n";
  for (int i = 0; i < kHeaderLineCount; ++i) {
    std::string label = kHeaderLabels[i];
    label.erase(label.find_last_not_of(' ') + 1);
    std::string text = r.headerLines[i];
    if (!text.empty() && text.back() == '\n') text.pop_back();
    out +=
        "<tr><th>" + escapeXml(label) + "</th><td>" + escapeXml(cp866ToUtf8(text)) + "</td></tr>\n";
  }
  out += "</table>\n<h2>Итоги расчета</h2>\n<table class=\"summary\">\n";
  out += r.design() ? formatText(
                          "<tr><th>Расчет</th><td>проектирование, наименьшее давление "
                          "%.2f %s</td></tr>\n",
                          static_cast<double>(r.minPressure), unitText(r))
                    : std::string("<tr><th>Расчет</th><td>проверка</td></tr>\n");
  out += formatText("<tr><th>Общий расход</th><td>%.1f м³/ч</td></tr>\n",
                    static_cast<double>(r.totalFlow));
  out += formatText("<tr><th>Наименьшее давление</th><td>%.2f %s в узле %d</td></tr>\n",
                    static_cast<double>(r.lowest.pressure), unitText(r), r.lowest.node);
  out +=
      "</table>\n<h3>Металлоемкость сети</h3>\n<table class=\"metal\">\n"
      "<tr><th rowspan=\"2\">Диаметр x толщина, мм</th><th colspan=\"2\">Проектируемые</th>"
      "<th colspan=\"2\">В том числе 1-я очередь</th><th colspan=\"2\">Существующие "
      "сохраняемые</th><th colspan=\"2\">Существующие аннулируемые</th>"
      "<th colspan=\"2\">Проект+Сущ. сохраняемые</th></tr>\n<tr>";
  for (int g = 0; g < kMetalValues / 2; ++g) out += "<th>длина, км</th><th>вес, т</th>";
  out += "</tr>\n";
  const auto values = [&](const MetalValues& v) {
    for (int k = 0; k < kMetalValues; ++k) {
      out += formatText(k % 2 == 0 ? "<td class=\"num\">%.3f</td>" : "<td class=\"num\">%.2f</td>",
                        static_cast<double>(v[k]));
    }
    out += "</tr>\n";
  };
  for (const MetalRow& row : r.metal.rows) {
    out += formatText("<tr><td>%.0f x %.2f</td>", static_cast<double>(row.outerDiameter),
                      static_cast<double>(row.wall));
    values(row.values);
  }
  out += "<tr><th>Всего</th>";
  values(r.metal.totals);
  out += "</table>\n";
  // The picture inline, without its XML declaration.
  const std::size_t svgStart = svg.find("<svg");
  out += svgStart == std::string::npos ? svg : svg.substr(svgStart);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace netcalc
