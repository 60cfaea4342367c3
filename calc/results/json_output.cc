#include "calc/results/json_output.h"

#include <nlohmann/json.hpp>

#include "calc/host/dos_text.h"
#include "calc/results/markup_text.h"
#include "calc/results/study_output.h"

namespace netcalc {
namespace {

// Keys in the order written; reals as float, so that each is written in the shortest form
// that reads back as the same float.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

// The metal-table columns of the report after diameter and wall: length (km) and weight (t)
// of each group.
constexpr const char* kMetalColumns[kMetalValues] = {
    "designed_km", "designed_t",  "first_stage_km", "first_stage_t",    "kept_km",
    "kept_t",      "annulled_km", "annulled_t",     "designed_kept_km", "designed_kept_t"};

// A header line in UTF-8 without its line end, fit for markup.
std::string headerText(const std::string& cp866) {
  std::string line = cp866;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return markupText(cp866ToUtf8(line));
}

Json network(const NetworkResults& r, const std::string& dataFileName) {
  Json header = Json::array();
  for (const std::string& line : r.headerLines) header.push_back(headerText(line));
  Json n;
  n["data_file"] = markupText(dataFileName);
  n["header"] = header;
  n["calculation"] = r.design() ? "design" : "check";
  n["code"] = r.calcCode;
  n["variant"] = r.calcCode % 10;
  n["pressure_class"] = r.mediumHigh ? "medium_high" : "low";
  n["min_pressure"] = r.minPressure;
  n["pressure_unit"] = pressureUnit(r);
  return n;
}

Json sections(const NetworkResults& r) {
  Json rows = Json::array();
  int index = 0;
  for (const SectionResult& s : r.sections) {
    Json row;
    row["index"] = ++index;
    row["start"] = s.start;
    row["end"] = s.end;
    row["length_m"] = s.length;
    row["flow_m3h"] = s.flow;
    row["from"] = s.from();
    row["to"] = s.to();
    row["pressure_from"] = s.pressureFrom();
    row["pressure_to"] = s.pressureTo();
    row["pipe"] = {{"number", s.pipe}, {"outer_mm", s.outerDiameter}, {"wall_mm", s.wall}};
    row["flag"] = s.flag;
    rows.push_back(std::move(row));
  }
  return rows;
}

Json metalValues(float outer, float wall, const MetalValues& values) {
  Json row;
  row["outer_mm"] = outer;
  row["wall_mm"] = wall;
  for (int v = 0; v < kMetalValues; ++v) row[kMetalColumns[v]] = values[v];
  return row;
}

Json metal(const MetalTable& table) {
  Json rows = Json::array();
  for (const MetalRow& row : table.rows) {
    rows.push_back(metalValues(row.outerDiameter, row.wall, row.values));
  }
  Json totals;
  for (int v = 0; v < kMetalValues; ++v) totals[kMetalColumns[v]] = table.totals[v];
  return {{"rows", rows}, {"totals", totals}};
}

Json figures(const RunFigures& f) {
  Json times = Json::object();
  for (const PhaseTime& t : f.phaseTimes) times[t.phase] = static_cast<float>(t.seconds);
  Json j;
  j["refinement_passes"] = f.refinementPasses;
  j["balancings"] = f.balancings;
  j["balancing_sweeps"] = f.balancingSweeps;
  j["load_scale_m3h"] = f.loadScale;
  j["precise_solves"] = f.preciseSolves;
  j["newton_steps"] = f.newtonSteps;
  j["precise_imbalance_m3h"] = static_cast<float>(f.preciseImbalance);
  j["precise_residual"] = static_cast<float>(f.preciseResidual);
  j["phase_seconds"] = times;
  return j;
}

// --verify: the result beside the precise steady state of its final sizes, in file numbers
// and the user's unit.
Json steadyState(const SteadyStateCheck& c) {
  Json reversed = Json::array();
  for (int32_t s : c.reversed) reversed.push_back(s);
  Json j;
  j["lowest"] = {{"node", c.lowestNode}, {"pressure", static_cast<float>(c.lowestPressure)}};
  j["target"] = static_cast<float>(c.target);
  j["meets_target"] = c.meetsTarget;
  j["max_flow_deviation"] = {{"index", c.flowDeviationSection},
                             {"percent", static_cast<float>(c.flowDeviationPercent)},
                             {"m3h", static_cast<float>(c.flowDeviation)},
                             {"share_of_total", static_cast<float>(c.flowDeviationShare)}};
  j["reversed"] = reversed;
  j["reversed_left_out"] = c.reversedLeftOut;
  j["max_pressure_deviation"] = {{"node", c.pressureDeviationNode},
                                 {"value", static_cast<float>(c.pressureDeviation)}};
  j["iterations"] = c.iterations;
  j["residual"] = static_cast<float>(c.residual);
  return j;
}

}  // namespace

Json verdict(const NetworkResults& r) {
  const Verdict& v = r.verdict;
  Json j;
  j["meets_minimum"] = v.meetsMinimum;
  j["meets_target"] = v.meetsTarget;
  j["minimum"] = r.minPressure;
  j["target"] = r.lowest.target;
  j["lowest"] = {{"node", r.lowest.node}, {"pressure", r.lowest.pressure}};
  j["negative_pressure_nodes"] = v.negativePressureNodes;
  j["nodes_below_target"] = v.nodesBelowTarget;
  return j;
}

std::string resultsJson(const NetworkResults& r, const std::string& dataFileName) {
  Json doc;
  doc["program"] = kProgram;
  doc["schema_version"] = kSchemaVersion;
  doc["network"] = network(r, dataFileName);
  doc["sections"] = sections(r);
  Json nodes = Json::array();
  for (const NodeResult& n : r.nodes) {
    nodes.push_back({{"node", n.node}, {"pressure", n.pressure}});
    if (hasReserve(r, nodes.size() - 1))
      nodes.back()["reserve_m3h"] = r.studies.reserve[nodes.size() - 1];
  }
  doc["nodes"] = nodes;
  Json sources = Json::array();
  for (const SourceResult& s : r.sources) {
    sources.push_back({{"node", s.node}, {"pressure", s.pressure}, {"flow_m3h", s.flow}});
  }
  doc["sources"] = sources;
  doc["total_flow_m3h"] = r.totalFlow;
  doc["lowest"] = {
      {"node", r.lowest.node}, {"pressure", r.lowest.pressure}, {"target", r.lowest.target}};
  doc["verdict"] = verdict(r);
  doc["metal"] = metal(r.metal);
  if (r.steadyState) doc["steady_state"] = steadyState(*r.steadyState);
  if (r.studies.outages) doc["outages"] = outagesJson(r);
  doc["figures"] = figures(r.figures);
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace netcalc
