#include "calc/results/csv_output.h"

#include <charconv>

namespace netcalc {
namespace {

constexpr char kLineEnd[] = "\r\n";

// Every field is a number or a plain ASCII name, so none needs quoting.
class CsvRow {
 public:
  explicit CsvRow(std::string& out) : out_(out) {}
  ~CsvRow() { out_ += kLineEnd; }
  CsvRow& operator<<(const char* name) { return field(name); }
  CsvRow& operator<<(int value) { return field(std::to_string(value)); }
  CsvRow& operator<<(float value) { return field(shortestFloat(value)); }

 private:
  CsvRow& field(const std::string& text) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += text;
    return *this;
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace

std::string shortestFloat(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string sectionsCsv(const NetworkResults& results) {
  std::string out;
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
    CsvRow(out) << ++index << s.start << s.end << s.length << s.flow << s.from() << s.to()
                << s.pressureFrom() << s.pressureTo() << s.pipe << s.outerDiameter << s.wall
                << s.flag;
  }
  return out;
}

std::string nodesCsv(const NetworkResults& results) {
  std::string out;
  CsvRow(out) << "node" << (results.mediumHigh ? "pressure_kgf_cm2" : "pressure_kgf_m2");
  for (const NodeResult& n : results.nodes) CsvRow(out) << n.node << n.pressure;
  return out;
}

}  // namespace netcalc
