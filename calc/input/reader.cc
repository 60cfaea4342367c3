#include "calc/input/reader.h"

#include <array>
#include <cstring>

#include "calc/host/dos_text.h"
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

struct SectionRecord {
  int16_t district = 1;
  int16_t start = 0;
  int16_t end = 0;
  float loadValue = 0;
  int16_t length = 0;  // m
  int16_t pipe = 0;
  int16_t flag = 0;
};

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
  Reader(NetworkModel& model, std::string_view text) : model_(model), scanner_(text) {}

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
  void deriveFactors();

  bool scanSection(SectionRecord& record);
  bool isValid(const SectionRecord& record) const;

  NetworkModel& model_;
  FieldScanner scanner_;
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
  // Fields are taken in order up to the first that fails, as "%hd %hd %f %f %f %f %hd %hd
  // %hd %hd" does.
  bool complete = scanner_.scanInteger(p.sectionRecords) && scanner_.scanInteger(p.code) &&
                  scanner_.scanReal(p.gasDensity) && scanner_.scanReal(p.gasViscosity) &&
                  scanner_.scanReal(p.localLossFactor) && scanner_.scanReal(p.minPressure) &&
                  scanner_.scanInteger(p.sourceCount) && scanner_.scanInteger(p.consumerCount) &&
                  scanner_.scanInteger(p.districtCount) && scanner_.scanInteger(p.pipeSizeCount);
  bool codeKnown = p.code >= 0 && (p.code <= 3 || (p.code >= 10 && p.code <= 12));
  // A negative count would make its records silently absent, and a network without a
  // section, a source or a pipe size has nothing to calculate (the root pseudo-section would
  // have no end node; every section would get a size that does not exist). The district
  // count needs no such check: variants 1 and 2 refuse a count below 1 further on, the
  // others take 1.
  bool countsSound =
      p.sectionRecords > 0 && p.sourceCount > 0 && p.consumerCount >= 0 && p.pipeSizeCount > 0;
  if (!complete || !codeKnown || !countsSound) fatalMessage(msg::kBadParameters);

  storage_.gasDensity = p.gasDensity;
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
  if (lastSection >= kSectionCapacity || p.sourceCount >= kSourceCapacity ||
      p.consumerCount >= kConsumerCapacity || p.districtCount >= kDistrictCapacity ||
      p.pipeSizeCount >= kPipeSizeCapacity) {
    fatalMessage(msg::kTooLarge);
  }
  model_.lastSection = static_cast<int16_t>(lastSection);

  if (model_.calcVariant == kReducedLengths || model_.calcVariant == kBuildingDensity) {
    if (model_.districtCount < 1) fatalMessage(msg::kNeedDistricts);
  } else {
    model_.districtCount = 1;
  }
}

// "%hd %hd %f %hd %hd %hd", or "%d %d %d %f %d %d %d" with the district first.
bool Reader::scanSection(SectionRecord& r) {
  r.district = 1;
  if (model_.districtCount != 1 && !scanner_.scanInteger(r.district)) return false;
  return scanner_.scanInteger(r.start) && scanner_.scanInteger(r.end) &&
         scanner_.scanReal(r.loadValue) && scanner_.scanInteger(r.length) &&
         scanner_.scanInteger(r.pipe) && scanner_.scanInteger(r.flag);
}

bool Reader::isValid(const SectionRecord& r) const {
  bool flagKnown = (r.flag >= kNewSection && r.flag <= kExistingUnusable) ||
                   r.flag == kProspective || r.flag == kProspectiveFixed;
  bool sizeFits = r.pipe != 0 || r.flag == kNewSection || r.flag == kProspective;
  return r.district >= 1 && r.district <= model_.districtCount && r.start > 0 && r.end > 0 &&
         r.start != r.end && r.loadValue >= 0 && r.length >= 1 && r.pipe >= 0 &&
         r.pipe <= model_.pipeSizeCount && flagKnown && sizeFits;
}

void Reader::readSections() {
  // Each pair of end nodes read so far, either way round, with its first section.
  FirstPositions sectionOf;
  for (int i = 2; i <= model_.lastSection; ++i) {
    const auto position = static_cast<int16_t>(i - 1);
    SectionRecord r;
    if (!scanSection(r) || !isValid(r)) fatalMessage(msg::kBadSection, position);
    storage_.sectionDistrict[i] = r.district;
    model_.sectionStart[i] = r.start;
    model_.sectionEnd[i] = r.end;
    model_.sectionFlow[i] = r.loadValue;
    model_.sectionLength[i] = r.length;
    storage_.givenPipe[i] = r.pipe;
    storage_.diameterFlag[i] = r.flag;
    const uint32_t ends = pairKey(r.start, r.end);
    if (const int j = sectionOf.find(ends); j != 0) {
      fatalText(kStatusDataFault, formatText(msg::kRepeatedSection, i - 1, j - 1));
    }
    sectionOf.add(ends, static_cast<int16_t>(i));
  }
}

void Reader::readSources() {
  for (int s = 1; s <= model_.sourceCount; ++s) {
    int16_t node = 0;
    float pressure = 0;
    float flowLimit = 0;
    bool complete =
        scanner_.scanInteger(node) && scanner_.scanReal(pressure) && scanner_.scanReal(flowLimit);
    if (!complete || node < 1 || pressure < model_.minPressure || flowLimit < 0) {
      fatalMessage(msg::kBadSource, static_cast<int16_t>(s));
    }
    storage_.sourceNode[s] = node;
    storage_.sourcePressure[s] = pressure;
    storage_.sourceFlowLimit[s] = flowLimit;
  }
}

void Reader::readConsumers() {
  for (int c = 1; c <= model_.consumerCount; ++c) {
    int16_t node = 0;
    float flow = 0;
    bool complete = scanner_.scanInteger(node) && scanner_.scanReal(flow);
    if (!complete || node < 1 || flow < kSmallestConsumerFlow) {
      fatalMessage(msg::kBadConsumer, static_cast<int16_t>(c));
    }
    storage_.consumerNode[c] = node;
    storage_.consumerFlow[c] = flow;
  }
}

void Reader::readDistrictLoads() {
  for (int d = 1; d <= model_.districtCount; ++d) {
    float load = 0;
    if (!scanner_.scanReal(load) || load < kSmallestDistrictLoad) {
      fatalMessage(msg::kBadDistrictLoad, static_cast<int16_t>(d));
    }
    storage_.districtLoad[d] = load;
  }
}

void Reader::readPipes() {
  for (int p = 1; p <= model_.pipeSizeCount; ++p) {
    float outer = 0;
    float wall = 0;
    bool complete = scanner_.scanReal(outer) && scanner_.scanReal(wall);
    bool ordered = p < 2 || model_.minPressure == 0 || outer >= storage_.pipeOuterDiameter[p - 1];
    if (!complete || outer < kSmallestOuterDiameter || wall < kSmallestWall || !ordered) {
      fatalMessage(msg::kBadPipe, static_cast<int16_t>(p));
    }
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
      if (count >= kConsumerCapacity) fatalMessage(msg::kTooManyConsumers);
      storage_.consumerNode[count] = model_.sectionEnd[i];
      storage_.consumerFlow[count] = model_.sectionFlow[i];
      model_.sectionFlow[i] = 0;
    }
  }
  if (count != model_.consumerCount) {
    fatalMessage(msg::kWrongConsumerCount, static_cast<int16_t>(count));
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
    if (weight[d] == 0) fatalMessage(msg::kZeroDistrictWeight, static_cast<int16_t>(d));
  }
  for (int i = 2; i <= last; ++i) {
    int16_t d = storage_.sectionDistrict[i];
    model_.sectionFlow[i] = static_cast<float>(static_cast<double>(storage_.districtLoad[d]) *
                                               model_.sectionFlow[i] / weight[d]);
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

void readNetwork(NetworkModel& model, SwapStore& store, Console& console, FileSystem& files,
                 const std::string& dataFileName) {
  std::optional<std::string> bytes = files.readFile(dataFileName);
  if (!bytes) {
    fatalText(kStatusDataFault, formatText(msg::kCannotOpenFile, dataFileName.c_str()));
  }
  console.write(formatText(msg::kReading, dataFileName.c_str()));
  readNetworkText(model, store, decodeDosText(*bytes));
}

void readNetworkText(NetworkModel& model, SwapStore& store, std::string_view text) {
  Reader reader(model, text);
  reader.read();
  reader.save(store);
}

}  // namespace netcalc
