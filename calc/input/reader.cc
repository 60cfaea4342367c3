#include "calc/input/reader.h"

#include <array>
#include <cmath>
#include <cstring>

#include "calc/host/dos_text.h"
#include "calc/input/data_text.h"
#include "calc/input/field_scanner.h"
#include "calc/model/fatal.h"
#include "calc/model/first_position.h"
#include "calc/model/int_power.h"
#include "calc/model/messages.h"

namespace netcalc {

namespace {

// Smallest accepted values of the records.
constexpr float kSmallestOuterDiameter = 10.0f;  // mm
constexpr float kSmallestWall = 1.0f;            // mm
constexpr float kSmallestConsumerFlow = 1.0f;    // m3/h
constexpr float kSmallestDistrictLoad = 1.0f;    // m3/h

// The loss-law constant of a low-pressure network, and of a medium/high-pressure one: a
// 64-bit constant for networkKind 1, a 32-bit one for variant 3 (both store the same float).
constexpr float kLowPressureLossConstant = 7.0f;
constexpr double kMediumPressureLossConstant = 0.00145;
constexpr float kVariant3LossConstant = 0.00145f;

// roughnessFactor = X * 0.01 and viscosityFactor = 1922 * X * nu, X = (rho k c)^4.
constexpr double kRoughnessScale = 0.01;
constexpr float kViscosityScale = 1922.0f;

// The longest header piece: a line of 38 characters and its line end.
constexpr std::size_t kHeaderPieceBytes = kHeaderLineBytes - 1;

// The parameter record as scanned.
struct Parameters {
  int16_t sectionRecords = 0;  // N
  int16_t code = 0;            // 10 x networkKind + calcVariant
  float gasDensity = 0;        // kg/m3
  float gasViscosity = 0;      // m2/s
  float localLossFactor = 0;
  float minPressure = 0;
  int16_t sourceCount = 0;
  int16_t consumerCount = 0;
  int16_t districtCount = 0;
  int16_t pipeSizeCount = 0;
};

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

// "%hd %hd %f %f %f %f %hd %hd %hd %hd": fields taken in order up to the first that fails.
bool scanParameters(FieldScanner& in, Parameters& p) {
  return in.scanInteger(p.sectionRecords) && in.scanInteger(p.code) && in.scanReal(p.gasDensity) &&
         in.scanReal(p.gasViscosity) && in.scanReal(p.localLossFactor) &&
         in.scanReal(p.minPressure) && in.scanInteger(p.sourceCount) &&
         in.scanInteger(p.consumerCount) && in.scanInteger(p.districtCount) &&
         in.scanInteger(p.pipeSizeCount);
}

// The seven header pieces as fgets into a 40-byte buffer reads them.
void skipHeader(FieldScanner& in) {
  for (int line = 1; line <= kHeaderLineCount; ++line) in.readPiece(kHeaderPieceBytes);
}

// The reader's working storage: blocks 5 to 14 and the reader-only arrays, all written in
// full (zeros beyond the counts) so that every saved block is defined.
struct ReaderStorage {
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  SourceInts sourceNode{};
  SourceReals sourcePressure{};
  SourceReals sourceFlowLimit{};
  PipeReals pipeOuterDiameter{};
  PipeReals pipeWall{};
  PipeInts pipeMark{};
  ConsumerInts consumerNode{};
  ConsumerReals consumerFlow{};
  SectionInts sectionDistrict{};
  std::array<float, kDistrictCapacity> districtLoad{};
  std::array<float, kDistrictCapacity> districtWeight{};
  float gasDensity = 0;
  float gasViscosity = 0;
  float localLossFactor = 0;
  float lossConstant = 0;
};

class Reader {
 public:
  Reader(NetworkModel& model, std::string_view text, const std::string& fileName)
      : model_(model), text_(text), scanner_(text), fileName_(fileName) {}

  void read();
  void save(SwapStore& store) const;

 private:
  void readHeader();
  void readParameters();
  void readSections();
  void readSources();
  void readConsumers();
  void readDistrictLoads();
  void readPipes();
  void squarePressures();
  void makeConsumersOfLoads();
  void spreadDistrictLoads();
  void checkLoadTotal() const;
  void deriveFactors();

  // The field of a section record that fails its checks, or -1 when none does.
  int invalidField(const SectionRecord& record) const;
  // The last field scanned: the one that failed to convert.
  int failedField() const { return scanner_.notedFields() - 1; }
  // Ends the run with the record's message and, when the file has a name, the line that
  // points at field k of the record being read (none for k < 0).
  [[noreturn]] void fail(const std::string& message, int field) const;
  [[noreturn]] void fail(const char* pattern, int16_t number, int field) const {
    fail(formatText(pattern, number), field);
  }

  NetworkModel& model_;
  std::string_view text_;
  FieldScanner scanner_;
  const std::string& fileName_;
  ReaderStorage storage_;
};

void Reader::read() {
  model_ = NetworkModel{};
  readHeader();
  readParameters();
  readSections();
  readSources();
  if (model_.calcVariant != kMediumHighPressure) {
    readConsumers();
    if (model_.calcVariant != kPathLoads) readDistrictLoads();
  }
  readPipes();
  storage_.lossConstant = model_.networkKind == kMediumOrHigh
                              ? static_cast<float>(kMediumPressureLossConstant)
                              : kLowPressureLossConstant;
  if (model_.calcVariant == kMediumHighPressure || model_.networkKind == kMediumOrHigh) {
    squarePressures();
  }
  if (model_.calcVariant == kMediumHighPressure) {
    makeConsumersOfLoads();
    storage_.lossConstant = kVariant3LossConstant;
  } else if (model_.calcVariant != kPathLoads) {
    spreadDistrictLoads();
  }
  checkLoadTotal();
  deriveFactors();
  storage_.pipeMark.fill(0);
  // The root pseudo-section anchors the spanning tree at source 1.
  model_.sectionStart[1] = 0;
  model_.sectionEnd[1] = storage_.sourceNode[1];
  model_.sectionLength[1] = 0;
  model_.sectionFlow[1] = 0;
}

// Seven pieces as fgets into a 40-byte buffer reads them; at the end of the text a line
// stays empty (the parameter record then fails).
void Reader::readHeader() {
  for (int line = 1; line <= kHeaderLineCount; ++line) {
    std::optional<std::string_view> piece = scanner_.readPiece(kHeaderPieceBytes);
    if (!piece) continue;
    std::array<char, kHeaderLineBytes>& target = model_.headerLines[line];
    target.fill('\0');
    std::memcpy(target.data(), piece->data(), piece->size());
  }
}

void Reader::readParameters() {
  Parameters p;
  scanner_.startRecord();
  if (!scanParameters(scanner_, p)) fail(msg::kBadParameters, 0, failedField());
  if (p.code < 0 || (p.code > 3 && (p.code < 10 || p.code > 12)))
    fail(msg::kBadParameters, 0, kCodeField);
  // A negative count would make its records silently absent, and a network without a
  // section, a source or a pipe size has nothing to calculate (the root pseudo-section would
  // have no end node; every section would get a size that does not exist). The district
  // count needs no such check: variants 1 and 2 refuse a count below 1 further on, the
  // others take 1.
  if (p.sectionRecords <= 0) fail(msg::kBadParameters, 0, kSectionRecordsField);
  if (p.sourceCount <= 0) fail(msg::kBadParameters, 0, kSourceCountField);
  if (p.consumerCount < 0) fail(msg::kBadParameters, 0, kConsumerCountField);
  if (p.pipeSizeCount <= 0) fail(msg::kBadParameters, 0, kPipeSizeCountField);

  storage_.gasDensity = p.gasDensity;
  model_.gasDensity = p.gasDensity;
  model_.gasViscosity = p.gasViscosity;
  model_.localLossFactor = p.localLossFactor;
  storage_.gasViscosity = p.gasViscosity;
  storage_.localLossFactor = p.localLossFactor;
  model_.minPressure = p.minPressure;
  model_.sourceCount = p.sourceCount;
  model_.consumerCount = p.consumerCount;
  model_.pipeSizeCount = p.pipeSizeCount;
  model_.networkKind = static_cast<int16_t>(p.code / 10);
  model_.calcVariant = static_cast<int16_t>(p.code % 10);
  model_.calcCode = p.code;
  model_.districtCountRead = p.districtCount;
  model_.districtCount = p.districtCount;

  // N + 1 in int: N may be as large as 32767.
  const int lastSection = p.sectionRecords + 1;
  if (lastSection >= kSectionCapacity) fail(msg::kTooLarge, 0, kSectionRecordsField);
  if (p.sourceCount >= kSourceCapacity) fail(msg::kTooLarge, 0, kSourceCountField);
  if (p.consumerCount >= kConsumerCapacity) fail(msg::kTooLarge, 0, kConsumerCountField);
  if (p.districtCount >= kDistrictCapacity) fail(msg::kTooLarge, 0, kDistrictCountField);
  if (p.pipeSizeCount >= kPipeSizeCapacity) fail(msg::kTooLarge, 0, kPipeSizeCountField);
  model_.lastSection = static_cast<int16_t>(lastSection);

  if (model_.calcVariant == kReducedLengths || model_.calcVariant == kBuildingDensity) {
    if (model_.districtCount < 1) fail(msg::kNeedDistricts, 0, kDistrictCountField);
  } else {
    model_.districtCount = 1;
  }
}

int Reader::invalidField(const SectionRecord& r) const {
  const int first = model_.districtCount != 1 ? 1 : 0;  // after the district number
  const bool flagKnown = (r.flag >= kNewSection && r.flag <= kExistingUnusable) ||
                         r.flag == kProspective || r.flag == kProspectiveFixed;
  const bool sizeFits = r.pipe != 0 || r.flag == kNewSection || r.flag == kProspective;
  if (r.district < 1 || r.district > model_.districtCount) return 0;
  if (r.start <= 0) return first + kStartField;
  if (r.end <= 0 || r.start == r.end) return first + kEndField;
  if (!(r.loadValue >= 0)) return first + kLoadField;
  if (r.length < 1) return first + kLengthField;
  if (r.pipe < 0 || r.pipe > model_.pipeSizeCount) return first + kPipeField;
  if (!flagKnown || !sizeFits) return first + kFlagField;
  return -1;
}

void Reader::readSections() {
  // Each pair of end nodes read so far, either way round, with its first section.
  FirstPositions sectionOf;
  for (int i = 2; i <= model_.lastSection; ++i) {
    const auto position = static_cast<int16_t>(i - 1);
    SectionRecord r;
    scanner_.startRecord();
    if (!scanSectionRecord(scanner_, model_.districtCount != 1, r))
      fail(msg::kBadSection, position, failedField());
    if (const int field = invalidField(r); field >= 0) fail(msg::kBadSection, position, field);
    storage_.sectionDistrict[i] = r.district;
    model_.sectionStart[i] = r.start;
    model_.sectionEnd[i] = r.end;
    model_.sectionFlow[i] = r.loadValue;
    model_.sectionLength[i] = r.length;
    storage_.givenPipe[i] = r.pipe;
    storage_.diameterFlag[i] = r.flag;
    const uint32_t ends = pairKey(r.start, r.end);
    if (const int j = sectionOf.find(ends); j != 0) {
      fail(formatText(msg::kRepeatedSection, i - 1, j - 1),
           (model_.districtCount != 1 ? 1 : 0) + kStartField);
    }
    sectionOf.add(ends, static_cast<int16_t>(i));
  }
}

void Reader::readSources() {
  for (int s = 1; s <= model_.sourceCount; ++s) {
    int16_t node = 0;
    float pressure = 0;
    float flowLimit = 0;
    scanner_.startRecord();
    const auto number = static_cast<int16_t>(s);
    if (!(scanner_.scanInteger(node) && scanner_.scanReal(pressure) &&
          scanner_.scanReal(flowLimit))) {
      fail(msg::kBadSource, number, failedField());
    }
    if (node < 1) fail(msg::kBadSource, number, 0);
    if (!(pressure >= model_.minPressure)) fail(msg::kBadSource, number, 1);
    if (!(flowLimit >= 0)) fail(msg::kBadSource, number, 2);
    storage_.sourceNode[s] = node;
    storage_.sourcePressure[s] = pressure;
    storage_.sourceFlowLimit[s] = flowLimit;
    model_.sourceFlowLimitRead[s] = flowLimit;
  }
}

void Reader::readConsumers() {
  for (int c = 1; c <= model_.consumerCount; ++c) {
    int16_t node = 0;
    float flow = 0;
    scanner_.startRecord();
    const auto number = static_cast<int16_t>(c);
    if (!(scanner_.scanInteger(node) && scanner_.scanReal(flow)))
      fail(msg::kBadConsumer, number, failedField());
    if (node < 1) fail(msg::kBadConsumer, number, 0);
    if (!(flow >= kSmallestConsumerFlow)) fail(msg::kBadConsumer, number, 1);
    storage_.consumerNode[c] = node;
    storage_.consumerFlow[c] = flow;
  }
}

void Reader::readDistrictLoads() {
  for (int d = 1; d <= model_.districtCount; ++d) {
    float load = 0;
    scanner_.startRecord();
    if (!scanner_.scanReal(load) || !(load >= kSmallestDistrictLoad)) {
      fail(msg::kBadDistrictLoad, static_cast<int16_t>(d), 0);
    }
    storage_.districtLoad[d] = load;
  }
}

void Reader::readPipes() {
  for (int p = 1; p <= model_.pipeSizeCount; ++p) {
    float outer = 0;
    float wall = 0;
    scanner_.startRecord();
    const auto number = static_cast<int16_t>(p);
    if (!(scanner_.scanReal(outer) && scanner_.scanReal(wall)))
      fail(msg::kBadPipe, number, failedField());
    const bool ordered =
        p < 2 || model_.minPressure == 0 || outer >= storage_.pipeOuterDiameter[p - 1];
    if (!(outer >= kSmallestOuterDiameter) || !ordered) fail(msg::kBadPipe, number, 0);
    if (!(wall >= kSmallestWall)) fail(msg::kBadPipe, number, 1);
    storage_.pipeOuterDiameter[p] = outer;
    storage_.pipeWall[p] = wall;
  }
}

// A medium/high-pressure calculation works with the squares of the pressures.
void Reader::squarePressures() {
  model_.minPressure =
      static_cast<float>(static_cast<double>(model_.minPressure) * model_.minPressure);
  for (int s = 1; s <= model_.sourceCount; ++s) {
    float& p = storage_.sourcePressure[s];
    p = static_cast<float>(static_cast<double>(p) * p);
  }
}

// Variant 3: each positive section value is a consumer at the section's end node.
void Reader::makeConsumersOfLoads() {
  int count = 0;
  for (int i = 2; i <= model_.lastSection; ++i) {
    if (model_.sectionFlow[i] > 0) {
      ++count;
      if (count >= kConsumerCapacity) fail(msg::kTooManyConsumers, 0, -1);
      storage_.consumerNode[count] = model_.sectionEnd[i];
      storage_.consumerFlow[count] = model_.sectionFlow[i];
      model_.sectionFlow[i] = 0;
    }
  }
  if (count != model_.consumerCount) {
    fail(msg::kWrongConsumerCount, static_cast<int16_t>(count), -1);
  }
}

// Variants 1 and 2: each district's load spread over its sections in proportion to their
// weights (variant 2: coefficient x length).
void Reader::spreadDistrictLoads() {
  const int last = model_.lastSection;
  if (model_.calcVariant == kBuildingDensity) {
    for (int i = 2; i <= last; ++i) {
      model_.sectionFlow[i] =
          static_cast<float>(static_cast<double>(model_.sectionFlow[i]) * model_.sectionLength[i]);
    }
  }
  std::array<float, kDistrictCapacity>& weight = storage_.districtWeight;
  for (int i = 2; i <= last; ++i) {
    float& sum = weight[storage_.sectionDistrict[i]];
    sum = static_cast<float>(static_cast<double>(sum) + model_.sectionFlow[i]);
  }
  // A district without weight has no share to give its sections.
  for (int d = 1; d <= model_.districtCount; ++d) {
    if (weight[d] == 0) fail(msg::kZeroDistrictWeight, static_cast<int16_t>(d), -1);
  }
  for (int i = 2; i <= last; ++i) {
    int16_t d = storage_.sectionDistrict[i];
    model_.sectionFlow[i] = static_cast<float>(static_cast<double>(storage_.districtLoad[d]) *
                                               model_.sectionFlow[i] / weight[d]);
  }
}

// The loads end up added into the total flow: a load that is not a number (a weight or a
// share that overflowed) or one that takes the sum beyond the range of float is the fault
// of its record, in file order: the section records, then the consumers.
void Reader::checkLoadTotal() const {
  float total = 0;
  for (int i = 2; i <= model_.lastSection; ++i) {
    total = static_cast<float>(static_cast<double>(total) + model_.sectionFlow[i]);
    if (!std::isfinite(total)) fail(msg::kBadSection, static_cast<int16_t>(i - 1), -1);
  }
  for (int c = 1; c <= model_.consumerCount && c < kConsumerCapacity; ++c) {
    total = static_cast<float>(static_cast<double>(total) + storage_.consumerFlow[c]);
    if (!std::isfinite(total)) fail(msg::kBadConsumer, static_cast<int16_t>(c), -1);
  }
}

void Reader::deriveFactors() {
  const double product =
      static_cast<double>(storage_.gasDensity) * storage_.localLossFactor * storage_.lossConstant;
  const auto x = static_cast<float>(intPower(product, 4));
  model_.roughnessFactor = static_cast<float>(x * kRoughnessScale);
  model_.viscosityFactor =
      static_cast<float>(static_cast<double>(kViscosityScale) * x * storage_.gasViscosity);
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
  std::size_t start = scanner_.fieldStart(field);
  while (start > 0 && kWhiteSpace.find(text_[start - 1]) == std::string_view::npos) --start;
  std::size_t end = start;
  while (end < text_.size() && end - start < kLongestShown &&
         kWhiteSpace.find(text_[end]) == std::string_view::npos) {
    ++end;
  }
  int line = 1;
  for (std::size_t i = 0; i < start; ++i) line += text_[i] == '\n' ? 1 : 0;
  // The three messages without a line end still get the location on a line of its own.
  std::string detail = message.ends_with('\n') ? "" : "\n";
  detail += formatText(msg::kFieldLocation, fileName_.c_str(), line,
                       cp866ToUtf8(text_.substr(start, end - start)).c_str());
  throw FatalError(kStatusDataFault, message, detail);
}

void Reader::save(SwapStore& store) const {
  store.save<kGivenPipeBlock>(storage_.givenPipe);
  store.save<kDiameterFlagBlock>(storage_.diameterFlag);
  store.save<kSourceNodeBlock>(storage_.sourceNode);
  store.save<kSourcePressureBlock>(storage_.sourcePressure);
  store.save<kSourceFlowLimitBlock>(storage_.sourceFlowLimit);
  store.save<kPipeOuterDiameterBlock>(storage_.pipeOuterDiameter);
  store.save<kPipeWallBlock>(storage_.pipeWall);
  store.save<kPipeMarkBlock>(storage_.pipeMark);
  store.save<kConsumerNodeBlock>(storage_.consumerNode);
  store.save<kConsumerFlowBlock>(storage_.consumerFlow);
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

void readNetwork(NetworkModel& model, SwapStore& store, Console& console, FileSystem& files,
                 const std::string& dataFileName) {
  readNetworkText(model, store, loadDataFileText(console, files, dataFileName, kDataFileLimit),
                  dataFileName);
}

void readNetworkText(NetworkModel& model, SwapStore& store, std::string_view text,
                     const std::string& fileName) {
  Reader reader(model, text, fileName);
  reader.read();
  reader.save(store);
}

std::size_t parameterRecordEnd(std::string_view text) {
  FieldScanner scanner(text);
  skipHeader(scanner);
  Parameters p;
  scanParameters(scanner, p);
  return scanner.position();
}

bool scanSectionRecord(FieldScanner& in, bool withDistrict, SectionRecord& r) {
  r.district = 1;
  if (withDistrict && !in.scanInteger(r.district)) return false;
  return in.scanInteger(r.start) && in.scanInteger(r.end) && in.scanReal(r.loadValue) &&
         in.scanInteger(r.length) && in.scanInteger(r.pipe) && in.scanInteger(r.flag);
}

}  // namespace netcalc
