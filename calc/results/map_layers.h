// The results as map layers for a GIS: the sections as lines and the nodes as points at the
// positions of the side file NAME.xy, as a GeoJSON FeatureCollection or a GeoPackage. The
// side file's line "crs DEFINITION" (written by netimport; the readers of "node x y" lines
// pass over it) names the coordinate system.
#ifndef CALC_RESULTS_MAP_LAYERS_H_
#define CALC_RESULTS_MAP_LAYERS_H_

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "calc/results/node_positions.h"
#include "calc/results/results.h"

namespace netcalc {

// Every section with both ends placed, as a LineString from its start to its end node, with
// the properties of the JSON results' rows (index, start, end, length_m, flow_m3h, from, to,
// pressure_from, pressure_to, pipe_number, outer_mm, wall_mm, flag); every placed node as a
// Point with node, pressure, lowest and source. When crs is known and the build can
// transform, the coordinates are WGS 84 longitude and latitude (RFC 7946); else they are the
// side file's own, and the collection says so in its member "note" (with GeoJSON's old
// named "crs" member when crs is an authority code such as "EPSG:32637"). Written to out
// feature by feature as it goes (the stream's state tells whether it was written).
void writeMapGeoJson(std::ostream& out, const NetworkResults& results,
                     const NodePositions& positions, const std::string& crs);

// The same collection as one string.
std::string mapGeoJson(const NetworkResults& results, const NodePositions& positions,
                       const std::string& crs);

// The two layers "sections" and "nodes" (the same features and properties, in the side
// file's coordinates and crs) as a GeoPackage made by GDAL in its memory file system, feature
// by feature, so that the file is then written like every other result file: deliver is
// given its bytes, which are freed when it returns. Returns why it could not be made (the
// build has no GDAL, or GDAL's reason), without calling deliver; else nothing.
std::optional<std::string> makeGeoPackage(const NetworkResults& results,
                                          const NodePositions& positions, const std::string& crs,
                                          const std::function<void(std::string_view)>& deliver);

}  // namespace netcalc

#endif  // CALC_RESULTS_MAP_LAYERS_H_
