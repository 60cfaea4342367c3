#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <memory>

#include "calc/results/map_crs.h"

namespace netcalc {
namespace {

// GDAL's messages kept off netcalc's console while the object lives: an unknown system is
// answered by keeping the side file's coordinates, which the GeoJSON says itself.
struct QuietGdal {
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() { CPLPopErrorHandler(); }
};

}  // namespace

std::optional<std::vector<Point>> toLonLat(const std::string& crs,
                                           const std::vector<Point>& points) {
  if (crs.empty()) return std::nullopt;
  const QuietGdal quiet;
  OGRSpatialReference source;
  OGRSpatialReference wgs84;
  if (source.SetFromUserInput(crs.c_str()) != OGRERR_NONE ||
      wgs84.SetWellKnownGeogCS("WGS84") != OGRERR_NONE) {
    return std::nullopt;
  }
  // Longitude first on both sides, whatever axis order the authority gives.
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const std::unique_ptr<OGRCoordinateTransformation> transform(
      OGRCreateCoordinateTransformation(&source, &wgs84));
  if (!transform) return std::nullopt;
  std::vector<Point> out = points;
  for (Point& p : out) {
    if (!transform->Transform(1, &p.x, &p.y)) return std::nullopt;
  }
  return out;
}

const char* mapLayersHelpNote() { return ""; }

}  // namespace netcalc
