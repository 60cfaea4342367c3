/*
 * Writes the outage study as a JSON member and as a CSV table, one entry per studied section in
 * the order of the stored rows, and tells whether a reserve value exists. Results that need a
 * settled calculation are left out or left blank otherwise.
 */
#include "calc/results/study_output.h"

#include <cmath>

#include "calc/results/csv_output.h"
#include "calc/results/json_writer.h"

namespace netcalc {

void writeOutagesJson(JsonWriter& j, const NetworkResults& results) {
  j.key("outages").beginArray();
  for (const OutageRow& o : results.studies.rows) {
    j.beginObject().member("section", o.section).member("settled", o.settled);
    // An unsettled outage has no lowest node or shortfall here, but its cut-off nodes and load are
    // still written.
    if (o.settled) {
      j.key("lowest").beginObject();
      j.member("node", o.lowestNode).member("pressure", o.lowestPressure).endObject();
    }
    j.key("cut_off").beginObject().key("nodes").beginArray();
    for (int32_t n : o.cutOff) j.value(n);
    j.endArray().member("load_m3h", o.cutOffLoad).endObject();
    if (o.settled)
      j.member("below_target", o.belowTarget).member("worst_shortfall", o.worstShortfall);
    j.endObject();
  }
  j.endArray();
}

// False for an entry past the end, so also when no reserves were stored, and for a NaN or infinite
// value.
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
      // The 0 and six empty fields follow rank and section, which keeps the row at the header's
      // nine columns.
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
