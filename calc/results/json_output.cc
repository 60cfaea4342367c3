/*
 * Streams one run's gathered results as a single indented JSON document. writeResultsJson opens
 * the root object and passes one JsonWriter through the helpers of the unnamed namespace, so the
 * order of its calls is the order of the members in the output. The helpers share that writer as
 * their state: each adds to the object that is open and closes what it opened, so an unmatched
 * begin or end would shift the nesting of all that follows. The steady state and the outages are
 * written only when the results hold them. resultsJson takes the same path into a string stream.
 */
#include "calc/results/json_output.h"

#include <sstream>
#include <utility>

#include "calc/host/dos_text.h"
#include "calc/results/json_writer.h"
#include "calc/results/markup_text.h"
#include "calc/results/study_output.h"

namespace netcalc {
namespace {

// The metal-table columns of the report after diameter and wall: length (km) and weight (t)
// of each group.
constexpr const char* kMetalColumns[kMetalValues] = {
    "designed_km", "designed_t",  "first_stage_km", "first_stage_t",    "kept_km",
    "kept_t",      "annulled_km", "annulled_t",     "designed_kept_km", "designed_kept_t"};

// A header line in UTF-8 without its line end, fit for markup.
std::string headerText(const std::string& cp866) {
  std::string line = cp866;
  // One line end at most is removed; the empty test must come first, because back() is undefined
  // on an empty string.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return markupText(cp866ToUtf8(line));
}

// Reals are written as float, each in the shortest form that reads back as the same float;
// values held as double are narrowed first.
float real(double value) { return static_cast<float>(value); }

void network(JsonWriter& j, const NetworkResults& r, const std::string& dataFileName) {
  j.key("network").beginObject();
  j.member("data_file", markupText(dataFileName));
  j.key("header").beginArray();
  for (const std::string& line : r.headerLines) j.value(headerText(line));
  j.endArray();
  j.member("calculation", r.design() ? "design" : "check");
  j.member("code", r.calcCode);
  // The last decimal digit of the code: 23 gives variant 3. LargeView::calcCode composes the code
  // the same way, ten times the network kind plus the variant.
  j.member("variant", r.calcCode % 10);
  j.member("pressure_class", r.mediumHigh ? "medium_high" : "low");
  j.member("min_pressure", r.minPressure);
  // Pressure members carry no unit in their names, unlike length_m or flow_m3h, so a reader needs
  // this member to interpret them.
  j.member("pressure_unit", pressureUnit(r));
  j.endObject();
}

void sections(JsonWriter& j, const NetworkResults& r) {
  j.key("sections").beginArray();
  int index = 0;
  for (const SectionResult& s : r.sections) {
    j.beginObject();
    // Incremented before it is written, so the first section is 1.
    j.member("index", ++index);
    j.member("start", s.start);
    j.member("end", s.end);
    j.member("length_m", s.length);
    j.member("flow_m3h", s.flow);
    j.member("from", s.from());
    j.member("to", s.to());
    j.member("pressure_from", s.pressureFrom());
    j.member("pressure_to", s.pressureTo());
    j.key("pipe").beginObject();
    j.member("number", s.pipe).member("outer_mm", s.outerDiameter).member("wall_mm", s.wall);
    j.endObject();
    j.member("flag", s.flag);
    j.endObject();
  }
  j.endArray();
}

void nodesAndSources(JsonWriter& j, const NetworkResults& r) {
  j.key("nodes").beginArray();
  for (std::size_t k = 0; k < r.nodes.size(); ++k) {
    j.beginObject().member("node", r.nodes[k].node).member("pressure", r.nodes[k].pressure);
    // The reserve is found by the node's place in r.nodes, not by its number, so the two arrays
    // must keep the same order. A node without a reserve lacks the member altogether instead of
    // having a null.
    if (hasReserve(r, k)) j.member("reserve_m3h", r.studies.reserve[k]);
    j.endObject();
  }
  j.endArray();
  j.key("sources").beginArray();
  for (const SourceResult& s : r.sources) {
    j.beginObject().member("node", s.node).member("pressure", s.pressure);
    j.member("flow_m3h", s.flow).endObject();
  }
  j.endArray();
}

void metalValues(JsonWriter& j, const MetalValues& values) {
  // Names and values are paired by position, so kMetalColumns must follow the order of
  // MetalValues. Rows and totals both come through here and so get the same names.
  for (int v = 0; v < kMetalValues; ++v) j.member(kMetalColumns[v], values[v]);
}

void metal(JsonWriter& j, const MetalTable& table) {
  j.key("metal").beginObject();
  j.key("rows").beginArray();
  for (const MetalRow& row : table.rows) {
    j.beginObject().member("outer_mm", row.outerDiameter).member("wall_mm", row.wall);
    metalValues(j, row.values);
    j.endObject();
  }
  j.endArray();
  // Written even when the table has no rows; rows is then an empty array.
  j.key("totals").beginObject();
  metalValues(j, table.totals);
  j.endObject();
  j.endObject();
}

void figures(JsonWriter& j, const RunFigures& f) {
  // A phase timed twice keeps its first place and its last time, as in an object built by key.
  std::vector<std::pair<std::string, float>> times;
  for (const PhaseTime& t : f.phaseTimes) {
    auto at = times.begin();
    while (at != times.end() && at->first != t.phase) ++at;
    // JsonWriter does not look for repeated keys, so duplicates have to be merged before writing.
    // Phases a 1.0, b 2.0, a 3.0 come out as a 3.0, b 2.0.
    if (at == times.end()) {
      times.emplace_back(t.phase, real(t.seconds));
    } else {
      at->second = real(t.seconds);
    }
  }
  j.key("figures").beginObject();
  j.member("refinement_passes", f.refinementPasses);
  j.member("balancings", f.balancings);
  j.member("balancing_sweeps", f.balancingSweeps);
  j.member("load_scale_m3h", f.loadScale);
  j.member("precise_solves", f.preciseSolves);
  j.member("newton_steps", f.newtonSteps);
  // Without real() the double overload of value() would be chosen and write up to 17 digits,
  // unlike the float members around it.
  j.member("precise_imbalance_m3h", real(f.preciseImbalance));
  j.member("precise_residual", real(f.preciseResidual));
  j.key("phase_seconds").beginObject();
  for (const auto& [phase, seconds] : times) j.member(phase, seconds);
  j.endObject();
  j.endObject();
}

// --verify: the result beside the precise steady state of its final sizes, in file numbers
// and the user's unit.
void steadyState(JsonWriter& j, const SteadyStateCheck& c) {
  j.key("steady_state").beginObject();
  j.key("lowest").beginObject();
  j.member("node", c.lowestNode).member("pressure", real(c.lowestPressure)).endObject();
  j.member("target", real(c.target));
  j.member("meets_target", c.meetsTarget);
  j.key("max_flow_deviation").beginObject();
  j.member("index", c.flowDeviationSection);
  j.member("percent", real(c.flowDeviationPercent));
  j.member("m3h", real(c.flowDeviation));
  j.member("share_of_total", real(c.flowDeviationShare));
  j.endObject();
  j.key("reversed").beginArray();
  for (int32_t s : c.reversed) j.value(s);
  j.endArray();
  j.member("reversed_left_out", c.reversedLeftOut);
  j.key("max_pressure_deviation").beginObject();
  j.member("node", c.pressureDeviationNode).member("value", real(c.pressureDeviation));
  j.endObject();
  j.member("iterations", c.iterations);
  j.member("residual", real(c.residual));
  j.endObject();
}

// The minimum, the target and the lowest node repeat members written elsewhere in the document, so
// that the verdict can be read alone. They are taken from the same fields of r, which keeps the
// copies equal.
void verdict(JsonWriter& j, const NetworkResults& r) {
  const Verdict& v = r.verdict;
  j.key("verdict").beginObject();
  j.member("meets_minimum", v.meetsMinimum);
  j.member("meets_target", v.meetsTarget);
  j.member("minimum", r.minPressure);
  j.member("target", r.lowest.target);
  j.key("lowest").beginObject();
  j.member("node", r.lowest.node).member("pressure", r.lowest.pressure).endObject();
  j.member("negative_pressure_nodes", v.negativePressureNodes);
  j.member("nodes_below_target", v.nodesBelowTarget);
  j.endObject();
}

}  // namespace

void writeResultsJson(std::ostream& out, const NetworkResults& r, const std::string& dataFileName) {
  TextOut text(out);
  // The writer holds a reference to text, so text has to be declared first and outlive it.
  JsonWriter j(text, 2);
  j.beginObject();
  j.member("program", kProgram);
  j.member("schema_version", kSchemaVersion);
  network(j, r, dataFileName);
  sections(j, r);
  nodesAndSources(j, r);
  j.member("total_flow_m3h", r.totalFlow);
  j.key("lowest").beginObject();
  j.member("node", r.lowest.node).member("pressure", r.lowest.pressure);
  j.member("target", r.lowest.target).endObject();
  verdict(j, r);
  metal(j, r.metal);
  // The test also guards the dereference. Without a check the member is absent, not null.
  if (r.steadyState) steadyState(j, *r.steadyState);
  // Runs while the root object is open and must leave it open, since figures adds its member to
  // the same object.
  if (r.studies.outages) writeOutagesJson(j, r);
  figures(j, r.figures);
  j.endObject();
  // Goes straight to text, as the root is already closed and the line end is not a JSON value.
  text.append('\n');
}

std::string resultsJson(const NetworkResults& results, const std::string& dataFileName) {
  std::ostringstream out;
  writeResultsJson(out, results, dataFileName);
  // Calling str() on an rvalue stream lets the string take over the buffer, which spares a second
  // copy of a large document.
  return std::move(out).str();
}

}  // namespace netcalc
