// The map layers of netimport, read with GDAL/OGR: any vector data source OGR opens
// (GeoPackage, Shapefile or a folder of them, GeoJSON, FlatGeobuf, CSV with a WKT column,
// DXF), a layer of it chosen by name, its coordinate system, and its features turned into the
// builder's pipes and points in one projected coordinate system.
#ifndef IMPORT_LAYER_SOURCE_H_
#define IMPORT_LAYER_SOURCE_H_

#include <optional>
#include <string>
#include <vector>

#include "import/network_builder.h"

namespace netimport {

// A layer: the data source's path and the layer's name (empty: its only layer).
struct LayerRef {
  std::string path;
  std::string layer;
};

// What an option names as a layer: a layer of source when source has one of that name, else
// a path (a file or folder that exists), else PATH:LAYER split at the last ':' whose path
// part exists, else the text as a path (which then fails to open with its message).
LayerRef resolveLayer(const std::string& source, const std::string& name);

// The coordinate system the network is built in.
struct Crs {
  bool known = false;
  std::string text;          // "EPSG:N" when the system has an authority code, else WKT2
  std::string wkt;           // as OGR exports it, for transforming other layers into it
  double metresPerUnit = 1;  // the linear unit (1 without a known system)
};

// The fields of the pipe layer asked for on the command line (an empty name: not asked).
struct PipeFields {
  std::string length, diameter, load, existing;
};

struct PipeLayer {
  std::vector<PipeFeature> pipes;
  int features = 0;  // read, lines or not
  int skipped = 0;   // not lines (or empty)
  Crs crs;
  std::vector<std::string> faults;  // values missing or not numbers, by feature
};

// Reads the lines of layer with the fields asked for, in toCrs ("EPSG:N" or any definition
// OGR takes; empty: the layer's own system). A layer in a geographic system is refused
// unless toCrs names a projected one. Returns the message of a failure that stops the
// import (the source cannot be opened, no such layer or field, the system), else nothing;
// faults of single features go to out.faults.
std::optional<std::string> readPipeLayer(const LayerRef& layer, const PipeFields& fields,
                                         const std::string& toCrs, PipeLayer& out);

// Reads the points of layer into crs (transformed when both systems are known and differ):
// value and second from the two fields (second may be empty: not read). Faults of single
// features (not a point, a value missing or not a number) go to faults.
std::optional<std::string> readPointLayer(const LayerRef& layer, const std::string& valueField,
                                          const std::string& secondField, const Crs& crs,
                                          std::vector<PointFeature>& out,
                                          std::vector<std::string>& faults);

}  // namespace netimport

#endif  // IMPORT_LAYER_SOURCE_H_
