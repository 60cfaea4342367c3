#include "calc/results/map_layers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

#include "calc/results/json_writer.h"
#include "calc/results/map_crs.h"
#include "calc/results/map_rows.h"

namespace netcalc {
namespace {

// The double whose shortest text is the float's shortest text, as the JSON results write it
// (69.9, not 69.9000015258789).
double asWritten(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

// The positions of the nodes that the features use, by node number, in WGS 84 when crs can
// be transformed there (every point, or none: one that cannot be leaves them all in the side
// file's system). Each node is transformed once, though its point is in several features.
class FeaturePoints {
 public:
  FeaturePoints(const NetworkResults& results, const NodePositions& positions,
                const std::string& crs) {
    if (crs.empty()) return;
    for (const SectionResult& s : results.sections) {
      if (positions.count(s.start) > 0 && positions.count(s.end) > 0) {
        nodes_.push_back(s.start);
        nodes_.push_back(s.end);
      }
    }
    for (const NodeResult& n : results.nodes) {
      if (positions.count(n.node) > 0) nodes_.push_back(n.node);
    }
    std::sort(nodes_.begin(), nodes_.end());
    nodes_.erase(std::unique(nodes_.begin(), nodes_.end()), nodes_.end());
    std::vector<Point> points;
    points.reserve(nodes_.size());
    for (const int node : nodes_) points.push_back(positions.at(node));
    if (std::optional<std::vector<Point>> lonLat = toLonLat(crs, points)) {
      lonLat_ = std::move(*lonLat);
      transformed_ = true;
    }
  }
  bool transformed() const { return transformed_; }
  // The k-th point of a feature's row.
  const Point& at(const MapRow& row, std::size_t k) const {
    if (!transformed_) return row.line[k];
    const auto node = std::lower_bound(nodes_.begin(), nodes_.end(), row.lineNodes[k]);
    return lonLat_[static_cast<std::size_t>(node - nodes_.begin())];
  }

 private:
  std::vector<int> nodes_;  // sorted
  std::vector<Point> lonLat_;
  bool transformed_ = false;
};

void properties(JsonWriter& j, const std::vector<MapValue>& values) {
  for (const MapValue& v : values) {
    j.key(v.name);
    switch (v.type) {
      case MapValue::Type::kInteger:
        j.value(static_cast<std::int64_t>(v.value));
        break;
      case MapValue::Type::kReal:
        j.value(asWritten(static_cast<float>(v.value)));
        break;
      case MapValue::Type::kBoolean:
        j.value(v.value != 0);
        break;
    }
  }
}

void position(JsonWriter& j, const Point& p) { j.beginArray().value(p.x).value(p.y).endArray(); }

// The collection's members before its features, on one line, left open.
void collectionHead(TextOut& text, const std::string& crs, bool transformed) {
  JsonWriter j(text, -1);
  j.beginObject().member("type", "FeatureCollection");
  if (transformed) return;
  j.member("note", crs.empty() ? "the network's own coordinates: NAME.xy names no coordinate system"
                               : "the network's own coordinates in " + crs +
                                     ", not transformed to WGS 84 in this build");
  // The named form of GeoJSON's first edition, which GDAL and QGIS still read.
  const std::size_t colon = crs.find(':');
  if (colon != std::string::npos && crs.find_first_of(" [") == std::string::npos) {
    j.key("crs").beginObject().member("type", "name");
    j.key("properties").beginObject();
    j.member("name", "urn:ogc:def:crs:" + crs.substr(0, colon) + "::" + crs.substr(colon + 1));
    j.endObject().endObject();
  }
}

}  // namespace

void writeMapGeoJson(std::ostream& out, const NetworkResults& results,
                     const NodePositions& positions, const std::string& crs) {
  const FeaturePoints points(results, positions, crs);
  TextOut text(out);
  collectionHead(text, crs, points.transformed());
  // One feature a line: a town of 10^5 sections stays a file of tens of megabytes that a
  // text tool can still page through.
  text.append(",\"features\":[");
  bool first = true;
  const auto feature = [&](const MapRow& row, const char* layer) {
    text.append(first ? "\n" : ",\n");
    first = false;
    JsonWriter j(text, -1);
    j.beginObject().member("type", "Feature");
    j.key("properties").beginObject();
    properties(j, row.values);
    j.member("layer", layer).endObject();
    j.key("geometry").beginObject();
    j.member("type", row.line.size() == 1 ? "Point" : "LineString").key("coordinates");
    if (row.line.size() == 1) {
      position(j, points.at(row, 0));
    } else {
      j.beginArray();
      position(j, points.at(row, 0));
      position(j, points.at(row, 1));
      j.endArray();
    }
    j.endObject().endObject();
  };
  forEachSectionRow(results, positions, [&](const MapRow& row) { feature(row, "sections"); });
  forEachNodeRow(results, positions, [&](const MapRow& row) { feature(row, "nodes"); });
  text.append("\n]}\n");
}

std::string mapGeoJson(const NetworkResults& results, const NodePositions& positions,
                       const std::string& crs) {
  std::ostringstream out;
  writeMapGeoJson(out, results, positions, crs);
  return std::move(out).str();
}

}  // namespace netcalc
