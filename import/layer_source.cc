/*
 * Opens vector data through GDAL/OGR and turns line features into pipes and point features into
 * points, all in one coordinate system. The pipe layer comes first: readPipeLayer settles the
 * system and leaves it in its result's crs, and readPointLayer takes that Crs to bring its own
 * points into it. Both readers open the data, pick a layer, check the fields and the system, and
 * then walk the features. A failure that stops the import comes back as a message, while a bad
 * value in one feature is added to a fault list and reading goes on.
 */
#include "import/layer_source.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "import/messages.h"

namespace netimport {
namespace {

using ll = long long;

// A dataset has to be released with GDALClose. The layers and coordinate systems taken from it
// belong to it, so the readers hold their Dataset until the last feature is read.
struct DatasetCloser {
  void operator()(GDALDataset* d) const { GDALClose(d); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// GDAL registered once, its own messages kept off the console (the last one is taken into
// ours).
void initGdal() {
  // A static local is initialised once, so repeated calls from openVector register the drivers a
  // single time.
  static const bool done = [] {
    GDALAllRegister();
    // The quiet handler stops the printing, but CPLGetLastErrorMsg still keeps the text for
    // lastGdalError.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)done;
}

Dataset openVector(const std::string& path) {
  initGdal();
  // Clears what an earlier attempt left, such as the probe in resolveLayer, so that a failed open
  // is not explained by an old message.
  CPLErrorReset();
  return Dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

std::string lastGdalError() {
  const char* text = CPLGetLastErrorMsg();
  return text && *text ? text : "формат не распознан или файла нет";
}

// The error_code overload does not throw on a file system error; a path that cannot be examined
// counts as not there.
bool pathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The layer named by ref in an open data source, or the message why there is none.
OGRLayer* pickLayer(GDALDataset& data, const LayerRef& ref, std::string& failure) {
  if (!ref.layer.empty()) {
    // The pointer belongs to data and must not outlive it.
    OGRLayer* layer = data.GetLayerByName(ref.layer.c_str());
    if (!layer) failure = formatText(msg::kNoLayer, ref.path.c_str(), ref.layer.c_str());
    return layer;
  }
  if (data.GetLayerCount() == 1) return data.GetLayer(0);
  std::string names;
  for (int k = 0; k < data.GetLayerCount(); ++k) {
    names += (k ? ", " : "") + std::string(data.GetLayer(k)->GetName());
  }
  failure = formatText(msg::kSeveralLayers, ref.path.c_str(), names.c_str());
  return nullptr;
}

// A coordinate system with longitude before latitude, as the layers give their coordinates.
OGRSpatialReference traditional(const OGRSpatialReference& srs) {
  // The layer's own system is left as it is; the axis order is set on the copy. Without it, EPSG
  // systems defined with latitude or northing first would be read with x and y swapped.
  OGRSpatialReference copy(srs);
  copy.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return copy;
}

// Fills in a known system. An authority EPSG with code 32637 gives the text "EPSG:32637"; without
// both parts the text is the WKT itself.
Crs describe(const OGRSpatialReference& srs) {
  Crs crs;
  crs.known = true;
  const char* authority = srs.GetAuthorityName(nullptr);
  const char* code = srs.GetAuthorityCode(nullptr);
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2018", "MULTILINE=NO", nullptr};
  srs.exportToWkt(&wkt, options);
  crs.wkt = wkt ? wkt : "";
  // exportToWkt allocates the string and leaves it to the caller to free.
  CPLFree(wkt);
  crs.text = authority && code ? std::string(authority) + ":" + code : crs.wkt;
  // The factor turns drawn lengths into metres: 1 for a system in metres, 1000 for one in
  // kilometres.
  crs.metresPerUnit = srs.IsProjected() ? srs.GetLinearUnits() : 1;
  return crs;
}

struct CtDeleter {
  void operator()(OGRCoordinateTransformation* t) const {
    OGRCoordinateTransformation::DestroyCT(t);
  }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, CtDeleter>;

Polyline points(const OGRSimpleCurve& curve) {
  Polyline line;
  line.reserve(static_cast<std::size_t>(curve.getNumPoints()));
  for (int k = 0; k < curve.getNumPoints(); ++k) line.push_back({curve.getX(k), curve.getY(k)});
  return line;
}

// The parts of a line feature; nothing for a geometry that is not a line.
std::optional<std::vector<Polyline>> lineParts(const OGRGeometry& geometry) {
  std::unique_ptr<OGRGeometry> linear;
  const OGRGeometry* g = &geometry;
  // Arcs are replaced by short straight segments. getLinearGeometry returns a new object owned by
  // the caller, so linear keeps it alive while its points are copied.
  if (geometry.hasCurveGeometry()) {
    linear.reset(geometry.getLinearGeometry());
    if (!linear) return std::nullopt;
    g = linear.get();
  }
  if (g->IsEmpty()) return std::nullopt;
  // wkbFlatten drops the Z and M variants, so a 3D line is accepted like a flat one.
  switch (wkbFlatten(g->getGeometryType())) {
    case wkbLineString:
      return std::vector<Polyline>{points(*g->toLineString())};
    case wkbMultiLineString: {
      std::vector<Polyline> parts;
      for (const OGRLineString* part : *g->toMultiLineString()) parts.push_back(points(*part));
      return parts;
    }
    default:
      return std::nullopt;
  }
}

// The index of a field asked for, -1 when not asked; failure when the layer lacks it.
int fieldIndex(OGRLayer& layer, const std::string& name, std::string& failure) {
  // The result is -1 both for a field not asked for and for one the layer lacks; failure alone
  // tells them apart. Callers therefore look up all their fields, then test failure before using
  // an index. If several are missing, the last one looked up is named.
  if (name.empty()) return -1;
  const int index = layer.GetLayerDefn()->GetFieldIndex(name.c_str());
  if (index < 0) failure = formatText(msg::kNoField, layer.GetName(), name.c_str());
  return index;
}

std::string trimmed(const char* text) {
  std::string s = text;
  // The bytes of UTF-8 text can be negative as char, which isspace does not accept, hence unsigned
  // char.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  // base() of the reverse iterator points just past the last character that is not blank, so the
  // erase takes the trailing blanks alone.
  s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
  return s;
}

// A numeric field of a feature: nothing when not set (a fault unless optional) or not a
// number (always a fault).
std::optional<double> number(OGRFeature& f, int index, bool optional,
                             std::vector<std::string>& faults) {
  const char* name = f.GetFieldDefnRef(index)->GetNameRef();
  if (!f.IsFieldSetAndNotNull(index)) {
    if (!optional) faults.push_back(formatText(msg::kMissingValue, ll(f.GetFID()), name));
    return std::nullopt;
  }
  const OGRFieldType type = f.GetFieldDefnRef(index)->GetType();
  // Numeric types are read directly. Other types go through their text, so a text field holding "
  // 12.5 " also gives 12.5.
  if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) {
    return f.GetFieldAsDouble(index);
  }
  const std::string text = trimmed(f.GetFieldAsString(index));
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be a number: for "100mm" strtod stops at the first m and the value is a
  // fault. strtod also accepts "inf" and "nan", which isfinite refuses.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) {
    faults.push_back(formatText(msg::kNotANumber, ll(f.GetFID()), name, text.c_str()));
    return std::nullopt;
  }
  return value;
}

// A yes/no field: a number (not 0: yes) or one of the usual words, in Russian or English.
bool flag(OGRFeature& f, int index, std::vector<std::string>& faults) {
  // A set field of a type other than text is judged by its number, so 2 means yes. A text field
  // goes to the word lists below, where "1" and "0" are known but "2" is a fault.
  const std::optional<double> numeric = [&]() -> std::optional<double> {
    const OGRFieldType type = f.GetFieldDefnRef(index)->GetType();
    if (!f.IsFieldSetAndNotNull(index) || type == OFTString) return std::nullopt;
    return f.GetFieldAsDouble(index);
  }();
  if (numeric) return *numeric != 0;
  if (!f.IsFieldSetAndNotNull(index)) {
    faults.push_back(
        formatText(msg::kMissingValue, ll(f.GetFID()), f.GetFieldDefnRef(index)->GetNameRef()));
    return false;
  }
  std::string text = trimmed(f.GetFieldAsString(index));
  std::string lower;
  // tolower works byte by byte and cannot lower two-byte Cyrillic letters, so the lists below
  // spell out the cases of the Russian words.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* yes : {"1", "y", "yes", "t", "true", "да", "Да", "ДА", "д"}) {
    if (lower == yes) return true;
  }
  for (const char* no : {"0", "n", "no", "f", "false", "нет", "Нет", "НЕТ", "н"}) {
    if (lower == no) return false;
  }
  faults.push_back(formatText(msg::kNotAFlag, ll(f.GetFID()),
                              f.GetFieldDefnRef(index)->GetNameRef(), text.c_str()));
  return false;
}

// The transformation of a layer in system from into the system of wkt; none is needed when
// either is unknown or they are the same.
std::optional<std::string> transformInto(const OGRSpatialReference* from, const std::string& wkt,
                                         const char* layerName, Transform& out) {
  // An empty result with out left empty means that the coordinates are used as they stand.
  if (!from || wkt.empty()) return std::nullopt;
  OGRSpatialReference target;
  target.importFromWkt(wkt.c_str());
  const OGRSpatialReference source = traditional(*from);
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // The axis order is set on both systems before they are compared, since IsSame takes it into
  // account.
  if (source.IsSame(&target)) return std::nullopt;
  out.reset(OGRCreateCoordinateTransformation(&source, &target));
  if (!out) return formatText(msg::kCannotTransform, layerName, "");
  return std::nullopt;
}

}  // namespace

LayerRef resolveLayer(const std::string& source, const std::string& name) {
  // The source is opened here just to look for the name; the reader opens it again from the
  // returned path. A layer of the source wins over a file of the same name.
  if (!source.empty()) {
    if (Dataset data = openVector(source); data && data->GetLayerByName(name.c_str())) {
      return {source, name};
    }
  }
  // The whole text is tried as a path before it is split, so an existing file with ':' in its name
  // is found.
  if (pathExists(name)) return {name, ""};
  const std::size_t colon = name.find_last_of(':');
  // "base/net.gpkg:nodes" gives the path "base/net.gpkg" and the layer "nodes". A ':' in first
  // place would leave an empty path and is not split.
  if (colon != std::string::npos && colon > 0 && pathExists(name.substr(0, colon))) {
    return {name.substr(0, colon), name.substr(colon + 1)};
  }
  return {name, ""};
}

std::optional<std::string> readPipeLayer(const LayerRef& ref, const PipeFields& fields,
                                         const std::string& toCrs, PipeLayer& out) {
  Dataset data = openVector(ref.path);
  if (!data) return formatText(msg::kCannotOpen, ref.path.c_str(), lastGdalError().c_str());
  std::string failure;
  OGRLayer* layer = pickLayer(*data, ref, failure);
  if (!layer) return failure;
  const int lengthField = fieldIndex(*layer, fields.length, failure);
  const int diameterField = fieldIndex(*layer, fields.diameter, failure);
  const int loadField = fieldIndex(*layer, fields.load, failure);
  const int existingField = fieldIndex(*layer, fields.existing, failure);
  if (!failure.empty()) return failure;

  const OGRSpatialReference* own = layer->GetSpatialRef();
  Transform transform;
  if (!toCrs.empty()) {
    OGRSpatialReference target;
    // Lengths are later measured as plane distances, so a geographic target is refused just as an
    // unreadable one is.
    if (target.SetFromUserInput(toCrs.c_str()) != OGRERR_NONE || !target.IsProjected()) {
      return formatText(msg::kBadCrs, toCrs.c_str());
    }
    if (!own) return formatText(msg::kNoCrsToTransform, layer->GetName());
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const OGRSpatialReference source = traditional(*own);
    transform.reset(OGRCreateCoordinateTransformation(&source, &target));
    if (!transform) return formatText(msg::kCannotTransform, layer->GetName(), toCrs.c_str());
    // The coordinates will be in the target system, so that is the one described for the point
    // layers. If the layer has no system and none is asked for, crs stays unknown and its unit
    // counts as a metre.
    out.crs = describe(target);
  } else if (own) {
    if (own->IsGeographic()) return formatText(msg::kGeographic, layer->GetName());
    out.crs = describe(*own);
  }

  layer->ResetReading();
  for (auto& f : *layer) {
    // Counted before the geometry is looked at, so features includes the skipped ones.
    ++out.features;
    OGRGeometry* g = f->GetGeometryRef();
    if (!g) {
      ++out.skipped;
      continue;
    }
    // The geometry is changed in place. A failed transformation ends the import, unlike a missing
    // or unsuitable geometry, which is skipped and counted.
    if (transform && g->transform(transform.get()) != OGRERR_NONE) {
      return formatText(msg::kCannotTransform, layer->GetName(), toCrs.c_str());
    }
    std::optional<std::vector<Polyline>> parts = lineParts(*g);
    if (!parts) {
      ++out.skipped;
      continue;
    }
    PipeFeature pipe;
    pipe.id = f->GetFID();
    pipe.parts = std::move(*parts);
    // Length and load must be present once their fields are asked for; an unset diameter is left
    // empty without a fault. A pipe with a faulty value is still kept, so its other fields are
    // checked too.
    if (lengthField >= 0) pipe.length = number(*f, lengthField, false, out.faults);
    if (diameterField >= 0) pipe.diameter = number(*f, diameterField, true, out.faults);
    if (loadField >= 0) pipe.load = number(*f, loadField, false, out.faults);
    if (existingField >= 0) pipe.existing = flag(*f, existingField, out.faults);
    out.pipes.push_back(std::move(pipe));
  }
  return std::nullopt;
}

std::optional<std::string> readPointLayer(const LayerRef& ref, const std::string& valueField,
                                          const std::string& secondField, const Crs& crs,
                                          std::vector<PointFeature>& out,
                                          std::vector<std::string>& faults) {
  Dataset data = openVector(ref.path);
  if (!data) return formatText(msg::kCannotOpen, ref.path.c_str(), lastGdalError().c_str());
  std::string failure;
  OGRLayer* layer = pickLayer(*data, ref, failure);
  if (!layer) return failure;
  const int value = fieldIndex(*layer, valueField, failure);
  const int second = fieldIndex(*layer, secondField, failure);
  if (!failure.empty()) return failure;
  Transform transform;
  // An unknown network system passes an empty WKT, and the points are then taken as already in the
  // network's coordinates.
  if (auto fault = transformInto(layer->GetSpatialRef(), crs.known ? crs.wkt : "", layer->GetName(),
                                 transform)) {
    return fault;
  }
  layer->ResetReading();
  for (auto& f : *layer) {
    OGRGeometry* g = f->GetGeometryRef();
    // A multipoint is refused too, even with a single member. The fault is noted and the next
    // feature read.
    if (!g || g->IsEmpty() || wkbFlatten(g->getGeometryType()) != wkbPoint) {
      faults.push_back(formatText(msg::kNotPoint, layer->GetName(), ll(f->GetFID())));
      continue;
    }
    if (transform && g->transform(transform.get()) != OGRERR_NONE) {
      return formatText(msg::kCannotTransform, layer->GetName(), crs.text.c_str());
    }
    PointFeature p;
    p.id = f->GetFID();
    p.at = {g->toPoint()->getX(), g->toPoint()->getY()};
    // A missing or bad value is already in faults; the 0 just lets the point be kept and its
    // second field checked.
    if (value >= 0) p.value = number(*f, value, false, faults).value_or(0);
    if (second >= 0) p.second = number(*f, second, false, faults).value_or(0);
    out.push_back(p);
  }
  return std::nullopt;
}

}  // namespace netimport
