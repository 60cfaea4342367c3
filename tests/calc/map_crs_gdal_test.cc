// The transformation to WGS 84 where the build has GDAL, on points whose longitude and
// latitude follow from the projections' definitions alone.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "calc/results/map_crs.h"
#include "calc/results/map_layers.h"

namespace netcalc {
namespace {

TEST(MapCrsTest, ProjectedPointsBecomeLongitudeAndLatitude) {
  // UTM zone 37N: x = 500000 (the false easting) is the central meridian 39 E, y = 0 the
  // equator. Web Mercator: x = R * lon in radians with R = 6378137 m.
  const double mercatorX = 6378137 * 39 * std::acos(-1.0) / 180;
  const std::optional<std::vector<Point>> utm = toLonLat("EPSG:32637", {{500000, 0}});
  const std::optional<std::vector<Point>> mercator = toLonLat("EPSG:3857", {{mercatorX, 0}});
  ASSERT_TRUE(utm && mercator);
  for (const Point& p : {utm->at(0), mercator->at(0)}) {
    EXPECT_NEAR(p.x, 39, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
  }
  EXPECT_FALSE(toLonLat("", {{1, 2}}));
  EXPECT_FALSE(toLonLat("EPSG:999999", {{1, 2}}));
}

TEST(MapCrsTest, GeoJsonOfANamedSystemIsInWgs84) {
  NetworkResults r;
  r.nodes = {{1, 300}};
  const nlohmann::json doc = nlohmann::json::parse(mapGeoJson(r, {{1, {500000, 0}}}, "EPSG:32637"));
  EXPECT_FALSE(doc.contains("note"));
  EXPECT_FALSE(doc.contains("crs"));
  EXPECT_NEAR(doc["features"][0]["geometry"]["coordinates"][0].get<double>(), 39, 1e-9);
  EXPECT_NEAR(doc["features"][0]["geometry"]["coordinates"][1].get<double>(), 0, 1e-9);
}

// Each node is transformed once, however many features share it: every coordinate is its
// node's point transformed alone. One point that cannot be transformed leaves the whole
// collection in the side file's coordinates, as it says.
TEST(MapCrsTest, EveryFeatureHasItsNodesTransformedPoint) {
  NetworkResults r;
  for (int k = 1; k <= 4; ++k) {
    SectionResult s;
    s.start = k;
    s.end = k % 4 + 1;  // a ring: every node in two sections
    r.sections.push_back(s);
    r.nodes.push_back({k, 100});
  }
  NodePositions at;
  for (int k = 1; k <= 4; ++k) at[k] = {500000.0 + 1000 * k, 6200000.0 - 333.3 * k};
  const nlohmann::json doc = nlohmann::json::parse(mapGeoJson(r, at, "EPSG:32637"));
  ASSERT_FALSE(doc.contains("note"));
  ASSERT_EQ(doc["features"].size(), 8u);
  const auto lonLat = [&](int node) {
    const Point p = toLonLat("EPSG:32637", {at.at(node)}).value().at(0);
    return nlohmann::json::array({p.x, p.y});
  };
  for (int k = 0; k < 4; ++k) {
    const nlohmann::json& line = doc["features"][k]["geometry"]["coordinates"];
    EXPECT_EQ(line[0], lonLat(k + 1));
    EXPECT_EQ(line[1], lonLat((k + 1) % 4 + 1));
    EXPECT_EQ(doc["features"][4 + k]["geometry"]["coordinates"], lonLat(k + 1));
  }
  at[3] = {1e30, 6200000};  // far beyond the projection's zone
  ASSERT_FALSE(toLonLat("EPSG:32637", {at[3]}));
  const nlohmann::json kept = nlohmann::json::parse(mapGeoJson(r, at, "EPSG:32637"));
  EXPECT_TRUE(kept["note"].is_string());
  EXPECT_EQ(kept["features"][1]["geometry"]["coordinates"][1],
            nlohmann::json::parse("[1e30,6200000.0]"));
  EXPECT_EQ(kept["features"][0]["geometry"]["coordinates"][0],
            nlohmann::json::parse("[501000.0,6199666.7]"));
}

}  // namespace
}  // namespace netcalc
