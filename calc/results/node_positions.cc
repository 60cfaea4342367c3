#include "calc/results/node_positions.h"

#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "calc/host/console.h"
#include "calc/results/result_files.h"

extern "C" {
extern gvplugin_library_t gvplugin_neato_layout_LTX_library;
}

namespace netcalc {
namespace {

// The neato layout is linked in, so that no plugin configuration of the machine is needed.
lt_symlist_t kLayoutPlugins[] = {
    {"gvplugin_neato_layout_LTX_library", &gvplugin_neato_layout_LTX_library}, {nullptr, nullptr}};

// Stress majorization (neato) draws every section at its length, but each of its iterations
// costs about n^2 for n nodes: up to this many nodes it has the iterations it needs to
// settle (at least kFewestIterations within about 10^7 / n^2, a few tenths of a second). A
// larger network is laid out by sfdp, Graphviz's multilevel force-directed layout, which
// stays well within a second at 1798 sections and keeps even a bushy tree legible, where
// stress majorization cut short after a few iterations leaves a tangle.
constexpr std::size_t kMostNodesForStress = 600;
constexpr double kIterationBudget = 1.0e7;  // iterations x nodes^2
constexpr double kFewestIterations = 30;
constexpr double kMostIterations = 200;
constexpr double kPointsPerInch = 72;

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

struct GraphDeleter {
  GVC_t* gvc;
  void operator()(Agraph_t* g) const {
    gvFreeLayout(gvc, g);
    agclose(g);
  }
};
struct ContextDeleter {
  void operator()(GVC_t* gvc) const { gvFreeContext(gvc); }
};

std::string number(double value) { return formatText("%.6g", value); }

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

  agseterr(AGMAX);  // no warnings on the standard error stream
  std::unique_ptr<GVC_t, ContextDeleter> gvc(gvContextPlugins(kLayoutPlugins, 0));
  if (!gvc) return circle(results, given, unit);
  std::unique_ptr<Agraph_t, GraphDeleter> g(
      agopen(const_cast<char*>("network"), Agundirected, nullptr), GraphDeleter{gvc.get()});
  if (!g) return circle(results, given, unit);
  // Stress majorization does not hold pinned nodes; Kamada-Kawai, which does, places the
  // nodes a side file leaves out.
  const bool pinned = !given.empty();
  const bool stress = pinned || results.nodes.size() <= kMostNodesForStress;
  agattr(g.get(), AGRAPH, const_cast<char*>("mode"), const_cast<char*>(pinned ? "KK" : "major"));
  const double nodeCount = static_cast<double>(std::max<std::size_t>(1, results.nodes.size()));
  const std::string iterations = number(std::floor(
      std::clamp(kIterationBudget / (nodeCount * nodeCount), kFewestIterations, kMostIterations)));
  if (!pinned) {
    agattr(g.get(), AGRAPH, const_cast<char*>("maxiter"), const_cast<char*>(iterations.c_str()));
  }
  agattr(g.get(), AGRAPH, const_cast<char*>("overlap"), const_cast<char*>("true"));
  agattr(g.get(), AGRAPH, const_cast<char*>("splines"), const_cast<char*>("false"));
  // Pinned nodes keep their coordinates: the layout is not moved to the origin.
  agattr(g.get(), AGRAPH, const_cast<char*>("notranslate"), const_cast<char*>("true"));
  agattr(g.get(), AGEDGE, const_cast<char*>("len"), const_cast<char*>("1"));
  agattr(g.get(), AGNODE, const_cast<char*>("pos"), const_cast<char*>(""));

  std::map<int, Agnode_t*> nodes;
  for (const NodeResult& n : results.nodes) {
    const std::string name = std::to_string(n.node);
    Agnode_t* node = agnode(g.get(), const_cast<char*>(name.c_str()), 1);
    nodes[n.node] = node;
    if (const auto it = given.find(n.node); it != given.end()) {
      const std::string pos = number(it->second.x / unit) + "," + number(it->second.y / unit) + "!";
      agset(node, const_cast<char*>("pos"), const_cast<char*>(pos.c_str()));
    }
  }
  for (const SectionResult& s : results.sections) {
    const auto a = nodes.find(s.start), b = nodes.find(s.end);
    if (a == nodes.end() || b == nodes.end()) continue;
    Agedge_t* e = agedge(g.get(), a->second, b->second, nullptr, 1);
    const std::string len = number(std::max(0.05, s.length / unit));
    agset(e, const_cast<char*>("len"), const_cast<char*>(len.c_str()));
  }
  if (gvLayout(gvc.get(), g.get(), stress ? "neato" : "sfdp") != 0) {
    return circle(results, given, unit);
  }

  NodePositions positions;
  for (const auto& [number, node] : nodes) {
    const auto it = given.find(number);
    positions[number] = it != given.end() ? it->second
                                          : Point{ND_coord(node).x / kPointsPerInch * unit,
                                                  ND_coord(node).y / kPointsPerInch * unit};
  }
  return positions;
}

}  // namespace netcalc
