/*
 * Appends the studies' part of the results page in a fixed order: the choice of colouring, the
 * table of outages, the data as a script object, then the script that repaints the picture. The
 * order matters because the script looks up the table rows and radio buttons and reads studyData
 * as soon as the browser reaches it. Rows, pressures and reserves are tied together by position
 * alone: a row's index picks its set of pressures, and an index within that set is a node's place
 * in r.nodes. Values that are not finite travel as null.
 */
#include "calc/results/study_page.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "calc/host/console.h"
#include "calc/results/schematic.h"
#include "calc/results/schematic_frame.h"

namespace netcalc {
namespace {

// Rows of the outage table beyond which the rest are left to the JSON and CSV.
constexpr std::size_t kMostOutageRows = 1000;

// A value for the page's script: a number, or null for none.
std::string jsValue(float v) { return std::isfinite(v) ? formatText("%.7g", v) : "null"; }

// Keeps a place for each value, since the script finds a node's value by its index: {1.5, NaN, 2}
// becomes [1.5,null,2]. An empty vector gives [].
std::string jsArray(const std::vector<float>& values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += ',';
    out += jsValue(values[k]);
  }
  return out + "]";
}

// The flag also picks the unit in the table's heading, so the decimals and the unit must change
// together.
std::string pressureText(const NetworkResults& r, float p) {
  return formatText(r.mediumHigh ? "%.4f" : "%.2f", static_cast<double>(p));
}

// data-v holds the value to nine significant digits, enough to tell any two floats apart, while
// the cell shows the rounded text. The text is not escaped, so it must be free of markup, as the
// formatted numbers passed here are.
std::string numberCell(double value, const std::string& text) {
  return formatText("<td class=\"num\" data-v=\"%.9g\">", value) + text + "</td>";
}

void outageTable(const NetworkResults& r, std::string& out) {
  const StudyResults& study = r.studies;
  // The rows come worst first, so the cut drops the mildest: of 1200 outages the table shows 1000,
  // and the paragraph above it gives both numbers.
  const std::size_t shown = std::min(study.rows.size(), kMostOutageRows);
  // The set as given may name a file: its text is escaped like every name on the page.
  out += "<h2>Аварийные режимы</h2>\n<p>Набор: " + escapeXml(study.outageSet) +
         ", режимов: " + std::to_string(study.rows.size());
  if (shown < study.rows.size()) out += " (в таблице " + std::to_string(shown) + " худших)";
  out += formatText(
      ". Щелчок по строке (первые %d) окрашивает схему по давлениям режима: отключенный участок - "
      "пунктиром, участки без питания - серым.</p>\n"
      "<p><button type=\"button\" id=\"outage-base\">Расчетный режим</button></p>\n",
      static_cast<int>(study.rowPressures.size()));
  out +=
      "<table id=\"outage-table\" class=\"sortable\">\n<thead><tr><th>Место</th>"
      "<th>Участок</th><th>Наименьшее давление, " +
      std::string(r.mediumHigh ? "кгс/см²" : "кгс/м²") +
      "</th><th>В узле</th><th>Отключено узлов</th><th>Их нагрузка, м³/ч</th>"
      "<th>Узлов ниже цели</th><th>Недобор</th></tr></thead>\n<tbody>\n";
  for (std::size_t k = 0; k < shown; ++k) {
    const OutageRow& o = study.rows[k];
    // Only the first rows have pressures kept. Just these get data-outage, the script's index into
    // rows and outSections: with 50 sets of pressures, k = 49 can be clicked and k = 50 is a plain
    // row.
    const bool paged = k < study.rowPressures.size();
    out += paged ? formatText("<tr class=\"outage%s\" data-outage=\"%d\">",
                              o.belowTarget > 0 || !o.cutOff.empty() ? " low" : "",
                              static_cast<int>(k))
                 : std::string("<tr>");
    out += numberCell(static_cast<double>(k + 1), std::to_string(k + 1)) +
           numberCell(o.section, std::to_string(o.section));
    // The other fields hold only their defaults here, and zeros would read as results. The single
    // cell spans the six columns left of the heading's eight, so a new column needs a wider span.
    if (!o.settled) {
      out += "<td colspan=\"6\">точный расчет потоков не сходится</td></tr>\n";
      continue;
    }
    out += numberCell(o.lowestPressure, pressureText(r, o.lowestPressure)) +
           numberCell(o.lowestNode, std::to_string(o.lowestNode)) +
           numberCell(static_cast<double>(o.cutOff.size()), std::to_string(o.cutOff.size())) +
           numberCell(o.cutOffLoad, formatText("%.2f", static_cast<double>(o.cutOffLoad))) +
           numberCell(o.belowTarget, std::to_string(o.belowTarget)) +
           numberCell(o.worstShortfall, pressureText(r, o.worstShortfall)) + "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// The data of the colourings: each section's two node entries, the base pressures, the
// pressures of the paged regimes and their sections, the reserves, the colour stops.
void studyData(const NetworkResults& r, std::string& out) {
  // From a node's file number to its index in r.nodes. The size is read before the insertion, so
  // nodes 10, 20, 30 get 0, 1, 2. This relies on distinct numbers: a repeated one adds nothing,
  // and later indexes would fall behind.
  std::map<int32_t, std::size_t> entry;
  for (const NodeResult& n : r.nodes) entry.emplace(n.node, entry.size());
  std::string ends = "[";
  for (std::size_t k = 0; k < r.sections.size(); ++k) {
    const auto a = entry.find(r.sections[k].start), b = entry.find(r.sections[k].end);
    if (k > 0) ends += ',';
    // A section with an end that is not among the nodes still takes its place, as null, which the
    // script skips: index k has to stay matched to the picture's element s(k+1). With nodes 10,
    // 20, 30, a section from 20 to 30 gives [1,2].
    ends += a == entry.end() || b == entry.end()
                ? "null"
                : "[" + std::to_string(a->second) + "," + std::to_string(b->second) + "]";
  }
  ends += "]";
  std::vector<float> base;
  for (const NodeResult& n : r.nodes) base.push_back(n.pressure);
  std::string rows = "[", sections = "[";
  // Set k belongs to row k, so rows must be at least as long as rowPressures.
  for (std::size_t k = 0; k < r.studies.rowPressures.size(); ++k) {
    if (k > 0) rows += ',', sections += ',';
    rows += jsArray(r.studies.rowPressures[k]);
    sections += std::to_string(r.studies.rows[k].section);
  }
  rows += "]", sections += "]";
  std::string stops = "[";
  // The colours go as decimal integers, which the script splits into bytes by shifts of 16, 8 and
  // 0. It blends two neighbouring stops, so there must be at least two.
  for (int k = 0; k < kColourStops; ++k) {
    if (k > 0) stops += ',';
    stops += std::to_string(kPressureColours[k]);
  }
  stops += "]";
  // A global variable, so that the separate script block after it can read it.
  out += "<script>\nvar studyData = {ends:" + ends + ",base:" + jsArray(base) + ",rows:" + rows +
         ",outSections:" + sections + ",reserve:" + jsArray(r.studies.reserve) + ",stops:" + stops +
         "};\n</script>\n";
}

// paint scales every outage by the range of the base pressures, so a colour means the same
// pressure in each regime: with a base of 100 to 300, 150 lies at 0.25 and 50 is clamped to 0. The
// reserve uses its own range. For pressures one null end turns the section grey; for the reserve
// the other end's value stands in. A range without width gives the last colour. Passing 0 as out
// dashes nothing, as sections count from 1.
constexpr char kStudyScript[] = R"(<script>
(function () {
  var d = studyData, stops = d.stops;
  function hex(rgb) { return '#' + ('00000' + rgb.toString(16)).slice(-6); }
  function colour(t) {
    if (t === null || isNaN(t)) return '#999999';
    t = Math.min(Math.max(t, 0), 1) * (stops.length - 1);
    var i = Math.min(Math.floor(t), stops.length - 2), f = t - i, rgb = 0;
    for (var shift = 16; shift >= 0; shift -= 8) {
      var a = (stops[i] >> shift) & 255, b = (stops[i + 1] >> shift) & 255;
      rgb += Math.round(a + (b - a) * f) * Math.pow(2, shift);
    }
    return hex(rgb);
  }
  function range(values) {
    var lo = Infinity, hi = -Infinity;
    values.forEach(function (v) { if (v !== null) { lo = Math.min(lo, v); hi = Math.max(hi, v); } });
    return [lo, hi];
  }
  var baseRange = range(d.base);
  // Each section by the lower of its ends' values (one end without a value: the other's).
  function paint(values, scale, out) {
    d.ends.forEach(function (ends, k) {
      var path = document.getElementById('s' + (k + 1));
      if (!path || !ends) return;
      var a = values[ends[0]], b = values[ends[1]];
      var v = a === null ? b : (b === null ? a : Math.min(a, b));
      if (scale === 'pressure' && (a === null || b === null)) v = null;
      var r = scale === 'pressure' ? baseRange : range(values);
      path.setAttribute('stroke', colour(v === null ? null : (r[1] > r[0] ? (v - r[0]) / (r[1] - r[0]) : 1)));
      path.style.strokeDasharray = k + 1 === out ? '6 4' : '';
    });
  }
  document.querySelectorAll('#outage-table tr.outage').forEach(function (row) {
    row.style.cursor = 'pointer';
    row.addEventListener('click', function () {
      var k = parseInt(row.getAttribute('data-outage'), 10);
      document.querySelectorAll('#outage-table tr.chosen').forEach(function (r) { r.classList.remove('chosen'); });
      row.classList.add('chosen');
      paint(d.rows[k], 'pressure', d.outSections[k]);
    });
  });
  var base = document.getElementById('outage-base');
  if (base) base.addEventListener('click', function () { paint(d.base, 'pressure', 0); });
  document.querySelectorAll('input[name=colouring]').forEach(function (input) {
    input.addEventListener('change', function () {
      if (input.value === 'reserve') paint(d.reserve, 'reserve', 0); else paint(d.base, 'pressure', 0);
    });
  });
})();
</script>
)";

}  // namespace

void studiesHtml(const NetworkResults& r, std::string& out) {
  const StudyResults& study = r.studies;
  if (!study.outages && study.reserve.empty()) return;
  if (!study.reserve.empty()) {
    out +=
        "<h2>Резерв нагрузки</h2>\n<p>Окраска схемы: "
        "<label><input type=\"radio\" name=\"colouring\" value=\"pressure\" checked> "
        "по давлению</label> <label><input type=\"radio\" name=\"colouring\" "
        "value=\"reserve\"> по резерву нагрузки узлов (наибольшая добавочная нагрузка в "
        "узле, м³/ч, при которой все узлы не ниже цели)</label></p>\n";
  }
  // Without the table there is no button and no row to click; the script tests for the button and
  // loops over no rows.
  if (study.outages) outageTable(r, out);
  out += "<style>#outage-table tr.chosen td{background:#e8f0ff}</style>\n";
  studyData(r, out);
  out += kStudyScript;
}

}  // namespace netcalc
