#include "calc/results/node_placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace netcalc {
namespace {

// Sweeps of the neighbour means: enough to smooth the first placement along runs of a few
// dozen sections, at about 10^7 section visits for 10^5 sections.
constexpr int kMeanSweeps = 50;
// The widest fan of the branches leaving a node reached from one side.
constexpr double kFanAngle = 2 * std::numbers::pi / 3;
// The least drawn length of a section, in mean section lengths (as for the Graphviz layout).
constexpr double kShortestShare = 0.05;

// The sections as lists of neighbours by node index (the order of results.nodes), with the
// section's length in metres.
struct Adjacency {
  std::vector<std::size_t> start;  // node i's neighbours are at start[i] .. start[i + 1]
  std::vector<std::size_t> neighbour;
  std::vector<double> length;
};

std::size_t indexOf(const NetworkResults& r, int32_t node) {
  const auto it = std::lower_bound(r.nodes.begin(), r.nodes.end(), node,
                                   [](const NodeResult& n, int32_t v) { return n.node < v; });
  return it != r.nodes.end() && it->node == node ? static_cast<std::size_t>(it - r.nodes.begin())
                                                 : r.nodes.size();
}

Adjacency adjacency(const NetworkResults& r) {
  const std::size_t n = r.nodes.size();
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  std::vector<double> lengths;
  for (const SectionResult& s : r.sections) {
    const std::size_t a = indexOf(r, s.start), b = indexOf(r, s.end);
    if (a == n || b == n || a == b) continue;
    ends.emplace_back(a, b);
    lengths.push_back(std::max(1.0, static_cast<double>(s.length)));
  }
  Adjacency g;
  g.start.assign(n + 1, 0);
  for (const auto& [a, b] : ends) ++g.start[a + 1], ++g.start[b + 1];
  for (std::size_t i = 0; i < n; ++i) g.start[i + 1] += g.start[i];
  g.neighbour.resize(g.start[n]);
  g.length.resize(g.start[n]);
  std::vector<std::size_t> fill(g.start.begin(), g.start.end() - 1);
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const auto [a, b] = ends[k];
    g.neighbour[fill[a]] = b, g.length[fill[a]++] = lengths[k];
    g.neighbour[fill[b]] = a, g.length[fill[b]++] = lengths[k];
  }
  return g;
}

// The side file's units per metre of section: the median over sections with both ends
// given; 1 when there is none.
double sideFileScale(const Adjacency& g, const std::vector<Point>& at,
                     const std::vector<char>& given) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i + 1 < g.start.size(); ++i) {
    if (!given[i]) continue;
    for (std::size_t k = g.start[i]; k < g.start[i + 1]; ++k) {
      const std::size_t j = g.neighbour[k];
      if (j <= i || !given[j]) continue;
      const double d = std::hypot(at[i].x / 2 - at[j].x / 2, at[i].y / 2 - at[j].y / 2) * 2;
      if (std::isfinite(d) && d > 0) ratios.push_back(d / g.length[k]);
    }
  }
  if (ratios.empty()) return 1;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  return ratios[ratios.size() / 2];
}

// from + length in the direction angle, or from itself where that is not finite.
Point step(const Point& from, double angle, double length) {
  const Point p{from.x + length * std::cos(angle), from.y + length * std::sin(angle)};
  return std::isfinite(p.x) && std::isfinite(p.y) ? p : from;
}

// Breadth first from the given nodes: each node reached is put one drawn section length
// from the node it is reached from. Returns the nodes in the order reached.
std::vector<std::size_t> placeOutwards(const Adjacency& g, double scale, double shortest,
                                       std::vector<Point>& at, std::vector<char>& placed) {
  const std::size_t n = at.size();
  std::vector<double> heading(n, 0);  // the direction a node was reached in
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i) {
    if (placed[i]) order.push_back(i);
  }
  for (std::size_t q = 0; q < order.size(); ++q) {
    const std::size_t u = order[q];
    std::vector<std::size_t> fresh;
    for (std::size_t k = g.start[u]; k < g.start[u + 1]; ++k) {
      if (!placed[g.neighbour[k]]) fresh.push_back(k);
    }
    if (fresh.empty()) continue;
    // A given node fans its branches all round; a placed one ahead of where it came from.
    const bool round = placed[u] == 1;
    const double fan = round ? 2 * std::numbers::pi : kFanAngle;
    const double first = round ? 0 : heading[u] - fan / 2;
    const double gap = fan / static_cast<double>(round ? fresh.size() : fresh.size() + 1);
    for (std::size_t m = 0; m < fresh.size(); ++m) {
      const std::size_t v = g.neighbour[fresh[m]];
      const double angle = first + gap * static_cast<double>(round ? m : m + 1);
      at[v] = step(at[u], angle, std::max(shortest, g.length[fresh[m]] * scale));
      heading[v] = angle;
      placed[v] = 2;
      order.push_back(v);
    }
  }
  return order;
}

}  // namespace

NodePositions placeFromNeighbours(const NetworkResults& results, const NodePositions& given) {
  const std::size_t n = results.nodes.size();
  const Adjacency g = adjacency(results);
  std::vector<Point> at(n);
  std::vector<char> placed(n, 0);  // 1 given, 2 placed here
  const Point anchor = given.empty() ? Point{} : given.begin()->second;
  double totalLength = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto it = given.find(results.nodes[i].node); it != given.end()) {
      at[i] = it->second;
      placed[i] = 1;
    }
  }
  for (double length : g.length) totalLength += length / 2;
  const double scale = sideFileScale(g, at, placed);
  const double sections = std::max<double>(1, static_cast<double>(g.length.size()) / 2);
  const double shortest = kShortestShare * totalLength / sections * scale;
  const std::vector<std::size_t> order = placeOutwards(g, scale, shortest, at, placed);

  // Gauss-Seidel sweeps of the mean of the neighbours, over the nodes placed here that have
  // two sections or more (a dead end keeps its length from its one neighbour). The mean is
  // taken as a sum of shares, so that it cannot overflow.
  for (int sweep = 0; sweep < kMeanSweeps; ++sweep) {
    for (std::size_t v : order) {
      const std::size_t degree = g.start[v + 1] - g.start[v];
      if (placed[v] != 2 || degree < 2) continue;
      Point mean;
      for (std::size_t k = g.start[v]; k < g.start[v + 1]; ++k) {
        mean.x += at[g.neighbour[k]].x / static_cast<double>(degree);
        mean.y += at[g.neighbour[k]].y / static_cast<double>(degree);
      }
      at[v] = mean;
    }
  }
  NodePositions positions;
  for (std::size_t i = 0; i < n; ++i) {
    positions.emplace_hint(positions.end(), results.nodes[i].node, placed[i] ? at[i] : anchor);
  }
  return positions;
}

}  // namespace netcalc
