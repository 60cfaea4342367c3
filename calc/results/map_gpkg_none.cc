// A build without GDAL (Windows): no GeoPackage.
#include "calc/results/map_layers.h"

namespace netcalc {

std::optional<std::string> makeGeoPackage(const NetworkResults&, const NodePositions&,
                                          const std::string&,
                                          const std::function<void(std::string_view)>&) {
  return std::string("GeoPackage недоступен в этой сборке (нет GDAL)");
}

}  // namespace netcalc
