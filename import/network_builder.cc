/*
 * Builds a network of numbered nodes and sections from drawn pipes, snapping ends that lie within
 * a tolerance to one node. buildNetwork first makes nodes of all pipe ends, then looks for
 * junctions and cuts the pipes into sections, then replaces node indices by node numbers and
 * checks the sections. attachPoints and checkSupplied work on the finished network and need those
 * numbers. Faults are collected in network.faults rather than stopping the work, so one run can
 * report many of them.
 */
#include "import/network_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <utility>

#include "import/messages.h"
#include "import/node_grid.h"

namespace netimport {

namespace {

using ll = long long;

// The result is in map units; metres come in later through metresPerUnit.
double distance(XY a, XY b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Sums the segments between two vertex indices; to must be a valid index, and equal indices give
// 0.
double polylineLength(const Polyline& line, std::size_t from, std::size_t to) {
  double length = 0;
  for (std::size_t k = from; k < to; ++k) length += distance(line[k], line[k + 1]);
  return length;
}

// The parts of a multi-part line as one line, when each part begins where the one before it
// ends (within the tolerance).
std::optional<Polyline> joinedParts(const PipeFeature& pipe, double tolerance) {
  Polyline line;
  for (const Polyline& part : pipe.parts) {
    if (part.empty()) continue;
    if (!line.empty()) {
      // Parts are taken in their given order and direction; none is turned round or moved.
      if (distance(line.back(), part.front()) > tolerance) return std::nullopt;
      line.insert(line.end(), part.begin() + 1, part.end());
    } else {
      line = part;
    }
  }
  // A pipe with no points at all also ends here and is reported like one whose parts lie apart.
  // Lines that pass have at least one vertex.
  if (line.empty()) return std::nullopt;
  return line;
}

// The nodes being made: each with the first feature whose end made it.
class NodeMaker {
 public:
  explicit NodeMaker(double tolerance) : grid_(tolerance) {}

  // Returns the node already within the tolerance, else makes one at p. A node keeps the position
  // of the end that made it, so the order of the pipes decides where nodes stand.
  int endNode(XY p, int64_t feature, int& snapped) {
    const int found = grid_.nearest(p);
    if (found >= 0) {
      // Ends that meet exactly are not counted as snapped.
      if (distance(at_[found], p) > 0) ++snapped;
      return found;
    }
    const int index = static_cast<int>(at_.size());
    at_.push_back(p);
    firstFeature_.push_back(feature);
    grid_.add(index, p);
    return index;
  }
  int nodeAt(XY p) const { return grid_.nearest(p); }
  const std::vector<XY>& positions() const { return at_; }
  int64_t firstFeature(int node) const { return firstFeature_[node]; }

 private:
  // The three members share one index: node n is entry n of at_ and firstFeature_ and is stored in
  // the grid as n, so they must grow together.
  NodeGrid grid_;
  std::vector<XY> at_;
  std::vector<int64_t> firstFeature_;
};

struct Pipe {
  // Points into the caller's pipe list, which must stay unchanged while the network is built.
  const PipeFeature* feature;
  Polyline line;
  int startNode, endNode;
  // Kept in order along the line, without the two end vertices.
  std::vector<std::pair<std::size_t, int>> cuts;  // vertex index, node
};

// The interior vertices of a pipe that stand on another pipe's end.
void findJunctions(Pipe& pipe, const NodeMaker& nodes, const BuildOptions& options,
                   ImportedNetwork& network) {
  for (std::size_t k = 1; k + 1 < pipe.line.size(); ++k) {
    const int node = nodes.nodeAt(pipe.line[k]);
    // Vertices close to the pipe's own ends find its own nodes and are no junction.
    if (node < 0 || node == pipe.startNode || node == pipe.endNode) continue;
    if (!options.splitAtJunctions) {
      network.faults.push_back(formatText(msg::kJunction, static_cast<ll>(pipe.feature->id),
                                          static_cast<ll>(nodes.firstFeature(node))));
      // One fault per pipe is enough, at its first junction.
      return;
    }
    // Neighbouring vertices within the tolerance of one node give a single cut, at the first of
    // them; a second would make a piece from the node to itself.
    if (pipe.cuts.empty() || pipe.cuts.back().second != node) pipe.cuts.push_back({k, node});
  }
  // Counts the pipes that are split, not the pieces.
  if (!pipe.cuts.empty()) ++network.splits;
}

// The sections of one pipe: one, or one per piece between its cuts, the length field (if
// any) shared among the pieces in proportion to their drawn lengths.
void addSections(const Pipe& pipe, const BuildOptions& options, std::vector<Section>& out,
                 std::vector<double>& drawn) {
  const PipeFeature& f = *pipe.feature;
  const double total = polylineLength(pipe.line, 0, pipe.line.size() - 1);
  std::vector<std::pair<std::size_t, int>> stops = {{0, pipe.startNode}};
  stops.insert(stops.end(), pipe.cuts.begin(), pipe.cuts.end());
  stops.push_back({pipe.line.size() - 1, pipe.endNode});
  for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
    const double piece = polylineLength(pipe.line, stops[k].first, stops[k + 1].first);
    // A pipe drawn 100 units long with a length field of 120 and a cut at 25 gives shares of 0.25
    // and 0.75, so lengths of 30 and 90. A drawn length of zero would divide by zero; equal shares
    // are used, and checkSections reports the pipe.
    const double share = total > 0 ? piece / total : 1.0 / static_cast<double>(stops.size() - 1);
    Section s;
    s.feature = f.id;
    s.start = stops[k].second;
    s.end = stops[k + 1].second;
    // The field's value is used without conversion; the drawn length is turned into metres.
    s.length = f.length ? *f.length * share : piece * options.metresPerUnit;
    // The load is shared like the length, so the pieces add up to the pipe's load.
    s.load = f.load.value_or(0) * share;
    s.diameter = f.diameter;
    s.existing = f.existing;
    out.push_back(s);
    // drawn runs parallel to the sections, and checkSections reads both by the same index.
    drawn.push_back(piece);
  }
}

// Zero lengths, ends at one node and two sections between one pair of nodes.
void checkSections(ImportedNetwork& network, const std::vector<double>& drawn) {
  std::map<std::pair<int32_t, int32_t>, int64_t> pairs;
  for (std::size_t k = 0; k < network.sections.size(); ++k) {
    const Section& s = network.sections[k];
    const ll id = s.feature;
    // The drawn length is tested as well, since a length field can give a positive value to a line
    // of no extent. The chain gives at most one fault per section.
    if (s.length <= 0 || drawn[k] == 0) {
      network.faults.push_back(formatText(msg::kZeroLength, id));
    } else if (s.start == s.end) {
      network.faults.push_back(formatText(msg::kOneNode, id));
    } else {
      const auto [it, inserted] =
          pairs.insert({{std::min(s.start, s.end), std::max(s.start, s.end)}, s.feature});
      if (!inserted) {
        network.faults.push_back(formatText(msg::kSamePair, static_cast<ll>(it->second), id));
      }
    }
  }
}

// Node numbers from the point layer: numbers[node] for every node, 0 where none was given.
std::vector<int32_t> pointNumbers(const std::vector<PointFeature>& points, const NodeMaker& nodes,
                                  const BuildOptions& options, ImportedNetwork& network) {
  std::vector<int32_t> numbers(nodes.positions().size(), 0);
  std::map<int32_t, int> owner;
  for (const PointFeature& p : points) {
    const ll id = p.id;
    const int node = nodes.nodeAt(p.at);
    if (node < 0) {
      network.faults.push_back(
          formatText(msg::kNodePointOff, id, options.snapUnits * options.metresPerUnit));
      continue;
    }
    // Tested before the cast, so the value fits an int32_t. NaN is refused too, because it differs
    // from its own floor.
    if (p.value < 1 || p.value > 9999999 || p.value != std::floor(p.value)) {
      network.faults.push_back(formatText(msg::kNodeNumberBad, id, p.value));
      continue;
    }
    const auto number = static_cast<int32_t>(p.value);
    // The same number given twice to one node is accepted.
    if (numbers[node] != 0 && numbers[node] != number) {
      network.faults.push_back(formatText(msg::kNodeNumberTwice,
                                          static_cast<ll>(nodes.firstFeature(node)),
                                          static_cast<ll>(numbers[node]), static_cast<ll>(number)));
      continue;
    }
    // insert leaves an existing owner in place, so the first node to claim a number keeps it.
    if (const auto [it, inserted] = owner.insert({number, node}); !inserted && it->second != node) {
      network.faults.push_back(formatText(msg::kNodeNumberRepeated, static_cast<ll>(number)));
      continue;
    }
    numbers[node] = number;
  }
  // A node whose points were all refused is still 0 and is reported here as well.
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    if (numbers[n] == 0) {
      network.faults.push_back(formatText(
          msg::kNodeUnnumbered, static_cast<ll>(nodes.firstFeature(static_cast<int>(n)))));
    }
  }
  return numbers;
}

}  // namespace

ImportedNetwork buildNetwork(const std::vector<PipeFeature>& pipes,
                             const std::vector<PointFeature>& nodeNumbers,
                             const BuildOptions& options) {
  ImportedNetwork network;
  NodeMaker nodes(options.snapUnits);
  std::vector<Pipe> lines;
  lines.reserve(pipes.size());
  for (const PipeFeature& f : pipes) {
    std::optional<Polyline> line = joinedParts(f, options.snapUnits);
    if (!line) {
      network.faults.push_back(formatText(msg::kPartsApart, static_cast<ll>(f.id)));
      continue;
    }
    const int start = nodes.endNode(line->front(), f.id, network.snappedEnds);
    const int end = nodes.endNode(line->back(), f.id, network.snappedEnds);
    lines.push_back({&f, std::move(*line), start, end, {}});
  }
  std::vector<double> drawn;
  // A second loop, because a pipe may pass through the end of one that comes later in the list;
  // all ends must be nodes before junctions are sought.
  for (Pipe& pipe : lines) {
    findJunctions(pipe, nodes, options, network);
    addSections(pipe, options, network.sections, drawn);
  }

  // Node indices become node numbers.
  std::vector<int32_t> numbers;
  const std::size_t faultsBefore = network.faults.size();
  if (nodeNumbers.empty()) {
    for (std::size_t n = 0; n < nodes.positions().size(); ++n) {
      // Without a point layer, nodes are numbered from 1 in the order their ends were met.
      numbers.push_back(static_cast<int32_t>(n + 1));
    }
  } else {
    numbers = pointNumbers(nodeNumbers, nodes, options, network);
  }
  std::vector<int> degree(numbers.size(), 0);
  for (Section& s : network.sections) {
    // The degree is counted by index, so it must come before start and end are overwritten with
    // node numbers.
    ++degree[s.start];
    ++degree[s.end];
    s.start = numbers[s.start];
    s.end = numbers[s.end];
  }
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    network.nodes.push_back({numbers[n], nodes.positions()[n]});
    // A dead end is a node touched by a single section end.
    if (degree[n] == 1) ++network.deadEnds;
  }
  // Sections between unnumbered nodes (0) would be faulted again for what is one fault.
  if (network.faults.size() == faultsBefore || nodeNumbers.empty()) checkSections(network, drawn);
  return network;
}

std::vector<NodePoint> attachPoints(ImportedNetwork& network,
                                    const std::vector<PointFeature>& points,
                                    const BuildOptions& options, bool supply) {
  NodeGrid grid(options.snapUnits);
  for (std::size_t n = 0; n < network.nodes.size(); ++n) {
    // The grid index is the position in network.nodes, which leads back to the node's number
    // below.
    grid.add(static_cast<int>(n), network.nodes[n].at);
  }
  std::vector<NodePoint> attached;
  for (const PointFeature& p : points) {
    const int node = grid.nearest(p.at);
    if (node < 0) {
      network.faults.push_back(formatText(supply ? msg::kSourceOff : msg::kConsumerOff,
                                          static_cast<ll>(p.id),
                                          options.snapUnits * options.metresPerUnit));
      continue;
    }
    // Several points may fall on one node; each gives its own entry, to be combined or refused by
    // the caller.
    attached.push_back({network.nodes[node].number, p.value, p.second});
  }
  return attached;
}

// Floods the network from the supply nodes, then reports what was not reached. The flood goes
// breadth first through shared nodes and ignores the direction of the sections.
void checkSupplied(ImportedNetwork& network, const std::vector<int32_t>& supplyNodes) {
  std::map<int32_t, std::vector<std::size_t>> touching;  // node -> sections
  for (std::size_t k = 0; k < network.sections.size(); ++k) {
    touching[network.sections[k].start].push_back(k);
    touching[network.sections[k].end].push_back(k);
  }
  std::vector<bool> reached(network.sections.size(), false);
  std::map<int32_t, bool> seen;
  // Marks every section of the part that holds node.
  const auto flood = [&](int32_t from) {
    std::queue<int32_t> queue;
    if (seen[from]) return;
    seen[from] = true;
    queue.push(from);
    while (!queue.empty()) {
      const int32_t node = queue.front();
      queue.pop();
      for (std::size_t k : touching[node]) {
        // Marked even when both ends have been seen, so the section that closes a loop is not left
        // out.
        reached[k] = true;
        const Section& s = network.sections[k];
        for (int32_t next : {s.start, s.end}) {
          if (!seen[next]) {
            seen[next] = true;
            queue.push(next);
          }
        }
      }
    }
  };
  for (int32_t node : supplyNodes) {
    // Supply nodes that touch no section have nothing to flood and are passed over.
    if (touching.count(node)) flood(node);
  }
  for (std::size_t k = 0; k < network.sections.size(); ++k) {
    if (reached[k]) continue;
    network.faults.push_back(
        formatText(msg::kUnsupplied, static_cast<ll>(network.sections[k].feature)));
    // Marks the rest of the cut-off part, so 40 connected sections without supply give one fault,
    // not 40.
    flood(network.sections[k].start);
  }
}

}  // namespace netimport
