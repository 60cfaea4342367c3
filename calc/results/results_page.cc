/*
 * Builds one self-contained HTML page from a finished calculation, with its style, script and SVG
 * picture inside the page itself. schematicHtml fixes the order of the page: the helpers read the
 * same NetworkResults and append to one growing string, so the order of the calls is the order on
 * paper. The section and node tables share one rule for cutting long lists, and number cells carry
 * an unrounded sort value that the script reads in the browser. The pressure profile comes from a
 * shortest-path search over the sections, which is then drawn as a graph and repeated as a table.
 * Velocity, loss per km and the profile path are worked out here from the gathered values; the
 * results themselves are not changed.
 */
#include "calc/results/results_page.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <queue>
#include <utility>

#include "calc/host/console.h"
#include "calc/host/dos_text.h"
#include "calc/results/schematic.h"
#include "calc/results/study_page.h"

namespace netcalc {
namespace {

// Beyond this many rows a table holds the rows of lowest pressure (the JSON and CSV have
// them all), so that the page of a town of 10^5 sections stays a few megabytes.
constexpr std::size_t kMostTableRows = 2000;

// UTF-8 text with a superscript for the page, unlike pressureUnit, which gives the ASCII form.
const char* unitText(const NetworkResults& r) { return r.mediumHigh ? "кгс/см²" : "кгс/м²"; }

// A pressure as the report gives it: to 0.01 kgf/m2, to 0.0001 kgf/cm2.
std::string pressureText(const NetworkResults& r, double p) {
  // The pattern must stay a plain one-number format, since p is its sole argument.
  return formatText(r.mediumHigh ? "%.4f" : "%.2f", p);
}

// A table cell with the value it sorts by.
std::string numberCell(double value, const std::string& text) {
  // A value that does not exist, such as the velocity in a pipe of size 0, shows as a dash. The
  // script reads the empty data-v as the lowest possible number, so these rows come first in an
  // ascending sort.
  if (!std::isfinite(value)) return "<td class=\"num\" data-v=\"\">—</td>";
  // Nine significant digits are enough to tell any two floats apart, so rows that look equal after
  // rounding still sort by their real values. The text goes in unescaped and must already be valid
  // HTML.
  return formatText("<td class=\"num\" data-v=\"%.9g\">", value) + text + "</td>";
}
// The pattern must take exactly one double. A value that is not finite is never formatted: the
// text stays empty and the other overload writes the dash.
std::string numberCell(double value, const char* pattern) {
  return numberCell(value, std::isfinite(value) ? formatText(pattern, value) : std::string());
}

// Only the last digit of the code, the calcVariant part, selects the text: code 21 gives 1, the
// case of the reduced lengths. Digits without a case of their own fall to the medium or high
// pressure text.
const char* variantText(int16_t code) {
  switch (code % 10) {
    case 0:
      return "путевые нагрузки";
    case 1:
      return "приведенные длины";
    case 2:
      return "коэффициенты застройки";
    default:
      return "сеть среднего или высокого давления";
  }
}

// What the section is in the design: a new pipe, an existing one kept, or an existing one
// replaced by another size (its old pipe cancelled).
enum class Kind { kNew, kExisting, kReplaced };
// The four flags tested here mean a new pipe whatever size was given; any other flag counts as
// existing. An existing pipe is then judged by comparing the chosen size with the given one, so
// one that had no given size (0) and now has a size shows as replaced.
Kind kindOf(const SectionResult& s) {
  if (s.flag == kNewSection || s.flag == kNewFixed || s.flag == kProspective ||
      s.flag == kProspectiveFixed) {
    return Kind::kNew;
  }
  return s.pipe == s.givenPipe ? Kind::kExisting : Kind::kReplaced;
}
const char* kindText(Kind k) {
  switch (k) {
    case Kind::kNew:
      return "новый";
    case Kind::kExisting:
      return "существующий";
    case Kind::kReplaced:
      return "замена существующего";
  }
  // Reached by no enumerator. The switch has no default, so that a compiler can warn when a new
  // Kind is left out.
  return "";
}

// Four outcomes: a design that reaches or misses its target, and a check with or without negative
// pressures. The text is gathered as plain text and escaped once at the end, so no markup may be
// put into it on the way.
std::string verdictBanner(const NetworkResults& r) {
  const Verdict& v = r.verdict;
  const std::string unit = unitText(r);
  const std::string lowest = pressureText(r, r.lowest.pressure) + " " + unit;
  std::string text;
  if (r.design()) {
    // For medium and high pressure the factor 0.98 applies to the square, so in the user's unit it
    // is its root: a minimum of 3 kgf/cm2 gives a target of 2.9698. At low pressure a minimum of
    // 100 gives 98.
    const std::string figures =
        formatText(" цели расчета %s (%s x минимум %s)", pressureText(r, r.lowest.target).c_str(),
                   r.mediumHigh ? "√0.98" : "0.98", pressureText(r, r.minPressure).c_str());
    if (v.meetsTarget) {
      text = "Требование выполнено: наименьшее давление " + lowest +
             formatText(" в узле %d не ниже", r.lowest.node) + figures;
      // The target lies a little below the minimum, so both can be true: with a minimum of 100 and
      // a target of 98, a lowest pressure of 99 meets the target and still gets this remark.
      if (!v.meetsMinimum) text += "; ниже самого минимума, в пределах допуска расчета";
    } else {
      text = "ВНИМАНИЕ: наименьшее давление " + lowest +
             formatText(" в узле %d ниже", r.lowest.node) + figures +
             formatText("; узлов ниже цели: %d", v.nodesBelowTarget);
      if (v.negativePressureNodes > 0) {
        text += formatText(", с давлением ниже нуля: %d", v.negativePressureNodes);
      }
    }
  } else if (v.negativePressureNodes == 0) {
    text = "Проверка: давлений ниже нуля нет; наименьшее давление " + lowest +
           formatText(" в узле %d", r.lowest.node);
  } else {
    text = formatText("ВНИМАНИЕ: давление ниже нуля, узлов: %d; наименьшее ",
                      v.negativePressureNodes) +
           lowest + formatText(" в узле %d", r.lowest.node);
  }
  // The colour and data-meets follow warns(), not meetsMinimum, so a design between its target and
  // its minimum stays green.
  const bool ok = !v.warns();
  return formatText("<p id=\"verdict\" class=\"verdict %s\" data-meets=\"%s\">", ok ? "ok" : "warn",
                    ok ? "true" : "false") +
         escapeXml(text) + "</p>\n";
}

void headerTable(const NetworkResults& r, std::string& out) {
  out += "<table class=\"header\">\n";
  for (int i = 0; i < kHeaderLineCount; ++i) {
    std::string label = kHeaderLabels[i];
    // The labels are padded with spaces to a fixed width for the text report; the page needs them
    // without the padding. The colon stays.
    label.erase(label.find_last_not_of(' ') + 1);
    std::string text = r.headerLines[i];
    // Only one closing newline is dropped, and the emptiness test must come first because back()
    // on an empty string is undefined.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // The header bytes are CP866 while the page declares UTF-8, so they are converted before they
    // are escaped.
    out +=
        "<tr><th>" + escapeXml(label) + "</th><td>" + escapeXml(cp866ToUtf8(text)) + "</td></tr>\n";
  }
  out += "</table>\n";
}

void settingsTables(const NetworkResults& r, std::string& out) {
  const std::string unit = unitText(r);
  out += "<h2>Исходные данные расчета</h2>\n<table class=\"settings\">\n";
  out += formatText("<tr><th>Вариант</th><td>код %d: %s</td></tr>\n", r.calcCode,
                    variantText(r.calcCode));
  // A --large calculation leaves the gas figures at 0; the row is then left out rather than
  // printed with zeros.
  if (r.gas.density > 0) {
    out += formatText(
        "<tr><th>Газ</th><td>плотность %.3f кг/м³, вязкость %.7f м²/с, коэффициент местных "
        "потерь %.2f</td></tr>\n",
        static_cast<double>(r.gas.density), static_cast<double>(r.gas.viscosity),
        static_cast<double>(r.gas.localLossFactor));
  }
  if (r.design()) {
    out += "<tr><th>Расчет</th><td>проектирование</td></tr>\n";
    out += "<tr><th>Минимальное давление</th><td>" + pressureText(r, r.minPressure) + " " + unit +
           "</td></tr>\n";
    out += "<tr><th>Цель расчета</th><td>" + pressureText(r, r.lowest.target) + " " + unit +
           (r.mediumHigh ? " (квадрат давления: 0.98 x квадрат минимума)" : " (0.98 x минимум)") +
           "</td></tr>\n";
  } else {
    out += "<tr><th>Расчет</th><td>проверка заданных диаметров</td></tr>\n";
  }
  out +=
      "</table>\n<table class=\"sources\">\n<thead><tr><th>Источник</th><th>Узел</th>"
      "<th>Давление, " +
      unit + "</th><th>Предел расхода, м³/ч</th><th>Подача, м³/ч</th></tr></thead>\n<tbody>\n";
  // Supply points are numbered from 1 in the order of their file records, so number 1 here is the
  // source from which the profile starts.
  int number = 0;
  for (const SourceResult& s : r.sources) {
    out += formatText("<tr><td>%d</td><td>%d</td>", ++number, s.node) +
           numberCell(s.pressure, pressureText(r, s.pressure)) + numberCell(s.flowLimit, "%.1f") +
           numberCell(s.flow, "%.1f") + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void summaryAndMetal(const NetworkResults& r, std::string& out) {
  out += "<h2>Итоги расчета</h2>\n<table class=\"summary\">\n";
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
  // One pair of headings for each of the five groups above, which span two columns each. The size
  // column has no cell in this row, because its heading spans both rows.
  for (int g = 0; g < kMetalValues / 2; ++g) out += "<th>длина, км</th><th>вес, т</th>";
  out += "</tr>\n";
  // Writes the ten value cells and closes the row; the caller must already have opened the row
  // with its first cell. Even positions are lengths in km with three decimals, odd ones weights in
  // t with two.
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
}

// The positions (0-based) of the rows a table shows: all, or beyond kMostTableRows those of
// lowest pressure, in their own order.
template <typename Pressure>
std::vector<std::size_t> shownRows(std::size_t count, Pressure pressure) {
  // The result holds positions, not copies, so callers can still derive the file record number
  // from them.
  std::vector<std::size_t> rows(count);
  for (std::size_t k = 0; k < count; ++k) rows[k] = k;
  if (count <= kMostTableRows) return rows;
  // Moves the 2000 lowest to the front without sorting the whole list, which matters for very
  // large networks. Equal pressures are decided by position, so the same results always give the
  // same rows. The comparison needs real numbers: a NaN would break its ordering.
  std::nth_element(rows.begin(), rows.begin() + kMostTableRows, rows.end(),
                   [&](std::size_t a, std::size_t b) {
                     return pressure(a) < pressure(b) || (pressure(a) == pressure(b) && a < b);
                   });
  // The cut must come before the sort: the chosen rows are the first 2000 only as nth_element left
  // them. Sorting by position then brings back the original order.
  rows.resize(kMostTableRows);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Empty when nothing was left out, so callers can insert it unconditionally. The noun is passed in
// the genitive plural that the Russian sentence needs.
std::string shownNote(std::size_t shown, std::size_t all, const char* what) {
  if (shown == all) return "";
  return formatText(
      "<p class=\"note\">Показаны %lld %s с наименьшим давлением из %lld; все - в результатах "
      "--json и --csv.</p>\n",
      static_cast<long long>(shown), what, static_cast<long long>(all));
}

void sectionTable(const NetworkResults& r, std::string& out) {
  const std::string unit = unitText(r);
  // A section ranks by the lower of its two end pressures, so one that drops into the critical
  // range at either end is kept.
  const std::vector<std::size_t> rows = shownRows(r.sections.size(), [&](std::size_t k) {
    return std::min(r.sections[k].startPressure, r.sections[k].endPressure);
  });
  out += "<h2>Участки</h2>\n" + shownNote(rows.size(), r.sections.size(), "участков") +
         "<table id=\"section-table\" class=\"sortable\">\n<thead><tr><th>N п/п</th><th>Начало</th>"
         "<th>Конец</th><th>Длина, м</th><th>Расход, м³/ч</th><th>Труба, мм</th>"
         "<th>Давление в начале, " +
         unit + "</th><th>Давление в конце, " + unit +
         "</th><th>Скорость, м/с</th><th>Потери на км, " + unit +
         "</th><th>Участок</th></tr></thead>\n<tbody>\n";
  for (const std::size_t k : rows) {
    const SectionResult& s = r.sections[k];
    // As the report: the end with the higher pressure first, the file's start when equal.
    const bool startFirst = !(s.endPressure > s.startPressure);
    // Nodes and pressures must be swapped by the same test, or a pressure would stand beside the
    // wrong node. A section from 7 at 180 to 9 at 200 is shown as 9, 7, 200, 180.
    const int32_t first = startFirst ? s.start : s.end, second = startFirst ? s.end : s.start;
    const float p1 = startFirst ? s.startPressure : s.endPressure;
    const float p2 = startFirst ? s.endPressure : s.startPressure;
    // The number is the record's position in the data file, from 1, and keeps its value when the
    // table is cut or sorted. The pipe column shows diameter and wall but sorts by outer diameter
    // alone.
    out +=
        formatText("<tr><td class=\"num\" data-v=\"%lld\">%lld</td>", static_cast<long long>(k + 1),
                   static_cast<long long>(k + 1)) +
        numberCell(first, "%.0f") + numberCell(second, "%.0f") + numberCell(s.length, "%.0f") +
        numberCell(s.flow, "%.2f") +
        numberCell(s.outerDiameter, formatText("%.0f x %.2f", static_cast<double>(s.outerDiameter),
                                               static_cast<double>(s.wall))) +
        numberCell(p1, pressureText(r, p1)) + numberCell(p2, pressureText(r, p2)) +
        numberCell(sectionVelocity(s, r.mediumHigh), "%.2f") +
        numberCell(lossPerKm(s), r.mediumHigh ? "%.4f" : "%.2f") + "<td>" + kindText(kindOf(s)) +
        "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void nodeTable(const NetworkResults& r, std::string& out) {
  const std::vector<std::size_t> rows =
      shownRows(r.nodes.size(), [&](std::size_t k) { return r.nodes[k].pressure; });
  out += "<h2>Узлы</h2>\n" + shownNote(rows.size(), r.nodes.size(), "узлов") +
         "<table id=\"node-table\" class=\"sortable\">\n<thead><tr><th>Узел</th><th>Давление, " +
         std::string(unitText(r)) + "</th></tr></thead>\n<tbody>\n";
  for (const std::size_t k : rows) {
    const NodeResult& n = r.nodes[k];
    // Marks both kinds of node that the verdict counts: below the target and below zero.
    const bool low = n.pressure < r.lowest.target || n.pressure < 0;
    out += std::string(low ? "<tr class=\"low\">" : "<tr>") + numberCell(n.node, "%.0f") +
           numberCell(n.pressure, pressureText(r, n.pressure)) + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// Pressure against distance, with the target as a line (a design's), and the same points
// in a table for print.
void profileSection(const NetworkResults& r, std::string& out) {
  const std::vector<ProfilePoint> points = pressureProfile(r);
  // No path, no heading: the whole part is left out when the source and the lowest node are not
  // connected.
  if (points.empty()) return;
  out += formatText("<h2>Давление вдоль пути от источника 1 до узла %d</h2>\n", r.lowest.node);
  constexpr double kWidth = 800, kHeight = 280, kLeft = 70, kRight = 20, kTop = 20, kBottom = 40;
  // The range starts from the target, or from 0 for a check, and only widens, so the target line
  // or the zero level always falls inside the graph.
  double pLow = r.design() ? r.lowest.target : 0, pHigh = pLow;
  for (const ProfilePoint& p : points) {
    pLow = std::min(pLow, static_cast<double>(p.pressure));
    pHigh = std::max(pHigh, static_cast<double>(p.pressure));
  }
  // If all pressures equal the starting value the range would be empty and y would divide by zero;
  // one unit of height is added instead.
  if (!(pHigh > pLow)) pHigh = pLow + 1;
  // When the lowest node is the source itself the path is a single point at distance 0; a length
  // of at least 1 m keeps x from dividing by zero.
  const double length = std::max(points.back().distance, 1.0);
  // The plot is 800 - 70 - 20 = 710 wide: distance 0 falls at x = 70, half the path at 425 and its
  // end at 780.
  const auto x = [&](double d) { return kLeft + (kWidth - kLeft - kRight) * d / length; };
  // SVG's y grows downwards, so the highest pressure maps to the top: pHigh to y = 20, pLow to 20
  // + 220 = 240.
  const auto y = [&](double p) {
    return kTop + (kHeight - kTop - kBottom) * (pHigh - p) / (pHigh - pLow);
  };
  out += formatText(
      "<svg id=\"profile\" width=\"%.0f\" height=\"%.0f\" "
      "viewBox=\"0 0 %.0f %.0f\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"#fff\"/>\n",
      kWidth, kHeight, kWidth, kHeight);
  out += formatText(
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#444\"/>"
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#444\"/>\n",
      kLeft, kTop, kLeft, kHeight - kBottom, kLeft, kHeight - kBottom, kWidth - kRight,
      kHeight - kBottom);
  out += formatText("<text x=\"%.1f\" y=\"%.1f\">%s</text><text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                    4.0, y(pHigh) + 4, pressureText(r, pHigh).c_str(), 4.0, y(pLow) + 4,
                    pressureText(r, pLow).c_str());
  out += formatText(
      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.0f м</text>"
      "<text x=\"%.1f\" y=\"%.1f\">0</text>\n",
      kWidth - kRight, kHeight - 12, length, kLeft, kHeight - 12);
  if (r.design()) {
    out += formatText(
        "<line id=\"profile-target\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" "
        "stroke=\"#d7191c\" stroke-dasharray=\"6 4\"/><text x=\"%.1f\" y=\"%.1f\" "
        "fill=\"#d7191c\">цель %s</text>\n",
        kLeft, y(r.lowest.target), kWidth - kRight, y(r.lowest.target), kLeft + 6,
        y(r.lowest.target) - 4, pressureText(r, r.lowest.target).c_str());
  }
  // The curve takes every point of the path, even when the marks below are thinned out.
  std::string line;
  for (const ProfilePoint& p : points) {
    line += formatText("%s%.1f,%.1f", line.empty() ? "" : " ", x(p.distance), y(p.pressure));
  }
  out +=
      "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"#2c7bb6\" stroke-width=\"2\"/>\n";
  // A path of very many nodes keeps every step-th point (and the last) as a mark and a row.
  const std::size_t step = (points.size() + kMostTableRows - 1) / kMostTableRows;
  // The step is the point count divided by 2000, rounded up, so up to 2000 points are all kept.
  // For 5000 points it is 3: positions 0, 3 to 4998 give 1667 marks.
  std::vector<ProfilePoint> marked;
  for (std::size_t k = 0; k < points.size(); k += step) marked.push_back(points[k]);
  // Adds the lowest node when the steps miss it. With 5000 points the last position is 4999, and
  // 4999 % 3 is 1, so it is appended; without the test it could appear twice.
  if ((points.size() - 1) % step != 0) marked.push_back(points.back());
  for (const ProfilePoint& p : marked) {
    out += formatText(
        "<circle class=\"profile-point\" cx=\"%.1f\" cy=\"%.1f\" r=\"3\" data-node=\"%d\" "
        "data-distance=\"%.1f\" data-pressure=\"%.9g\" fill=\"#2c7bb6\"/>\n",
        x(p.distance), y(p.pressure), p.node, p.distance, static_cast<double>(p.pressure));
  }
  out +=
      "</svg>\n<table id=\"profile-table\" class=\"sortable\">\n<thead><tr><th>Узел</th>"
      "<th>Расстояние, м</th><th>Давление, " +
      std::string(unitText(r)) + "</th></tr></thead>\n<tbody>\n";
  for (const ProfilePoint& p : marked) {
    out += "<tr>" + numberCell(p.node, "%.0f") + numberCell(p.distance, "%.0f") +
           numberCell(p.pressure, pressureText(r, p.pressure)) + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// Sorting by a click on a heading (numbers by their data-v), and pan (drag) and zoom (mouse
// wheel) of the picture by its viewBox.
constexpr char kScript[] = R"(<script>
(function () {
  function key(cell) {
    var v = cell.getAttribute('data-v');
    return v === null ? cell.textContent : (v === '' ? -Number.MAX_VALUE : parseFloat(v));
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (head, column) {
      head.addEventListener('click', function () {
        var up = head.getAttribute('data-sort') !== 'up';
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute('data-sort'); });
        head.setAttribute('data-sort', up ? 'up' : 'down');
        var body = table.tBodies[0], rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) {
          var x = key(a.cells[column]), y = key(b.cells[column]);
          return (x < y ? -1 : x > y ? 1 : 0) * (up ? 1 : -1);
        });
        rows.forEach(function (row) { body.appendChild(row); });
      });
    });
  });
  var svg = document.querySelector('#picture svg');
  if (!svg) return;
  var box = svg.viewBox.baseVal, drag = null;
  svg.addEventListener('wheel', function (e) {
    e.preventDefault();
    var r = svg.getBoundingClientRect(), k = e.deltaY < 0 ? 0.8 : 1.25;
    var px = box.x + (e.clientX - r.left) / r.width * box.width;
    var py = box.y + (e.clientY - r.top) / r.height * box.height;
    box.x = px - (px - box.x) * k; box.y = py - (py - box.y) * k;
    box.width *= k; box.height *= k;
  }, {passive: false});
  svg.addEventListener('mousedown', function (e) { drag = [e.clientX, e.clientY]; e.preventDefault(); });
  window.addEventListener('mouseup', function () { drag = null; });
  window.addEventListener('mousemove', function (e) {
    if (!drag) return;
    var r = svg.getBoundingClientRect();
    box.x -= (e.clientX - drag[0]) / r.width * box.width;
    box.y -= (e.clientY - drag[1]) / r.height * box.height;
    drag = [e.clientX, e.clientY];
  });
})();
</script>
)";

// The data-sort arrows appear once the script sets that attribute on a heading. In print, the
// heading row repeats on each page, rows are not split, and the verdict keeps its background
// colour.
constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:16px;color:#222}\n"
    "table{border-collapse:collapse;margin-bottom:12px}\n"
    "th,td{padding:2px 8px;text-align:left;vertical-align:top}\n"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}\n"
    "table.metal th,table.metal td,table.sortable th,table.sortable td,table.sources th,"
    "table.sources td{border:1px solid #ccc}\n"
    "table.sortable th{cursor:pointer;background:#f3f3f3}\n"
    "table.sortable th[data-sort=up]::after{content:' \\25B2'}\n"
    "table.sortable th[data-sort=down]::after{content:' \\25BC'}\n"
    "tr.low td{color:#b10000}\n"
    ".verdict{padding:8px 12px;font-weight:bold;border-radius:4px}\n"
    ".verdict.ok{background:#dff2d8;border:2px solid #1a9641}\n"
    ".verdict.warn{background:#fde0dd;border:2px solid #d7191c}\n"
    "#picture svg{max-width:100%;height:auto;border:1px solid #ccc;cursor:grab}\n"
    "#profile{max-width:100%;height:auto;border:1px solid #ccc}\n"
    "footer{margin-top:16px;color:#555;font-size:90%}\n"
    "@page{size:A4;margin:12mm}\n"
    "@media print{body{margin:0;font-size:9pt}#picture svg{max-height:180mm;border:none}"
    "table{page-break-inside:auto}tr{page-break-inside:avoid}thead{display:table-header-group}"
    ".verdict{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n";

}  // namespace

// Mean gas velocity in m/s. The flow is taken as a volume at atmospheric pressure and shrunk to
// the mean pressure in the pipe. With an outer diameter of 108 and a wall of 4 the bore is 0.1 m,
// so 100 m3/h gives about 3.54 m/s at atmospheric pressure and half that at twice the absolute
// pressure.
double sectionVelocity(const SectionResult& s, bool mediumHigh) {
  const double bore = (static_cast<double>(s.outerDiameter) - 2.0 * s.wall) / 1000;  // m
  const double atmosphere = mediumHigh ? kAtmosphereKgfCm2 : kAtmosphereKgfM2;
  // The held pressures are gauge pressures, so the atmosphere in the same unit is added to their
  // mean.
  const double absolute = atmosphere + (static_cast<double>(s.startPressure) + s.endPressure) / 2;
  // Written as negated comparisons so that a NaN is caught too. A section without a size has bore
  // 0 and ends here; the table then shows a dash.
  if (!(bore > 0) || !(absolute > 0)) return std::numeric_limits<double>::quiet_NaN();
  const double area = std::numbers::pi * bore * bore / 4;
  return static_cast<double>(s.flow) / 3600 * (atmosphere / absolute) / area;
}

// The absolute difference, so the direction of flow does not matter: from 200 to 180 over 400 m
// gives 50 per km. A length of 0 gives 0 instead of a division by zero.
double lossPerKm(const SectionResult& s) {
  if (s.length <= 0) return 0;
  return std::fabs(static_cast<double>(s.startPressure) - s.endPressure) * 1000 / s.length;
}

// The shortest way by pipe length from the first supply point to the node of lowest pressure, in
// that order. Empty when either end is unknown or no path joins them. If both are the same node,
// the result is one point at distance 0.
std::vector<ProfilePoint> pressureProfile(const NetworkResults& r) {
  if (r.sources.empty() || r.nodes.empty()) return {};
  std::map<int32_t, std::size_t> index;
  // Numbers the nodes 0, 1, 2 in list order. These numbers are used as positions in r.nodes at the
  // end, which holds only while no node number occurs twice.
  for (const NodeResult& n : r.nodes) index.emplace(n.node, index.size());
  const auto from = index.find(r.sources[0].node), to = index.find(r.lowest.node);
  if (from == index.end() || to == index.end()) return {};
  // Dijkstra over the sections by their lengths.
  std::vector<std::vector<std::pair<std::size_t, double>>> next(index.size());
  // Each section is entered both ways, since the search ignores the direction of flow. One whose
  // end is not in the node list is skipped.
  for (const SectionResult& s : r.sections) {
    const auto a = index.find(s.start), b = index.find(s.end);
    if (a == index.end() || b == index.end()) continue;
    next[a->second].push_back({b->second, static_cast<double>(s.length)});
    next[b->second].push_back({a->second, static_cast<double>(s.length)});
  }
  constexpr double kFar = std::numeric_limits<double>::infinity();
  std::vector<double> distance(index.size(), kFar);
  // index.size() is no valid position and stands for "no predecessor". The starting node keeps it,
  // which is what ends the walk back.
  std::vector<std::size_t> previous(index.size(), index.size());
  using Entry = std::pair<double, std::size_t>;
  // std::greater turns the queue into a smallest-first one; the distance stands first in the pair
  // so that it decides the order.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  distance[from->second] = 0;
  queue.push({0, from->second});
  while (!queue.empty()) {
    const auto [d, n] = queue.top();
    queue.pop();
    // A node is queued again whenever a shorter way is found, and its older entries stay in the
    // queue. They are recognised by their larger distance and dropped.
    if (d > distance[n]) continue;
    // The first valid removal of the target has its final distance, provided that no length is
    // negative, so the rest of the network need not be searched.
    if (n == to->second) break;
    for (const auto& [m, length] : next[n]) {
      if (d + length < distance[m]) {
        distance[m] = d + length;
        previous[m] = n;
        queue.push({distance[m], m});
      }
    }
  }
  if (distance[to->second] == kFar) return {};
  std::vector<ProfilePoint> points;
  // Follows the predecessors from the lowest node back to the source, so the points come out in
  // reverse and are turned round afterwards.
  for (std::size_t n = to->second; n != index.size(); n = previous[n]) {
    const NodeResult& node = r.nodes[n];
    points.push_back({node.node, distance[n], node.pressure});
  }
  std::reverse(points.begin(), points.end());
  return points;
}

std::string schematicHtml(const NetworkResults& r, const std::string& svg,
                          const std::string& dataFileName) {
  std::string out;
  // Only an estimate to avoid repeated copying while the page grows: the picture, about 300 bytes
  // per shown row and 16 KB for the rest. A wrong guess costs time, not correctness.
  out.reserve(svg.size() +
              300 * (std::min(r.sections.size(), kMostTableRows) +
                     std::min(r.nodes.size(), kMostTableRows)) +
              16384);
  out +=
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Схема сети " +
      escapeXml(dataFileName) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n" +
      "<h1>Схема сети " + escapeXml(dataFileName) + "</h1>\n";
  out += verdictBanner(r);
  headerTable(r, out);
  settingsTables(r, out);
  summaryAndMetal(r, out);
  // The picture inline, without its XML declaration.
  const std::size_t svgStart = svg.find("<svg");
  out += "<h2>Схема сети</h2>\n<div id=\"picture\">\n";
  // An XML declaration has no place inside an HTML body. The picture goes in as markup, unescaped;
  // if no svg tag is found, the text is inserted whole.
  out += svgStart == std::string::npos ? svg : svg.substr(svgStart);
  out += "</div>\n";
  profileSection(r, out);
  sectionTable(r, out);
  nodeTable(r, out);
  studiesHtml(r, out);
  out += "<footer>" + std::string(kProgram);
  // The time is left out when the driver has not set it, which keeps the page the same from run to
  // run in tests.
  if (!r.calculatedAt.empty()) out += ", расчет " + escapeXml(r.calculatedAt);
  out += "</footer>\n";
  // Must follow the tables and the picture: the script looks them up as soon as it runs and would
  // find nothing if it stood earlier.
  out += kScript;
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace netcalc
