#include "calc/input/reader.h"

#include <algorithm>
#include <unordered_map>

#include "calc/host/dos_text.h"
#include "calc/input/data_text.h"
#include "calc/input/field_scanner.h"
#include "calc/input/network_loads.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/network/model_projection.h"

namespace netcalc {

namespace {

// Smallest accepted values of the records.
constexpr float kSmallestOuterDiameter = 10.0f;  // mm
constexpr float kSmallestWall = 1.0f;            // mm
constexpr float kSmallestConsumerFlow = 1.0f;    // m3/h
constexpr float kSmallestDistrictLoad = 1.0f;    // m3/h

// The longest header piece: a line of 38 characters and its line end.
constexpr std::size_t kHeaderPieceBytes = kHeaderLineBytes - 1;

// Room is made for no more section records than the text can hold (one takes at least
// 12 bytes): the count is the file's word.
constexpr std::size_t kShortestSectionRecord = 12;

// Fields of the parameter record, in order.
enum ParameterField {
  kSectionRecordsField,
  kCodeField,
  kSourceCountField = 6,
  kConsumerCountField,
  kDistrictCountField,
  kPipeSizeCountField,
};

// Fields of a section record after its district number, if any.
enum SectionField { kStartField, kEndField, kLoadField, kLengthField, kPipeField, kFlagField };

// One section record as read.
struct SectionRecord {
  int32_t district = 1;
  int32_t start = 0;
  int32_t end = 0;
  float loadValue = 0;
  int32_t length = 0;  // m
  int32_t pipe = 0;
  int32_t flag = 0;
};

// The key of an unordered pair of end nodes: (a, b) and (b, a) give the same key.
uint64_t pairOf(int32_t a, int32_t b) {
  const uint32_t low = static_cast<uint32_t>(a < b ? a : b);
  const uint32_t high = static_cast<uint32_t>(a < b ? b : a);
  return (static_cast<uint64_t>(low) << 32) | high;
}

class Reader {
 public:
  Reader(std::string text, const ReaderLimits& limits, const std::string& fileName)
      : limits_(limits), fileName_(fileName) {
    file_.text = std::move(text);
    scanner_ = FieldScanner(file_.text);
  }

  NetworkFile read();

 private:
  void readHeader();
  void readParameters();
  void checkCapacities(int32_t sections, int32_t sources, int32_t districts);
  void readSections();
  void readSources();
  void readConsumers();
  void readDistrictLoads();
  void readPipes();

  // "%hd" or "%ld" as the limits have it.
  bool scanInteger(int32_t& value);
  bool scanSectionRecord(SectionRecord& record);
  // The field of a section record that fails its checks, or -1 when none does.
  int invalidField(const SectionRecord& record) const;
  // The last field scanned: the one that failed to convert.
  int failedField() const { return scanner_.notedFields() - 1; }
  // The record just scanned: from its first field to where the scanner stands.
  TextSpan recordSpan() const {
    return {static_cast<uint32_t>(scanner_.fieldStart(0)),
            static_cast<uint32_t>(scanner_.position())};
  }
  // Ends the run with the record's message and, when the file has a name, the line that
  // points at field k of the record being read (none for k < 0).
  [[noreturn]] void fail(const std::string& message, int field) const;
  [[noreturn]] void fail(const char* pattern, int32_t number, int field) const {
    fail(formatText(pattern, static_cast<int>(number)), field);
  }
  [[noreturn]] void failTooLarge(int field) const;

  const ReaderLimits& limits_;
  const std::string& fileName_;
  NetworkFile file_;
  FieldScanner scanner_{std::string_view()};
  // The counts of the parameter record.
  int32_t sectionCount_ = 0;
  int32_t sourceCount_ = 0;
  int32_t pipeSizeCount_ = 0;
};

NetworkFile Reader::read() {
  readHeader();
  readParameters();
  readSections();
  readSources();
  if (file_.calcVariant != kMediumHighPressure) {
    readConsumers();
    if (file_.calcVariant != kPathLoads) readDistrictLoads();
  }
  readPipes();
  deriveLoads(file_, limits_.consumers);
  return std::move(file_);
}

// Seven pieces as fgets into a 40-byte buffer reads them; at the end of the text a line
// stays empty (the parameter record then fails). The model keeps a piece as a C string: a
// NUL byte ends the line there, and so it does in headerLines.
void Reader::readHeader() {
  for (int line = 0; line < kHeaderLineCount; ++line) {
    const auto begin = static_cast<uint32_t>(scanner_.position());
    std::optional<std::string_view> piece = scanner_.readPiece(kHeaderPieceBytes);
    file_.headerSpan[line] = {begin, static_cast<uint32_t>(scanner_.position())};
    if (piece) file_.headerLines[line].assign(piece->substr(0, piece->find('\0')));
  }
}

bool Reader::scanInteger(int32_t& value) {
  if (limits_.wideIntegers) return scanner_.scanInteger32(value);
  int16_t narrow = 0;
  if (!scanner_.scanInteger(narrow)) return false;
  value = narrow;
  return true;
}

void Reader::readParameters() {
  int32_t sections = 0, code = 0, sources = 0, consumers = 0, districts = 0, pipes = 0;
  scanner_.startRecord();
  if (!(scanInteger(sections) && scanInteger(code) && scanner_.scanReal(file_.gasDensity) &&
        scanner_.scanReal(file_.gasViscosity) && scanner_.scanReal(file_.localLossFactor) &&
        scanner_.scanReal(file_.minPressure) && scanInteger(sources) && scanInteger(consumers) &&
        scanInteger(districts) && scanInteger(pipes))) {
    fail(msg::kBadParameters, 0, failedField());
  }
  file_.parameterSpan = recordSpan();
  if (code < 0 || (code > 3 && (code < 10 || code > 12))) fail(msg::kBadParameters, 0, kCodeField);
  // A negative count would make its records silently absent, and a network without a
  // section, a source or a pipe size has nothing to calculate (the root pseudo-section would
  // have no end node; every section would get a size that does not exist). The district
  // count needs no such check: variants 1 and 2 refuse a count below 1 further on, the
  // others take 1.
  if (sections <= 0) fail(msg::kBadParameters, 0, kSectionRecordsField);
  if (sources <= 0) fail(msg::kBadParameters, 0, kSourceCountField);
  if (consumers < 0) fail(msg::kBadParameters, 0, kConsumerCountField);
  if (pipes <= 0) fail(msg::kBadParameters, 0, kPipeSizeCountField);
  file_.calcCode = static_cast<int16_t>(code);
  file_.networkKind = static_cast<int16_t>(code / 10);
  file_.calcVariant = static_cast<int16_t>(code % 10);
  file_.consumerCount = consumers;
  file_.districtCountRead = districts;
  file_.districtCount = districts;
  sourceCount_ = sources;
  pipeSizeCount_ = pipes;
  checkCapacities(sections, sources, districts);
  if (file_.calcVariant == kReducedLengths || file_.calcVariant == kBuildingDensity) {
    if (districts < 1) fail(msg::kNeedDistricts, 0, kDistrictCountField);
  } else {
    file_.districtCount = 1;
  }
  sectionCount_ = sections;
}

void Reader::checkCapacities(int32_t sections, int32_t sources, int32_t districts) {
  if (sections > limits_.sections) failTooLarge(kSectionRecordsField);
  if (sources > limits_.sources) failTooLarge(kSourceCountField);
  if (file_.consumerCount > limits_.consumers) failTooLarge(kConsumerCountField);
  if (districts > limits_.districts) failTooLarge(kDistrictCountField);
  if (pipeSizeCount_ > limits_.pipeSizes) failTooLarge(kPipeSizeCountField);
}

bool Reader::scanSectionRecord(SectionRecord& r) {
  if (file_.recordsCarryDistrict() && !scanInteger(r.district)) return false;
  return scanInteger(r.start) && scanInteger(r.end) && scanner_.scanReal(r.loadValue) &&
         scanInteger(r.length) && scanInteger(r.pipe) && scanInteger(r.flag);
}

int Reader::invalidField(const SectionRecord& r) const {
  const int first = file_.recordsCarryDistrict() ? 1 : 0;  // after the district number
  const bool flagKnown = (r.flag >= kNewSection && r.flag <= kExistingUnusable) ||
                         r.flag == kProspective || r.flag == kProspectiveFixed;
  const bool sizeFits = r.pipe != 0 || r.flag == kNewSection || r.flag == kProspective;
  if (r.district < 1 || r.district > file_.districtCount) return 0;
  if (r.start <= 0) return first + kStartField;
  if (r.end <= 0 || r.start == r.end) return first + kEndField;
  if (!(r.loadValue >= 0)) return first + kLoadField;
  if (r.length < 1) return first + kLengthField;
  if (r.pipe < 0 || r.pipe > pipeSizeCount_) return first + kPipeField;
  if (!flagKnown || !sizeFits) return first + kFlagField;
  return -1;
}

void Reader::readSections() {
  NetworkRecords& records = file_.records;
  const int32_t count = sectionCount_;
  // Each pair of end nodes read so far, either way round, with its first section.
  std::unordered_map<uint64_t, int32_t> sectionOf;
  sectionOf.reserve(
      std::min(static_cast<std::size_t>(count), file_.text.size() / kShortestSectionRecord));
  for (int32_t k = 1; k <= count; ++k) {
    SectionRecord r;
    scanner_.startRecord();
    if (!scanSectionRecord(r)) fail(msg::kBadSection, k, failedField());
    if (const int field = invalidField(r); field >= 0) fail(msg::kBadSection, k, field);
    if (auto [at, added] = sectionOf.try_emplace(pairOf(r.start, r.end), k); !added) {
      fail(formatText(msg::kRepeatedSection, static_cast<int>(k), static_cast<int>(at->second)),
           (file_.recordsCarryDistrict() ? 1 : 0) + kStartField);
    }
    file_.sectionSpan.push_back(recordSpan());
    file_.sectionDistrict.push_back(r.district);
    file_.sectionValue.push_back(r.loadValue);
    records.sectionStart.push_back(r.start);
    records.sectionEnd.push_back(r.end);
    records.sectionLoad.push_back(r.loadValue);
    records.sectionLength.push_back(r.length);
    file_.givenPipe.push_back(r.pipe);
    file_.diameterFlag.push_back(static_cast<int16_t>(r.flag));
    const int16_t base = baseCode(static_cast<int16_t>(r.flag));
    const bool sized = r.pipe >= 1 || (base != kNewSection && base != kExistingUnusable);
    records.sectionPipe.push_back(sized ? r.pipe : 1);
  }
}

void Reader::readSources() {
  for (int32_t s = 1; s <= sourceCount_; ++s) {
    int32_t node = 0;
    float pressure = 0;
    float flowLimit = 0;
    scanner_.startRecord();
    if (!(scanInteger(node) && scanner_.scanReal(pressure) && scanner_.scanReal(flowLimit))) {
      fail(msg::kBadSource, s, failedField());
    }
    if (node < 1) fail(msg::kBadSource, s, 0);
    if (!(pressure >= file_.minPressure)) fail(msg::kBadSource, s, 1);
    if (!(flowLimit >= 0)) fail(msg::kBadSource, s, 2);
    file_.sourceSpan.push_back(recordSpan());
    file_.records.sourceNode.push_back(node);
    file_.records.sourcePressure.push_back(pressure);
    file_.sourceFlowLimit.push_back(flowLimit);
  }
}

void Reader::readConsumers() {
  for (int32_t c = 1; c <= file_.consumerCount; ++c) {
    int32_t node = 0;
    float flow = 0;
    scanner_.startRecord();
    if (!(scanInteger(node) && scanner_.scanReal(flow))) fail(msg::kBadConsumer, c, failedField());
    if (node < 1) fail(msg::kBadConsumer, c, 0);
    if (!(flow >= kSmallestConsumerFlow)) fail(msg::kBadConsumer, c, 1);
    file_.consumerSpan.push_back(recordSpan());
    file_.records.consumerNode.push_back(node);
    file_.records.consumerFlow.push_back(flow);
  }
}

void Reader::readDistrictLoads() {
  for (int32_t d = 1; d <= file_.districtCount; ++d) {
    float load = 0;
    scanner_.startRecord();
    if (!scanner_.scanReal(load) || !(load >= kSmallestDistrictLoad)) {
      fail(msg::kBadDistrictLoad, d, 0);
    }
    file_.districtLoadSpan.push_back(recordSpan());
    file_.districtLoad.push_back(load);
  }
}

void Reader::readPipes() {
  file_.pipeOuterDiameter.assign(1, 0.0f);
  file_.pipeWall.assign(1, 0.0f);
  for (int32_t p = 1; p <= pipeSizeCount_; ++p) {
    float outer = 0;
    float wall = 0;
    scanner_.startRecord();
    if (!(scanner_.scanReal(outer) && scanner_.scanReal(wall))) {
      fail(msg::kBadPipe, p, failedField());
    }
    const bool ordered = p < 2 || file_.minPressure == 0 || outer >= file_.pipeOuterDiameter[p - 1];
    if (!(outer >= kSmallestOuterDiameter) || !ordered) fail(msg::kBadPipe, p, 0);
    if (!(wall >= kSmallestWall)) fail(msg::kBadPipe, p, 1);
    file_.pipeSpan.push_back(recordSpan());
    file_.pipeOuterDiameter.push_back(outer);
    file_.pipeWall.push_back(wall);
  }
}

void Reader::failTooLarge(int field) const {
  if (limits_.namesSectionLimit) {
    fatalText(kStatusDataFault, formatText(msg::kLargeTooLarge, limits_.sections));
  }
  fail(msg::kTooLarge, field);
}

void Reader::fail(const std::string& message, int field) const {
  if (fileName_.empty() || field < 0 || field >= scanner_.notedFields()) {
    fatalText(kStatusDataFault, message);
  }
  // The field's text: the whole word it lies in (a field that fails after a number that
  // the previous field took, such as the "OO" of "2OO", is shown with it), at most a line's
  // worth.
  constexpr std::size_t kLongestShown = 40;
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const std::string_view text = file_.text;
  std::size_t start = scanner_.fieldStart(field);
  while (start > 0 && kWhiteSpace.find(text[start - 1]) == std::string_view::npos) --start;
  std::size_t end = start;
  while (end < text.size() && end - start < kLongestShown &&
         kWhiteSpace.find(text[end]) == std::string_view::npos) {
    ++end;
  }
  const auto line =
      1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
  // The three messages without a line end still get the location on a line of its own.
  std::string detail = message.ends_with('\n') ? "" : "\n";
  detail += formatText(msg::kFieldLocation, fileName_.c_str(), static_cast<int>(line),
                       cp866ToUtf8(text.substr(start, end - start)).c_str());
  throw FatalError(kStatusDataFault, message, detail);
}

}  // namespace

std::string loadDataFileText(Console& console, FileSystem& files, const std::string& dataFileName,
                             std::size_t limit) {
  std::string bytes;
  switch (files.readFileUpTo(dataFileName, limit, bytes)) {
    case FileSystem::ReadStatus::kRead:
      break;
    case FileSystem::ReadStatus::kCannotRead:
      fatalText(kStatusDataFault, formatText(msg::kCannotOpenFile, dataFileName.c_str()));
    case FileSystem::ReadStatus::kTooLarge:
      fatalText(kStatusDataFault, formatText(msg::kDataFileTooLarge, dataFileName.c_str()));
  }
  console.write(formatText(msg::kReading, dataFileName.c_str()));
  return dataFileText(bytes);
}

NetworkFile loadNetworkFile(Console& console, FileSystem& files, const std::string& dataFileName,
                            const ReaderLimits& limits) {
  return readNetworkFile(loadDataFileText(console, files, dataFileName, limits.fileBytes), limits,
                         dataFileName);
}

NetworkFile readNetworkFile(std::string text, const ReaderLimits& limits,
                            const std::string& fileName) {
  return Reader(std::move(text), limits, fileName).read();
}

void readNetworkText(NetworkModel& model, SwapStore& store, std::string_view text,
                     const std::string& fileName) {
  projectToModel(readNetworkFile(std::string(text), kModelLimits, fileName), model, store);
}

}  // namespace netcalc
