#include "calc/results/study_output.h"

#include <cmath>

#include "calc/results/csv_output.h"

namespace netcalc {

ResultsJson outagesJson(const NetworkResults& results) {
  ResultsJson rows = ResultsJson::array();
  for (const OutageRow& o : results.studies.rows) {
    ResultsJson row;
    row["section"] = o.section;
    row["settled"] = o.settled;
    if (o.settled) row["lowest"] = {{"node", o.lowestNode}, {"pressure", o.lowestPressure}};
    ResultsJson cut = ResultsJson::array();
    for (int32_t n : o.cutOff) cut.push_back(n);
    row["cut_off"] = {{"nodes", cut}, {"load_m3h", o.cutOffLoad}};
    if (o.settled) {
      row["below_target"] = o.belowTarget;
      row["worst_shortfall"] = o.worstShortfall;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool hasReserve(const NetworkResults& results, std::size_t entry) {
  const std::vector<float>& reserve = results.studies.reserve;
  return entry < reserve.size() && std::isfinite(reserve[entry]);
}

std::string outagesCsv(const NetworkResults& results) {
  const char* unit = results.mediumHigh ? "kgf_cm2" : "kgf_m2";
  std::string out = "rank,section,settled,lowest_node,lowest_pressure_" + std::string(unit) +
                    ",cut_off_nodes,cut_off_load_m3h,below_target,worst_shortfall_" + unit + "\r\n";
  int rank = 0;
  for (const OutageRow& o : results.studies.rows) {
    out += std::to_string(++rank) + "," + std::to_string(o.section) + ",";
    if (!o.settled) {
      out += "0,,,,,,\r\n";
      continue;
    }
    out += "1," + std::to_string(o.lowestNode) + "," + shortestFloat(o.lowestPressure) + "," +
           std::to_string(o.cutOff.size()) + "," + shortestFloat(o.cutOffLoad) + "," +
           std::to_string(o.belowTarget) + "," + shortestFloat(o.worstShortfall) + "\r\n";
  }
  return out;
}

}  // namespace netcalc
