// Coordinate transformation for the map layers, by the library the build has: GDAL/OGR with
// PROJ (map_crs_gdal.cc), or none (map_crs_none.cc, the Windows build).
#ifndef CALC_RESULTS_MAP_CRS_H_
#define CALC_RESULTS_MAP_CRS_H_

#include <optional>
#include <string>
#include <vector>

#include "calc/results/node_positions.h"

namespace netcalc {

// The points (in the system crs: "EPSG:N", WKT, anything OGR's SetFromUserInput takes) as
// WGS 84 longitude (x) and latitude (y), in degrees. Nothing when crs is empty or unknown,
// a point cannot be transformed, or the build has no transformation.
std::optional<std::vector<Point>> toLonLat(const std::string& crs,
                                           const std::vector<Point>& points);

// What --help adds on the map layers of this build: nothing, or (without GDAL) a line
// saying that --geojson keeps the side file's coordinates and that --gpkg is not there.
const char* mapLayersHelpNote();

}  // namespace netcalc

#endif  // CALC_RESULTS_MAP_CRS_H_
