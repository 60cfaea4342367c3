#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <atomic>
#include <memory>

#include "calc/results/map_layers.h"
#include "calc/results/map_rows.h"

namespace netcalc {
namespace {

// GDAL's messages go to its last-error text, which the caller reports, not to the console.
class QuietGdal {
 public:
  QuietGdal() {
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
  static std::string reason(const char* fallback) {
    const char* text = CPLGetLastErrorMsg();
    return text && *text ? text : fallback;
  }
};

OGRFieldType fieldType(MapValue::Type type) {
  return type == MapValue::Type::kReal ? OFTReal : OFTInteger;
}

std::unique_ptr<OGRGeometry> geometry(const MapRow& row) {
  if (row.line.size() == 1) return std::make_unique<OGRPoint>(row.line[0].x, row.line[0].y);
  auto line = std::make_unique<OGRLineString>();
  for (const Point& p : row.line) line->addPoint(p.x, p.y);
  return line;
}

// The fields of a section's or a node's row, also for a layer that gets no rows.
std::vector<MapValue> prototypeFields(bool section) {
  NetworkResults one;
  one.sections.push_back(SectionResult{});
  one.sections[0].start = 1;
  one.sections[0].end = 2;
  one.nodes = {{1, 0}, {2, 0}};
  const NodePositions at = {{1, {}}, {2, {}}};
  std::vector<MapValue> fields;
  const auto take = [&fields](const MapRow& row) {
    if (fields.empty()) fields = row.values;
  };
  section ? forEachSectionRow(one, at, take) : forEachNodeRow(one, at, take);
  return fields;
}

// The layer of the sections or of the nodes, with the fields of its rows (every row has the
// same), its features added one by one as the rows are made, in one transaction.
bool writeLayer(GDALDataset& data, bool sections, OGRSpatialReference* srs,
                const NetworkResults& results, const NodePositions& positions) {
  OGRLayer* layer = data.CreateLayer(sections ? "sections" : "nodes", srs,
                                     sections ? wkbLineString : wkbPoint, nullptr);
  if (!layer) return false;
  for (const MapValue& v : prototypeFields(sections)) {
    OGRFieldDefn field(v.name, fieldType(v.type));
    if (v.type == MapValue::Type::kBoolean) field.SetSubType(OFSTBoolean);
    if (layer->CreateField(&field) != OGRERR_NONE) return false;
  }
  if (layer->StartTransaction() != OGRERR_NONE) return false;
  bool written = true;
  (sections ? forEachSectionRow : forEachNodeRow)(results, positions, [&](const MapRow& row) {
    if (!written) return;
    OGRFeature feature(layer->GetLayerDefn());
    for (std::size_t k = 0; k < row.values.size(); ++k) {
      const MapValue& v = row.values[k];
      if (v.type == MapValue::Type::kReal) {
        feature.SetField(static_cast<int>(k), v.value);
      } else {
        feature.SetField(static_cast<int>(k), static_cast<int>(v.value));
      }
    }
    feature.SetGeometryDirectly(geometry(row).release());
    written = layer->CreateFeature(&feature) == OGRERR_NONE;
  });
  return written && layer->CommitTransaction() == OGRERR_NONE;
}

// The two layers written to a new GeoPackage at path; false when something failed.
bool writeAll(const std::string& path, const NetworkResults& results,
              const NodePositions& positions, const std::string& crs) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (!driver) return false;
  std::unique_ptr<GDALDataset> data(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!data) return false;
  OGRSpatialReference srs;
  const bool known = !crs.empty() && srs.SetFromUserInput(crs.c_str()) == OGRERR_NONE;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference* layerSrs = known ? &srs : nullptr;
  const bool written = writeLayer(*data, true, layerSrs, results, positions) &&
                       writeLayer(*data, false, layerSrs, results, positions);
  if (!written) return false;
  // Closing writes what is still buffered: an error it reports is a failure of the file.
  CPLErrorReset();
  GDALClose(data.release());
  return CPLGetLastErrorType() < CE_Failure;
}

}  // namespace

std::optional<std::string> makeGeoPackage(const NetworkResults& results,
                                          const NodePositions& positions, const std::string& crs,
                                          const std::function<void(std::string_view)>& deliver) {
  QuietGdal quiet;
  // A name of its own in GDAL's memory file system, for each GeoPackage of the run.
  static std::atomic<unsigned> made{0};
  const std::string path = "/vsimem/netcalc-" + std::to_string(made++) + ".gpkg";
  const bool written = writeAll(path, results, positions, crs);
  vsi_l_offset length = 0;
  GByte* data = VSIGetMemFileBuffer(path.c_str(), &length, TRUE);  // taken, and unlinked
  VSIUnlink(path.c_str());
  if (!written || data == nullptr) {
    CPLFree(data);
    return QuietGdal::reason("GeoPackage не записан");
  }
  // Freed also when deliver throws.
  const std::unique_ptr<GByte, decltype(&CPLFree)> owned(data, &CPLFree);
  deliver(std::string_view(reinterpret_cast<const char*>(data), length));
  return std::nullopt;
}

}  // namespace netcalc
