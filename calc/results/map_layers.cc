#include "calc/results/map_layers.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "calc/results/map_crs.h"
#include "calc/results/map_rows.h"

namespace netcalc {
namespace {

// Keys in the order written; reals as float (the JSON results' form), coordinates as double.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, double>;

// The double whose shortest text is the float's shortest text, as the JSON results write it
// (69.9, not 69.9000015258789).
double asWritten(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

Json properties(const std::vector<MapValue>& values) {
  Json p = Json::object();
  for (const MapValue& v : values) {
    switch (v.type) {
      case MapValue::Type::kInteger:
        p[v.name] = static_cast<std::int64_t>(v.value);
        break;
      case MapValue::Type::kReal:
        p[v.name] = asWritten(static_cast<float>(v.value));
        break;
      case MapValue::Type::kBoolean:
        p[v.name] = v.value != 0;
        break;
    }
  }
  return p;
}

Json position(const Point& p) { return Json::array({p.x, p.y}); }

}  // namespace

std::string mapGeoJson(const NetworkResults& results, const NodePositions& positions,
                       const std::string& crs) {
  std::vector<MapRow> rows = sectionRows(results, positions);
  const std::size_t sectionCount = rows.size();
  for (MapRow& row : nodeRows(results, positions)) rows.push_back(std::move(row));

  // Every point at once: one transformation for the whole collection.
  std::vector<Point> points;
  for (const MapRow& row : rows) points.insert(points.end(), row.line.begin(), row.line.end());
  const std::optional<std::vector<Point>> lonLat = toLonLat(crs, points);
  if (lonLat) points = *lonLat;

  Json features = Json::array();
  std::size_t next = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    Json geometry;
    if (k < sectionCount) {
      geometry = {
          {"type", "LineString"},
          {"coordinates", Json::array({position(points[next]), position(points[next + 1])})}};
      next += 2;
    } else {
      geometry = {{"type", "Point"}, {"coordinates", position(points[next++])}};
    }
    Json feature;
    feature["type"] = "Feature";
    feature["properties"] = properties(rows[k].values);
    feature["properties"]["layer"] = k < sectionCount ? "sections" : "nodes";
    feature["geometry"] = std::move(geometry);
    features.push_back(std::move(feature));
  }
  Json doc;
  doc["type"] = "FeatureCollection";
  if (!lonLat) {
    doc["note"] = crs.empty() ? "the network's own coordinates: NAME.xy names no coordinate system"
                              : "the network's own coordinates in " + crs +
                                    ", not transformed to WGS 84 in this build";
    // The named form of GeoJSON's first edition, which GDAL and QGIS still read.
    const std::size_t colon = crs.find(':');
    if (colon != std::string::npos && crs.find_first_of(" [") == std::string::npos) {
      doc["crs"] = {
          {"type", "name"},
          {"properties",
           {{"name", "urn:ogc:def:crs:" + crs.substr(0, colon) + "::" + crs.substr(colon + 1)}}}};
    }
  }
  // One feature a line: a town of 10^5 sections stays a file of tens of megabytes that a
  // text tool can still page through.
  std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.pop_back();  // the closing brace
  text += ",\"features\":[";
  for (std::size_t k = 0; k < features.size(); ++k) {
    text += (k ? ",\n" : "\n") + features[k].dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return text + "\n]}\n";
}

}  // namespace netcalc
