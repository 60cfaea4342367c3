// A pipe network out of map features: every line feature one section between the nodes its
// two ends snap to, point features (node numbers, supply points, consumers) snapped to the
// nearest node, and the checks a data file needs before netcalc can read it. Pure geometry
// and bookkeeping: the layers are read elsewhere (layer_source.h).
#ifndef IMPORT_NETWORK_BUILDER_H_
#define IMPORT_NETWORK_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netimport {

// A position in the layer's coordinates.
struct XY {
  double x = 0;
  double y = 0;
};

using Polyline = std::vector<XY>;

// One line feature of the pipe layer with the attributes the command line asked for.
struct PipeFeature {
  int64_t id = 0;                  // the feature ID in its layer
  std::vector<Polyline> parts;     // a LineString has one part
  std::optional<double> length;    // m, from the length field; else the geometry's
  std::optional<double> diameter;  // mm, outer
  std::optional<double> load;      // m3/h, path load
  bool existing = false;
};

// One point feature: a node number, a supply point (pressure, flow limit) or a consumer
// (flow), by the layer it comes from.
struct PointFeature {
  int64_t id = 0;
  XY at;
  double value = 0;   // node number, supply pressure or consumer flow
  double second = 0;  // supply flow limit
};

struct BuildOptions {
  double snapUnits = 0.1;    // ends closer than this are one node, in layer units
  double metresPerUnit = 1;  // the layer unit in metres (lengths in the data file are m)
  bool splitAtJunctions = false;
};

struct Section {
  int64_t feature = 0;  // the feature it comes from (a split feature gives several sections)
  int32_t start = 0;    // node numbers
  int32_t end = 0;
  double length = 0;  // m, before rounding
  double load = 0;    // m3/h
  std::optional<double> diameter;
  bool existing = false;
};

struct Node {
  int32_t number = 0;
  XY at;
};

struct NodePoint {
  int32_t node = 0;
  double value = 0;
  double second = 0;
};

struct ImportedNetwork {
  std::vector<Section> sections;  // in feature order
  std::vector<Node> nodes;        // in the order the ends were met
  std::vector<NodePoint> sources, consumers;
  int snappedEnds = 0;  // ends joined to a node that stood elsewhere (within the tolerance)
  int deadEnds = 0;     // nodes with one section
  int splits = 0;       // pipes split at a junction
  std::vector<std::string> faults;  // UTF-8 messages; the network must not be written if any
};

// The pipes made into sections. Node numbers are those of nodeNumbers (each point snapped to
// the nearest node within the tolerance) when it is not empty, else 1, 2, ... in the order
// the ends are met (start before end, feature by feature). Faults, each naming the feature
// IDs concerned: a multi-part feature whose parts do not join end to end; a zero length; ends
// that snap to one node; two pipes between the same two nodes; a pipe running through
// another's end at one of its vertices (split there instead with splitAtJunctions); a node
// point off the network, two numbers for one node, a number for no node, a node without a
// number. Supply points and consumers are attached with attachPoints.
ImportedNetwork buildNetwork(const std::vector<PipeFeature>& pipes,
                             const std::vector<PointFeature>& nodeNumbers,
                             const BuildOptions& options);

// Points snapped to the nearest node of network within the tolerance, as supply points
// (kind "supply") or consumers; a point farther from every node is a fault naming its ID.
// Returns the attached points in the points' order.
std::vector<NodePoint> attachPoints(ImportedNetwork& network,
                                    const std::vector<PointFeature>& points,
                                    const BuildOptions& options, bool supply);

// Faults for every part of the network that reaches no node of supplyNodes, naming one
// feature of each such part.
void checkSupplied(ImportedNetwork& network, const std::vector<int32_t>& supplyNodes);

}  // namespace netimport

#endif  // IMPORT_NETWORK_BUILDER_H_
