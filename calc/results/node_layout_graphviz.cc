#include <dlfcn.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "calc/host/console.h"
#include "calc/results/node_layout.h"

namespace netcalc {
namespace {

// The neato layout plugin, opened from Graphviz's own folder by its full path (the build
// finds it; GASNET_NEATO_PLUGIN_PATH) and handed to Graphviz as a built-in: no plugin
// configuration of the machine is needed, and the program carries no library search path.
// Null when it cannot be opened; the plugin stays loaded for the rest of the run.
gvplugin_library_t* neatoPlugin() {
  static gvplugin_library_t* const plugin = [] {
    void* library = dlopen(GASNET_NEATO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return static_cast<gvplugin_library_t*>(nullptr);
    return static_cast<gvplugin_library_t*>(dlsym(library, "gvplugin_neato_layout_LTX_library"));
  }();
  return plugin;
}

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
// Kamada-Kawai (the layout around pinned nodes) moves one node per iteration at a cost of
// about n: its iterations are capped at this many node visits (Graphviz's own default
// is 100 n iterations, 1.4 x 10^8 visits at 1200 nodes).
constexpr double kPinnedVisitBudget = 1.0e8;
constexpr double kPointsPerInch = 72;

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

}  // namespace

std::optional<NodePositions> graphLayout(const NetworkResults& results, const NodePositions& given,
                                         double unit) {
  agseterr(AGMAX);  // no warnings on the standard error stream
  gvplugin_library_t* const neato = neatoPlugin();
  if (neato == nullptr) return std::nullopt;
  lt_symlist_t plugins[] = {{"gvplugin_neato_layout_LTX_library", neato}, {nullptr, nullptr}};
  std::unique_ptr<GVC_t, ContextDeleter> gvc(gvContextPlugins(plugins, 0));
  if (!gvc) return std::nullopt;
  std::unique_ptr<Agraph_t, GraphDeleter> g(
      agopen(const_cast<char*>("network"), Agundirected, nullptr), GraphDeleter{gvc.get()});
  if (!g) return std::nullopt;
  // Stress majorization does not hold pinned nodes; Kamada-Kawai, which does, places the
  // nodes a side file leaves out.
  const bool pinned = !given.empty();
  const bool stress = pinned || results.nodes.size() <= kMostNodesForStress;
  agattr(g.get(), AGRAPH, const_cast<char*>("mode"), const_cast<char*>(pinned ? "KK" : "major"));
  const double nodeCount = static_cast<double>(std::max<std::size_t>(1, results.nodes.size()));
  const std::string iterations = number(std::floor(
      std::clamp(kIterationBudget / (nodeCount * nodeCount), kFewestIterations, kMostIterations)));
  const std::string pinnedIterations =
      number(std::floor(std::min(kPinnedVisitBudget / nodeCount, 100 * nodeCount)));
  agattr(g.get(), AGRAPH, const_cast<char*>("maxiter"),
         const_cast<char*>((pinned ? pinnedIterations : iterations).c_str()));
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
    return std::nullopt;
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
