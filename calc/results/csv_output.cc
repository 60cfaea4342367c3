/*
 * Writes the sections and the nodes as comma-separated rows through a TextOut over the caller's
 * stream. Each row is a CsvRow object: its operators put the commas between fields, and its
 * destructor ends the line, so a row is finished when the object dies. The string versions run the
 * same writers over a string stream.
 */
#include "calc/results/csv_output.h"

#include <charconv>
#include <sstream>

#include "calc/results/study_output.h"
#include "calc/results/text_out.h"

namespace netcalc {
namespace {

constexpr char kLineEnd[] = "\r\n";

// One row. Every field is a number or a plain ASCII name, so none needs quoting.
class CsvRow {
 public:
  explicit CsvRow(TextOut& out) : out_(out) {}
  // For an unnamed CsvRow this runs at the end of the full statement, after its last field.
  ~CsvRow() { out_.append(kLineEnd); }
  CsvRow& operator<<(const char* name) {
    separate();
    out_.append(name);
    return *this;
  }
  CsvRow& operator<<(int value) {
    separate();
    out_.integer(value);
    return *this;
  }
  CsvRow& operator<<(float value) {
    separate();
    char text[32];
    // to_chars writes no terminating NUL, so the returned end pointer bounds the text.
    out_.append(std::string_view(text, std::to_chars(text, text + sizeof text, value).ptr));
    return *this;
  }

 private:
  void separate() {
    if (!first_) out_.append(',');
    first_ = false;
  }
  TextOut& out_;
  bool first_ = true;
};

}  // namespace

std::string shortestFloat(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void writeSectionsCsv(std::ostream& stream, const NetworkResults& results) {
  TextOut out(stream);
  const bool cm2 = results.mediumHigh;
  CsvRow(out) << "index"
              << "start"
              << "end"
              << "length_m"
              << "flow_m3h"
              << "from"
              << "to" << (cm2 ? "pressure_from_kgf_cm2" : "pressure_from_kgf_m2")
              << (cm2 ? "pressure_to_kgf_cm2" : "pressure_to_kgf_m2") << "pipe_number"
              << "outer_mm"
              << "wall_mm"
              << "flag";
  int index = 0;
  for (const SectionResult& s : results.sections) {
    // The index is raised before it is written, so rows count from 1.
    CsvRow(out) << ++index << s.start << s.end << s.length << s.flow << s.from() << s.to()
                << s.pressureFrom() << s.pressureTo() << s.pipe << s.outerDiameter << s.wall
                << s.flag;
  }
}

void writeNodesCsv(std::ostream& stream, const NetworkResults& results) {
  TextOut out(stream);
  const bool reserve = !results.studies.reserve.empty();
  {
    // The block ends the header's lifetime, and so its line, before the first node row starts.
    CsvRow header(out);
    header << "node" << (results.mediumHigh ? "pressure_kgf_cm2" : "pressure_kgf_m2");
    if (reserve) header << "reserve_m3h";
  }
  // k indexes both nodes and reserve, so the two must be in the same order.
  for (std::size_t k = 0; k < results.nodes.size(); ++k) {
    CsvRow row(out);
    row << results.nodes[k].node << results.nodes[k].pressure;
    // A supply point takes any load from its own supply: its reserve field stays empty.
    if (reserve && hasReserve(results, k)) row << results.studies.reserve[k];
    // An empty name still writes its comma, which keeps the column count equal to the header's:
    // node 7 at 0.5 gives "7,0.5,".
    if (reserve && !hasReserve(results, k)) row << "";
  }
}

std::string sectionsCsv(const NetworkResults& results) {
  std::ostringstream out;
  writeSectionsCsv(out, results);
  return std::move(out).str();
}

std::string nodesCsv(const NetworkResults& results) {
  std::ostringstream out;
  writeNodesCsv(out, results);
  return std::move(out).str();
}

}  // namespace netcalc
