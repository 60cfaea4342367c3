// A build without GDAL (Windows): no GeoPackage.
#include "calc/results/map_layers.h"

namespace netcalc {

std::optional<std::string> geoPackageBytes(const NetworkResults&, const NodePositions&,
                                           const std::string&, std::string&) {
  return std::string("GeoPackage недоступен в этой сборке (нет GDAL)");
}

}  // namespace netcalc
