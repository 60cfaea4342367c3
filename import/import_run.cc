/*
 * Carries out one import, from the options to the data file and the side file with the node
 * positions. The parameters and the pipe assortment are settled first, because the minimum
 * pressure decides between check and design and the sections refer to pipes by number. Then the
 * layers are read and joined into a network, whose points and lines become records. A wrong call
 * or an unreadable layer ends the run at once, whereas faults in the data are gathered over the
 * steps and shown together; while there is one, nothing is written.
 */
#include "import/import_run.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "entry/screen/cp866.h"
#include "entry/writer/data_file.h"
#include "entry/writer/data_file_writer.h"
#include "import/base_file.h"
#include "import/layer_source.h"
#include "import/messages.h"

namespace netimport {
namespace {

using ll = long long;
using netin::DataFileRecords;

// Beyond these netcalc reads the file only with --large.
constexpr std::size_t kSectionLimit = 1798;
constexpr int32_t kNodeLimit = 32767;
constexpr std::size_t kFaultsShown = 50;
// netin's form fields hold 38 characters with the leading blank.
constexpr std::size_t kLongestHeaderText = 37;

// Ends the run: the status becomes the result of runImport, the messages go to the error stream
// one to a line.
struct Failure {
  int status;
  std::vector<std::string> messages;
};

// A header text as netin writes a confirmed form field: a blank, then the CP866 text.
std::optional<std::string> headerText(const std::string& utf8) {
  // The length is taken after the conversion, because a Cyrillic letter is two bytes in UTF-8 but
  // one in CP866. 37 bytes and the blank fill the 38 of a form field.
  const std::string cp866 = netin::toCp866(utf8);
  if (cp866.size() > kLongestHeaderText) return std::nullopt;
  return " " + cp866;
}

// "57x3,76x3": the pipe records; nothing when the list does not read so.
std::optional<std::vector<DataFileRecords::Pipe>> pipeList(const std::string& text) {
  std::vector<DataFileRecords::Pipe> pipes;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    // The first x, X or * parts the two numbers, and both must be read to their end: "57x3x4"
    // leaves the wall "3x4" and is refused. A blank after a comma is passed over by strtof, but an
    // empty item as in "57x3,,76x3" has no separator and fails.
    const std::size_t x = item.find_first_of("xX*");
    if (x == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const std::string outer = item.substr(0, x), wall = item.substr(x + 1);
    const float d = std::strtof(outer.c_str(), &end);
    if (outer.empty() || *end) return std::nullopt;
    const float w = std::strtof(wall.c_str(), &end);
    if (wall.empty() || *end) return std::nullopt;
    pipes.push_back({d, w});
  }
  // An empty text gives no item at all and so gets past the checks in the loop.
  if (pipes.empty()) return std::nullopt;
  return pipes;
}

// The records other than the sections, from --like or from the options.
std::optional<Failure> baseRecords(const ImportOptions& o, DataFileRecords& r) {
  if (!o.like.empty()) {
    std::ifstream in(o.like, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in)
      return Failure{kStatusFault,
                     {formatText(msg::kCannotReadLike, o.like.c_str(), std::strerror(errno))}};
    if (auto fault = readBaseFile(bytes.str(), r)) {
      return Failure{kStatusFault, {formatText(msg::kBadLike, o.like.c_str(), fault->c_str())}};
    }
    // The points of the base file name their nodes by number, which means nothing in a layer whose
    // nodes are merely numbered in order.
    if (o.nodeIdField.empty() && (!r.sources.empty() || !r.consumers.empty())) {
      return Failure{kStatusUsage, {msg::kLikeNeedsNodeIds}};
    }
    // This can also turn a check into a design or back, since 0 stands for a check.
    if (o.minPressureGiven) r.minPressure = static_cast<float>(o.minPressure);
    return std::nullopt;
  }
  const std::optional<std::vector<DataFileRecords::Pipe>> pipes = pipeList(o.pipes);
  if (!pipes) return Failure{kStatusUsage, {msg::kNoPipes}};
  r.pipes = *pipes;
  // The two arrays run in parallel: text k fills field k. A new header text needs the same place
  // in both and a higher loop bound.
  const std::string* texts[] = {&o.customer, &o.representative, &o.objectCode, &o.objectName,
                                &o.date};
  std::string* fields[] = {&r.customer, &r.representative, &r.objectCode, &r.objectName, &r.date};
  for (int k = 0; k < 5; ++k) {
    const std::optional<std::string> text = headerText(*texts[k]);
    if (!text) return Failure{kStatusUsage, {formatText(msg::kLongText, texts[k]->c_str())}};
    *fields[k] = *text;
  }
  r.networkKindText = netin::toCp866(o.medium ? "с/д (в/д)" : "н/д");
  r.districtCount = 1;
  r.calcVariant = o.medium ? 10 : 0;
  r.gasDensity = static_cast<float>(o.density);
  r.gasViscosity = static_cast<float>(o.viscosity);
  r.localLossFactor = static_cast<float>(o.localLoss);
  r.minPressure = static_cast<float>(o.minPressure);
  return std::nullopt;
}

// The size number of an outer diameter in the assortment (the nearest within 0.5 mm), or 0.
int sizeNumber(const std::vector<DataFileRecords::Pipe>& pipes, double diameter) {
  // Sizes are numbered from 1, which leaves 0 free for "none".
  int best = 0;
  double bestGap = 0.5;
  for (std::size_t k = 0; k < pipes.size(); ++k) {
    const double gap = std::fabs(pipes[k].outerDiameter - diameter);
    // With sizes 57 and 76, a diameter of 76.3 has the gap 0.3 and gives 2, while 60 is 3 away
    // from the nearest and gives 0. Because of <=, the later of two equal outer diameters wins:
    // 57x3,57x3.5 gives 2 for 57.
    if (gap <= bestGap) {
      best = static_cast<int>(k) + 1;
      bestGap = gap;
    }
  }
  return best;
}

// The section records: lengths in whole metres (at least 1), sizes and flags. A check holds
// every given size fixed (existing pipes as existing); a design chooses the new pipes' sizes
// and holds the existing ones as given.
void sectionRecords(const ImportOptions& o, const ImportedNetwork& network, DataFileRecords& r,
                    std::vector<std::string>& faults) {
  const bool design = r.minPressure != 0;
  for (const Section& s : network.sections) {
    DataFileRecords::Section record;
    record.start = static_cast<float>(s.start);
    record.end = static_cast<float>(s.end);
    record.loadValue = static_cast<float>(s.load);
    // 0.3 m rounds to 0 and is raised to 1; 12.5 m becomes 13, as std::round takes halves away
    // from zero.
    record.length = static_cast<float>(std::max(1.0, std::round(s.length)));
    // In a design a new pipe skips the block below and keeps the record's initial pipe and flag,
    // even if the layer gives a diameter. In a check a section without a diameter is a fault.
    const bool sized = !design || s.existing;
    if (sized) {
      if (!s.diameter) {
        faults.push_back(
            formatText(msg::kMissingValue, ll(s.feature),
                       o.diameterField.empty() ? "--diameter" : o.diameterField.c_str()));
      } else if (const int size = sizeNumber(r.pipes, *s.diameter); size == 0) {
        faults.push_back(formatText(msg::kNoDiameter, ll(s.feature), *s.diameter));
      } else {
        record.givenPipe = static_cast<float>(size);
        // In a design only 2 can occur here, because just the existing pipes get this far.
        record.diameterFlag = s.existing ? 2 : 1;
      }
    }
    // A faulty section is added too; that does no harm, because runImport stops at the gathered
    // faults before writing.
    r.sections.push_back(record);
  }
}

// Supply points and consumers of --like must stand at nodes of the layer.
void checkBaseNodes(const ImportedNetwork& network, const DataFileRecords& r,
                    std::vector<std::string>& faults, const std::string& like) {
  std::set<int32_t> nodes;
  for (const Node& n : network.nodes) nodes.insert(n.number);
  for (const auto& s : r.sources) {
    if (!nodes.count(static_cast<int32_t>(s.node))) {
      faults.push_back(
          formatText(msg::kLikeNodeMissing, "Источник питания", like.c_str(), ll(s.node)));
    }
  }
  for (const auto& c : r.consumers) {
    if (!nodes.count(static_cast<int32_t>(c.node))) {
      faults.push_back(formatText(msg::kLikeNodeMissing, "Потребитель", like.c_str(), ll(c.node)));
    }
  }
}

// Without a precision to_chars gives the fewest digits that read back as the same double, and the
// fixed format keeps large coordinates free of an exponent: 6543210.5 stays as it is. The locale
// has no influence on the decimal point.
std::string number(double v) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  // to_chars writes no terminator, so the end comes from result.ptr.
  return std::string(buffer, result.ptr);
}

// The side file: a line naming the coordinate system (which the readers of "node x y" lines
// pass over), then every node, CR LF.
std::string positionsText(const ImportedNetwork& network, const Crs& crs) {
  std::string text;
  if (crs.known) text += "crs " + crs.text + "\r\n";
  for (const Node& n : network.nodes) {
    text += std::to_string(n.number) + " " + number(n.at.x) + " " + number(n.at.y) + "\r\n";
  }
  return text;
}

// What readLayers collects; building the network, placing the points and the summary each take
// their part from it.
struct Layers {
  PipeLayer pipes;
  std::vector<PointFeature> nodes, sources, consumers;
};

std::optional<Failure> readLayers(const ImportOptions& o, Layers& layers,
                                  std::vector<std::string>& faults) {
  LayerRef source = resolveLayer("", o.source);
  // --layer outranks a layer named in the source argument itself.
  if (!o.layer.empty()) source.layer = o.layer;
  const PipeFields fields{o.lengthField, o.diameterField, o.loadField, o.existingField};
  if (auto failure = readPipeLayer(source, fields, o.toCrs, layers.pipes)) {
    return Failure{kStatusFault, {*failure}};
  }
  // The pipe layer is read before the point layers because they are given its coordinate system.
  // Its faults replace the content of the list, to which the point layers are then handed access.
  faults = layers.pipes.faults;
  // One row for each kind of point layer. The references lead to the options and to the vectors in
  // layers, so the rows are of use only inside this call; second is a string of its own because
  // two rows give a literal.
  struct PointLayer {
    const std::string& name;
    const std::string& value;
    std::string second;
    std::vector<PointFeature>& out;
  };
  const PointLayer points[] = {
      {o.nodesLayer, o.nodeIdField, "", layers.nodes},
      {o.sourcesLayer, o.sourcePressureField, o.sourceLimitField, layers.sources},
      {o.consumersLayer, o.consumerLoadField, "", layers.consumers},
  };
  for (const PointLayer& p : points) {
    if (p.name.empty()) continue;
    if (auto failure = readPointLayer(resolveLayer(source.path, p.name), p.value, p.second,
                                      layers.pipes.crs, p.out, faults)) {
      return Failure{kStatusFault, {*failure}};
    }
  }
  return std::nullopt;
}

// The supply points and consumers: those of the point layers (replacing a base file's),
// each at its nearest node; a base file's must stand at nodes of the layer. Then every part
// of the network must reach a supply point.
void pointRecords(const ImportOptions& o, const Layers& layers, const BuildOptions& build,
                  ImportedNetwork& network, DataFileRecords& r) {
  if (!o.sourcesLayer.empty()) {
    r.sources.clear();
    for (const NodePoint& p : attachPoints(network, layers.sources, build, true)) {
      r.sources.push_back({float(p.node), float(p.value), float(p.second)});
    }
  }
  if (!o.consumersLayer.empty()) {
    r.consumers.clear();
    for (const NodePoint& p : attachPoints(network, layers.consumers, build, false)) {
      r.consumers.push_back({float(p.node), float(p.value)});
    }
  }
  // Comes after the replacements above, so points of the base file that gave way to a layer are no
  // longer tested.
  if (!o.like.empty()) checkBaseNodes(network, r, network.faults, o.like);
  // Without a supply point one fault says so, and the check of what the supply reaches is left
  // out.
  if (r.sources.empty()) {
    network.faults.push_back(msg::kNoSources);
  } else {
    std::vector<int32_t> supply;
    for (const auto& s : r.sources) supply.push_back(static_cast<int32_t>(s.node));
    checkSupplied(network, supply);
  }
}

void showSummary(std::ostream& out, const Layers& layers, const ImportedNetwork& network,
                 const DataFileRecords& r) {
  // The totals are those of the records, so the length adds up whole metres as written to the
  // file, and the load joins path loads with consumer flows.
  double length = 0, load = 0;
  for (const auto& s : r.sections) {
    length += s.length;
    load += s.loadValue;
  }
  for (const auto& c : r.consumers) load += c.flow;
  out << formatText("Прочитано объектов: %d, пропущено (не линии): %d\n", layers.pipes.features,
                    layers.pipes.skipped)
      << formatText("Узлов: %zu, участков: %zu, концов притянуто: %d, тупиков: %d\n",
                    network.nodes.size(), r.sections.size(), network.snappedEnds, network.deadEnds);
  if (network.splits) out << formatText("Разделено линий в примыканиях: %d\n", network.splits);
  out << formatText("Источников питания: %zu, потребителей: %zu\n", r.sources.size(),
                    r.consumers.size())
      << formatText("Общая длина: %.0f м, нагрузка: %.6g м3/ч\n", length, load);
  // The largest number counts here, not how many nodes there are: three nodes numbered 1, 2 and
  // 40000 already call for the note.
  int32_t largestNode = 0;
  for (const Node& n : network.nodes) largestNode = std::max(largestNode, n.number);
  if (r.sections.size() > kSectionLimit || largestNode > kNodeLimit) {
    out << msg::kNeedsLarge << "\n";
  }
}

}  // namespace

int runImport(const ImportOptions& o, std::ostream& out, std::ostream& errors,
              netin::FileStore& files) {
  // Shows at most kFaultsShown messages and then the number left over: 53 faults give 50 lines and
  // a message with 3.
  const auto fail = [&](const Failure& failure) {
    std::size_t shown = 0;
    for (const std::string& m : failure.messages) {
      if (++shown > kFaultsShown) {
        errors << formatText(msg::kMoreFaults, failure.messages.size() - kFaultsShown) << "\n";
        break;
      }
      errors << m << "\n";
    }
    errors << msg::kNotWritten << "\n";
    return failure.status;
  };
  DataFileRecords r;
  if (auto failure = baseRecords(o, r)) return fail(*failure);
  // Can be tested only after baseRecords, as the minimum pressure may come from the --like file.
  if (r.minPressure == 0 && o.diameterField.empty()) {
    return fail({kStatusUsage, {msg::kCheckNeedsDiameter}});
  }
  Layers layers;
  std::vector<std::string> faults;
  if (auto failure = readLayers(o, layers, faults)) return fail(*failure);

  BuildOptions build;
  build.metresPerUnit = layers.pipes.crs.metresPerUnit;
  // The tolerance is given in metres but used in units of the layer: at 0.3048 metres per unit,
  // 0.1 m becomes about 0.328 units.
  build.snapUnits = o.snapMetres / build.metresPerUnit;
  build.splitAtJunctions = o.splitAtJunctions;
  ImportedNetwork network = buildNetwork(layers.pipes.pipes, layers.nodes, build);
  // Needs the finished network, since points are attached to its nodes. This step and the next add
  // their faults to network.faults.
  pointRecords(o, layers, build, network, r);
  sectionRecords(o, network, r, network.faults);
  faults.insert(faults.end(), network.faults.begin(), network.faults.end());
  if (!faults.empty()) return fail({kStatusFault, faults});

  // The counts are taken from the vectors at the very end, because those read from a --like file
  // no longer hold once a layer has replaced its points.
  r.sectionCount = static_cast<float>(r.sections.size());
  r.sourceCount = static_cast<float>(r.sources.size());
  r.consumerCount = static_cast<float>(r.consumers.size());
  r.pipeSizeCount = static_cast<float>(r.pipes.size());
  const std::string dataFile = netin::dataFileName(o.output);
  // dataFileName returns a name that ends in ".dat" in some letter case, so cutting four
  // characters is right: "net.DAT" gives "net.xy".
  const std::string positionsFile = dataFile.substr(0, dataFile.size() - 4) + ".xy";
  // The data file comes last, so when the positions cannot be written the data file is not
  // touched.
  for (const auto& [path, bytes] :
       {std::pair{positionsFile, positionsText(network, layers.pipes.crs)},
        std::pair{dataFile, netin::dataFileBytes(r)}}) {
    if (const std::string why = files.writeWhole(path, bytes); !why.empty()) {
      return fail({kStatusFault, {formatText(msg::kCannotWrite, path.c_str(), why.c_str())}});
    }
  }
  showSummary(out, layers, network, r);
  out << formatText(msg::kWritten, dataFile.c_str(), positionsFile.c_str()) << "\n";
  return 0;
}

}  // namespace netimport
