#include "calc/results/node_positions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "calc/results/node_layout.h"
#include "calc/results/result_files.h"

namespace netcalc {
namespace {

std::string_view nextField(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

template <typename T>
bool parseField(std::string_view field, T& value) {
  if (field.empty()) return false;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

// Every node on a circle in file-number order: the stand-in when the layout fails.
NodePositions circle(const NetworkResults& results, const NodePositions& given, double radius) {
  NodePositions positions = given;
  const double step =
      2 * std::numbers::pi / static_cast<double>(std::max<std::size_t>(1, results.nodes.size()));
  double angle = 0;
  for (const NodeResult& n : results.nodes) {
    positions.try_emplace(n.node, Point{radius * std::cos(angle), radius * std::sin(angle)});
    angle += step;
  }
  return positions;
}

}  // namespace

std::string positionsFileFor(const std::string& dataFileName) {
  return withExtension(dataFileName, ".xy");
}

NodePositions parseNodePositions(std::string_view text) {
  NodePositions positions;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int node = 0;
    Point p;
    if (parseField(nextField(line), node) && parseField(nextField(line), p.x) &&
        parseField(nextField(line), p.y) && nextField(line).empty() && node >= 1 &&
        std::isfinite(p.x) && std::isfinite(p.y)) {
      positions[node] = p;
    }
  }
  return positions;
}

NodePositions layoutNodes(const NetworkResults& results, const NodePositions& sideFile) {
  // Only the network's own nodes: a side file may hold others.
  NodePositions given;
  for (const NodeResult& n : results.nodes) {
    if (const auto it = sideFile.find(n.node); it != sideFile.end()) given.insert(*it);
  }
  double totalLength = 0;
  for (const SectionResult& s : results.sections) totalLength += s.length;
  // Layout unit: the mean section length, so that neato works on lengths near 1 inch.
  const double unit = results.sections.empty() ? 1 : totalLength / results.sections.size();
  if (given.size() == results.nodes.size()) return given;

  if (std::optional<NodePositions> laid = graphLayout(results, given, unit)) return *laid;
  return circle(results, given, unit);
}

}  // namespace netcalc
