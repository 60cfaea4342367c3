/*
 * Turns the text beside a data file into node coordinates and finds places for the nodes it leaves
 * out. readSideFile reads the bytes within a size limit, has them parsed for positions and a
 * coordinate system, and reports the outcome as a status. The positions then go to layoutNodes,
 * which chooses between the given points, placement from neighbours and a graph layout by how many
 * nodes there are and how many are placed. A circle is the last resort.
 */
#include "calc/results/node_positions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "calc/host/console.h"
#include "calc/model/messages.h"
#include "calc/model/sweep_guard.h"
#include "calc/results/node_layout.h"
#include "calc/results/node_placement.h"
#include "calc/results/result_files.h"

namespace netcalc {
namespace {

// Cuts the next field off the front of line: " 7 3.5" gives "7" and leaves " 3.5" for the next
// call. An empty result means that nothing but blanks was left, as a found field has at least one
// character.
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
  // The number must fill the field: "12a" stops at the a and is refused.
  return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

// A coordinate: nothing when the field is no number at all; false in drawable when it is
// one that is not a finite double (NaN, an infinity, beyond the range of a double).
std::optional<double> parseCoordinate(std::string_view field, bool& drawable) {
  double value = 0;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  // An empty field ends where it starts, so the pointer test alone would let it through.
  if (field.empty() || result.ptr != field.data() + field.size()) return std::nullopt;
  // A number out of range, such as 1e400, was still read to its end; it goes on as a number that
  // cannot be drawn.
  if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) return std::nullopt;
  drawable = result.ec == std::errc() && std::isfinite(value);
  return value;
}

// Every node on a circle in file-number order: the stand-in when the layout fails.
NodePositions circle(const NetworkResults& results, const NodePositions& given, double radius) {
  NodePositions positions = given;
  const double step =
      2 * std::numbers::pi / static_cast<double>(std::max<std::size_t>(1, results.nodes.size()));
  double angle = 0;
  for (const NodeResult& n : results.nodes) {
    // A given node keeps its point, yet the angle still moves on, so its slot stays free. Four
    // nodes stand a quarter turn apart, from (radius, 0) on.
    positions.try_emplace(n.node, Point{radius * std::cos(angle), radius * std::sin(angle)});
    angle += step;
  }
  return positions;
}

bool allFinite(const NodePositions& positions) {
  return std::all_of(positions.begin(), positions.end(), [](const auto& entry) {
    return std::isfinite(entry.second.x) && std::isfinite(entry.second.y);
  });
}

// The console line of a layout that may take long, wiped when it ends.
class LayoutProgress {
 public:
  explicit LayoutProgress(std::size_t nodes) {
    watch_ = nodes > kLeastNodesForProgress ? sweepWatch() : nullptr;
    if (watch_ == nullptr) return;
    const std::string line = formatText(msg::kLayoutProgress, static_cast<long>(nodes));
    // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are left out, so a
    // two-byte letter adds one and the wipe writes one blank per character.
    for (char c : line) width_ += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    watch_->show("\r" + line);
  }
  ~LayoutProgress() {
    if (watch_ != nullptr) watch_->show("\r" + std::string(width_, ' ') + "\r");
  }
  LayoutProgress(const LayoutProgress&) = delete;
  LayoutProgress& operator=(const LayoutProgress&) = delete;

 private:
  // A layout of fewer nodes takes about a second at most (sfdp on 6261 nodes: 1.2 s).
  static constexpr std::size_t kLeastNodesForProgress = 5000;
  SweepWatch* watch_ = nullptr;
  std::size_t width_ = 0;
};

}  // namespace

std::string positionsFileFor(const std::string& dataFileName) {
  return withExtension(dataFileName, ".xy");
}

PositionsText parseNodePositions(std::string_view text) {
  PositionsText parsed;
  for (int lineNumber = 1; !text.empty(); ++lineNumber) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // nextField does not split at CR, so it would stay on the last field and make its number
    // unreadable.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int node = 0;
    if (!parseField(nextField(line), node) || node < 1) continue;
    const std::string_view xField = nextField(line), yField = nextField(line);
    bool xDrawable = false, yDrawable = false;
    const std::optional<double> x = parseCoordinate(xField, xDrawable);
    const std::optional<double> y = parseCoordinate(yField, yDrawable);
    // Tested before drawability, so that a line with a fourth field is skipped even if it holds a
    // nan.
    if (!x || !y || !nextField(line).empty()) continue;
    if (!xDrawable || !yDrawable) {
      parsed.badLine = lineNumber;
      parsed.badField = std::string(xDrawable ? yField : xField);
      return parsed;
    }
    parsed.positions[node] = Point{*x, *y};
  }
  return parsed;
}

std::size_t sideFileLimit(std::size_t nodeCount) {
  constexpr std::size_t kBytesPerNode = 64;
  constexpr std::size_t kBaseBytes = std::size_t{1} << 20;
  // 1000 nodes give 64000 + 1048576 = 1112576 bytes.
  return kBytesPerNode * nodeCount + kBaseBytes;
}

std::string positionsCrs(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    // The word must be lower case and end at a blank or tab; the first such line decides, even if
    // nothing follows it.
    if (!line.starts_with("crs ") && !line.starts_with("crs\t")) continue;
    line.remove_prefix(4);
    const std::size_t from = line.find_first_not_of(" \t");
    const std::size_t to = line.find_last_not_of(" \t\r");
    if (from == std::string_view::npos) return "";
    return std::string(line.substr(from, to - from + 1));
  }
  return "";
}

SideFile readSideFile(FileSystem& files, const std::string& dataFileName, std::size_t nodeCount) {
  SideFile side;
  side.path = positionsFileFor(dataFileName);
  std::string bytes;
  using Read = FileSystem::RegularRead;
  switch (files.readRegularFile(side.path, sideFileLimit(nodeCount), bytes, side.error)) {
    case Read::kMissing:
      side.status = SideFile::Status::kNone;
      return side;
    case Read::kNotRegular:
      side.status = SideFile::Status::kNotRegular;
      return side;
    case Read::kTooLarge:
      side.status = SideFile::Status::kTooLarge;
      return side;
    case Read::kCannotRead:
      side.status = SideFile::Status::kCannotRead;
      return side;
    case Read::kRead:
      break;
  }
  PositionsText parsed = parseNodePositions(bytes);
  // Lines count from 1, so 0 means that no line was refused. On a refusal the positions read so
  // far are not passed on.
  if (parsed.badLine != 0) {
    side.status = SideFile::Status::kBadPosition;
    side.line = parsed.badLine;
    side.field = std::move(parsed.badField);
    return side;
  }
  side.status = SideFile::Status::kRead;
  side.positions = std::move(parsed.positions);
  // A second pass over the same bytes; the first skipped the crs line because its first field is
  // no node number.
  side.crs = positionsCrs(bytes);
  return side;
}

NodePositions layoutNodes(const NetworkResults& results, const NodePositions& sideFile) {
  // Only the network's own nodes: a side file may hold others.
  NodePositions given;
  for (const NodeResult& n : results.nodes) {
    if (const auto it = sideFile.find(n.node); it != sideFile.end()) given.insert(*it);
  }
  // Also the way out for a network without nodes, which front() below relies on.
  if (given.size() == results.nodes.size()) return given;
  const std::size_t nodes = results.nodes.size();
  if (!given.empty() && nodes > kMostNodesForPinnedLayout) {
    return placeFromNeighbours(results, given);
  }
  if (nodes > kMostNodesForGraphLayout) {
    return placeFromNeighbours(results, {{results.nodes.front().node, Point{}}});
  }
  // Sections of 100, 200 and 300 give a unit of 200; without sections the unit is 1, which avoids
  // a division by zero.
  double totalLength = 0;
  for (const SectionResult& s : results.sections) totalLength += s.length;
  // Layout unit: the mean section length, so that the layout works on lengths near 1 inch.
  const double unit = results.sections.empty() ? 1 : totalLength / results.sections.size();
  const LayoutProgress progress(nodes);
  // A layout with a NaN or an infinity counts as failed, and the fallbacks below take over.
  if (std::optional<NodePositions> laid = graphLayout(results, given, unit);
      laid && allFinite(*laid)) {
    return *laid;
  }
  if (!given.empty()) return placeFromNeighbours(results, given);
  return circle(results, given, unit);
}

}  // namespace netcalc
