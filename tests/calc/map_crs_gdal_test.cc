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

}  // namespace
}  // namespace netcalc
