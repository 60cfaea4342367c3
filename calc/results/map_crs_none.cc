// A build without GDAL: no transformation; the GeoJSON keeps the side file's coordinates.
#include "calc/results/map_crs.h"

namespace netcalc {

std::optional<std::vector<Point>> toLonLat(const std::string&, const std::vector<Point>&) {
  return std::nullopt;
}

const char* mapLayersHelpNote() {
  return "                   В этой сборке нет GDAL: --geojson - в координатах ИМЯ.xy,\n"
         "                   --gpkg нет.\n";
}

}  // namespace netcalc
