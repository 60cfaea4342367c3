/*
 * Joins the results with the node positions and hands each match to a visitor, building no table
 * of its own. Both passes look up positions, pass over what has none, refill one row and call the
 * visitor before moving on.
 */
#include "calc/results/map_rows.h"

#include <set>

namespace netcalc {
namespace {

using Type = MapValue::Type;

// A double holds integers exactly up to 2^53, so 32-bit node numbers pass through unchanged.
MapValue integer(const char* name, int64_t v) {
  return {name, Type::kInteger, static_cast<double>(v)};
}
MapValue real(const char* name, float v) { return {name, Type::kReal, v}; }
MapValue boolean(const char* name, bool v) { return {name, Type::kBoolean, v ? 1.0 : 0.0}; }

}  // namespace

void forEachSectionRow(const NetworkResults& results, const NodePositions& positions,
                       const MapRowVisitor& visit) {
  MapRow row;
  int index = 0;
  for (const SectionResult& s : results.sections) {
    // Counted before the position check, so a section keeps its place in the full results: with
    // the second of three unplaced, the visitor gets 1 and 3.
    ++index;
    const auto a = positions.find(s.start);
    const auto b = positions.find(s.end);
    if (a == positions.end() || b == positions.end()) continue;
    row.values.assign({integer("index", index), integer("start", s.start), integer("end", s.end),
                       integer("length_m", s.length), real("flow_m3h", s.flow),
                       integer("from", s.from()), integer("to", s.to()),
                       real("pressure_from", s.pressureFrom()), real("pressure_to", s.pressureTo()),
                       integer("pipe_number", s.pipe), real("outer_mm", s.outerDiameter),
                       real("wall_mm", s.wall), integer("flag", s.flag)});
    row.line.assign({a->second, b->second});
    row.lineNodes.assign({s.start, s.end});
    visit(row);
  }
}

void forEachNodeRow(const NetworkResults& results, const NodePositions& positions,
                    const MapRowVisitor& visit) {
  // Node numbers repeated among the sources collapse to one entry, and each node is then tested
  // without scanning the sources.
  std::set<int32_t> sources;
  for (const SourceResult& s : results.sources) sources.insert(s.node);
  MapRow row;
  for (const NodeResult& n : results.nodes) {
    const auto at = positions.find(n.node);
    if (at == positions.end()) continue;
    // Only the node number in results.lowest is marked, so another node at an equal pressure gets
    // 0.
    row.values.assign({integer("node", n.node), real("pressure", n.pressure),
                       boolean("lowest", n.node == results.lowest.node),
                       boolean("source", sources.count(n.node) > 0)});
    row.line.assign({at->second});
    row.lineNodes.assign({n.node});
    visit(row);
  }
}

}  // namespace netcalc
