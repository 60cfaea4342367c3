/*
 * Reads a whole data file in file order into one LargeNetworkFile, then derives from it the values
 * the calculation needs: squared pressures, section loads or consumers, loss factors and inner
 * diameters. The parameter record comes first because its counts and variant decide how many
 * records follow and which kinds. Every step takes its fields from the same scanner, so the steps
 * must run in the order of the file. The first fault ends the run, so later steps can rely on what
 * earlier ones checked.
 */
#include "calc/input/large_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "calc/host/console.h"
#include "calc/input/field_scanner.h"
#include "calc/model/fatal.h"
#include "calc/model/int_power.h"
#include "calc/model/messages.h"
#include "calc/model/network_model.h"

namespace netcalc {
namespace {

// The same constants as the reader of the model (reader.cc), at the same widths.
constexpr float kSmallestOuterDiameter = 10.0f;
constexpr float kSmallestWall = 1.0f;
constexpr float kSmallestConsumerFlow = 1.0f;
constexpr float kSmallestDistrictLoad = 1.0f;
constexpr float kLowPressureLossConstant = 7.0f;
constexpr double kMediumPressureLossConstant = 0.00145;
constexpr float kVariant3LossConstant = 0.00145f;
constexpr double kRoughnessScale = 0.01;
constexpr float kViscosityScale = 1922.0f;
constexpr std::size_t kHeaderPieceBytes = 39;

[[noreturn]] void fault(const char* pattern, long number) {
  fatalText(kStatusDataFault, formatText(pattern, static_cast<int>(number)));
}

// One key for both directions of a section: nodes 5 and 3 give the same key as 3 and 5, with 3 in
// the upper half and 5 in the lower.
uint64_t pairOf(int32_t a, int32_t b) {
  const uint32_t low = static_cast<uint32_t>(a < b ? a : b);
  const uint32_t high = static_cast<uint32_t>(a < b ? b : a);
  return (static_cast<uint64_t>(low) << 32) | high;
}

// Serves for one pass over one text: the scanner only moves forward, and read() moves the result
// out at its end.
class LargeReader {
 public:
  explicit LargeReader(std::string_view text) : text_(text), scanner_(text) {}
  LargeNetworkFile read();
  // The header pieces and the parameter record; returns the position after it.
  std::size_t readUpToSections();

 private:
  void readHeader();
  void readParameters();
  void readSections();
  void readSources();
  void readConsumers();
  void readPipes();
  void spreadDistrictLoads();
  void checkLoadTotal() const;

  // A view only: the caller's text must outlive the reader.
  std::string_view text_;
  FieldScanner scanner_;
  LargeNetworkFile f_;
  int32_t sections_ = 0, sources_ = 0, consumers_ = 0, pipes_ = 0;
  float density_ = 0, viscosity_ = 0, localLoss_ = 0;
  // The district of each section, in step with the section arrays of f_.records; districtLoad_
  // holds district d at d - 1.
  std::vector<int32_t> district_;
  std::vector<float> districtLoad_;
};

// The model keeps a header piece as a C string: a NUL byte ends the line there, and so it
// does here (the results, and so every writer, then show the same line in both modes).
void LargeReader::readHeader() {
  // A line longer than a piece runs on into the next header line. Past the end of the text the
  // remaining lines stay empty.
  for (std::string& line : f_.headerLines) {
    std::optional<std::string_view> piece = scanner_.readPiece(kHeaderPieceBytes);
    if (piece) line.assign(piece->substr(0, piece->find('\0')));
  }
}

std::size_t LargeReader::readUpToSections() {
  readHeader();
  readParameters();
  return scanner_.position();
}

LargeNetworkFile LargeReader::read() {
  readHeader();
  readParameters();
  readSections();
  readSources();
  // In this variant the file has no consumer records and no district loads; its consumers are made
  // from the section loads below.
  if (f_.calcVariant != kMediumHighPressure) {
    readConsumers();
    if (f_.calcVariant != kPathLoads) {
      for (int32_t d = 1; d <= f_.districtCount; ++d) {
        float load = 0;
        if (!scanner_.scanReal(load) || load < kSmallestDistrictLoad) {
          fault(msg::kBadDistrictLoad, d);
        }
        districtLoad_.push_back(load);
      }
    }
  }
  readPipes();
  NetworkRecords& r = f_.records;
  float lossConstant = f_.networkKind == kMediumOrHigh
                           ? static_cast<float>(kMediumPressureLossConstant)
                           : kLowPressureLossConstant;
  r.squaredPressures = f_.calcVariant == kMediumHighPressure || f_.networkKind == kMediumOrHigh;
  // Squaring waits until the sources are read, because readSources compares each source pressure
  // with the minimum as the file gives them, both unsquared.
  if (r.squaredPressures) {
    f_.minPressure = static_cast<float>(static_cast<double>(f_.minPressure) * f_.minPressure);
    for (float& p : r.sourcePressure) p = static_cast<float>(static_cast<double>(p) * p);
  }
  if (f_.calcVariant == kMediumHighPressure) {
    for (int32_t i = 0; i < sections_; ++i) {
      // The load moves to the end node and the section keeps 0, so checkLoadTotal does not count
      // it twice. Sections without load make no consumer.
      if (r.sectionLoad[i] > 0) {
        r.consumerNode.push_back(r.sectionEnd[i]);
        r.consumerFlow.push_back(r.sectionLoad[i]);
        r.sectionLoad[i] = 0;
      }
    }
    // The count in the parameter record must equal the number of sections with a positive load.
    if (static_cast<int32_t>(r.consumerNode.size()) != consumers_) {
      fault(msg::kWrongConsumerCount, static_cast<long>(r.consumerNode.size()));
    }
    lossConstant = kVariant3LossConstant;
  } else if (f_.calcVariant != kPathLoads) {
    spreadDistrictLoads();
  }
  // Comes after the spreading, so that a weight or share that overflowed is caught too.
  checkLoadTotal();
  // The same steps and roundings as deriveFactors in network_loads.cc: the product is formed in
  // double, and its power is rounded to float before either factor uses it. Rounding at another
  // place could change the last digits of the results.
  const double product = static_cast<double>(density_) * localLoss_ * lossConstant;
  const auto x = static_cast<float>(intPower(product, 4));
  r.roughnessFactor = static_cast<float>(x * kRoughnessScale);
  r.viscosityFactor = static_cast<float>(static_cast<double>(kViscosityScale) * x * viscosity_);
  r.innerDiameter.assign(static_cast<std::size_t>(pipes_) + 1, 0.0f);
  // Pipes count from 1 and entry 0 is a filler. An outer diameter of 57 with a wall of 3 gives (57
  // - 6) x 0.1 = 5.1.
  for (int32_t p = 1; p <= pipes_; ++p) {
    r.innerDiameter[p] = static_cast<float>((static_cast<double>(f_.pipeOuterDiameter[p]) -
                                             static_cast<double>(2.0f) * f_.pipeWall[p]) *
                                            0.1);
  }
  // f_ is a member, so without the move the return would copy every array.
  return std::move(f_);
}

void LargeReader::readParameters() {
  int32_t code = 0, districts = 0;
  // Scanning stops at the first field that fails and leaves the later ones at 0; the values are
  // used only once complete has been checked.
  const bool complete = scanner_.scanInteger32(sections_) && scanner_.scanInteger32(code) &&
                        scanner_.scanReal(density_) && scanner_.scanReal(viscosity_) &&
                        scanner_.scanReal(localLoss_) && scanner_.scanReal(f_.minPressure) &&
                        scanner_.scanInteger32(sources_) && scanner_.scanInteger32(consumers_) &&
                        scanner_.scanInteger32(districts) && scanner_.scanInteger32(pipes_);
  // The tens digit is the network kind and the last digit the variant: 12 gives kind 1, variant 2.
  // Code 13 is refused, although 3 is accepted.
  const bool codeKnown = code >= 0 && (code <= 3 || (code >= 10 && code <= 12));
  const bool countsSound = sections_ > 0 && sources_ > 0 && consumers_ >= 0 && pipes_ > 0;
  if (!complete || !codeKnown || !countsSound) fatalMessage(msg::kBadParameters);
  if (sections_ > kLargeSectionLimit) {
    fatalText(kStatusDataFault, formatText(msg::kLargeTooLarge, kLargeSectionLimit));
  }
  f_.networkKind = static_cast<int16_t>(code / 10);
  f_.calcVariant = static_cast<int16_t>(code % 10);
  f_.districtCountRead = districts;
  f_.districtCount = districts;
  if (f_.calcVariant == kReducedLengths || f_.calcVariant == kBuildingDensity) {
    if (districts < 1) fatalMessage(msg::kNeedDistricts);
  } else {
    // The other variants work with a single district whatever the file says; districtCountRead
    // keeps the number as read.
    f_.districtCount = 1;
  }
}

void LargeReader::readSections() {
  NetworkRecords& r = f_.records;
  std::unordered_map<uint64_t, int32_t> sectionOf;
  // The count is the file's word; the records it promises must be there. Room is made for
  // no more of them than the text can hold (a record takes at least 12 bytes).
  sectionOf.reserve(std::min(static_cast<std::size_t>(sections_), text_.size() / 12));
  for (int32_t k = 1; k <= sections_; ++k) {
    // With one district the record has no district field, and the 1 set here stands.
    int32_t district = 1, start = 0, end = 0, length = 0, pipe = 0, flag = 0;
    float load = 0;
    const bool complete = (f_.districtCount == 1 || scanner_.scanInteger32(district)) &&
                          scanner_.scanInteger32(start) && scanner_.scanInteger32(end) &&
                          scanner_.scanReal(load) && scanner_.scanInteger32(length) &&
                          scanner_.scanInteger32(pipe) && scanner_.scanInteger32(flag);
    const bool flagKnown = (flag >= kNewSection && flag <= kExistingUnusable) ||
                           flag == kProspective || flag == kProspectiveFixed;
    // Pipe 0 means that no size is given, which only these two flags allow.
    const bool sizeFits = pipe != 0 || flag == kNewSection || flag == kProspective;
    if (!complete || district < 1 || district > f_.districtCount || start <= 0 || end <= 0 ||
        start == end || !(load >= 0) || length < 1 || pipe < 0 || pipe > pipes_ || !flagKnown ||
        !sizeFits) {
      fault(msg::kBadSection, k);
    }
    // try_emplace keeps the earlier entry, so the message can name both records: if record 3 joins
    // 5 and 12 and record 7 joins 12 and 5, it gets 7 and 3.
    auto [at, added] = sectionOf.try_emplace(pairOf(start, end), k);
    if (!added) {
      fatalText(kStatusDataFault, formatText(msg::kRepeatedSection, k, at->second));
    }
    district_.push_back(district);
    r.sectionStart.push_back(start);
    r.sectionEnd.push_back(end);
    r.sectionLoad.push_back(load);
    r.sectionLength.push_back(length);
    f_.givenPipe.push_back(pipe);
    f_.diameterFlag.push_back(static_cast<int16_t>(flag));
    const int16_t base = baseCode(static_cast<int16_t>(flag));
    // A section without a size starts from pipe 1 when its base code is one of these two, so that
    // sectionPipe points at a real pipe. givenPipe keeps the 0 that was read.
    r.sectionPipe.push_back(pipe < 1 && (base == kNewSection || base == kExistingUnusable) ? 1
                                                                                           : pipe);
  }
}

void LargeReader::readSources() {
  for (int32_t s = 1; s <= sources_; ++s) {
    int32_t node = 0;
    float pressure = 0, limit = 0;
    const bool complete =
        scanner_.scanInteger32(node) && scanner_.scanReal(pressure) && scanner_.scanReal(limit);
    // A pressure equal to the minimum passes, and so does a flow limit of 0.
    if (!complete || node < 1 || pressure < f_.minPressure || limit < 0) {
      fault(msg::kBadSource, s);
    }
    f_.records.sourceNode.push_back(node);
    f_.records.sourcePressure.push_back(pressure);
    f_.sourceFlowLimit.push_back(limit);
  }
}

void LargeReader::readConsumers() {
  for (int32_t c = 1; c <= consumers_; ++c) {
    int32_t node = 0;
    float flow = 0;
    if (!scanner_.scanInteger32(node) || !scanner_.scanReal(flow) || node < 1 ||
        flow < kSmallestConsumerFlow) {
      fault(msg::kBadConsumer, c);
    }
    f_.records.consumerNode.push_back(node);
    f_.records.consumerFlow.push_back(flow);
  }
}

void LargeReader::readPipes() {
  // The filler at 0 lets the pipe numbers of the section records index these arrays directly.
  f_.pipeOuterDiameter.assign(1, 0.0f);
  f_.pipeWall.assign(1, 0.0f);
  for (int32_t p = 1; p <= pipes_; ++p) {
    float outer = 0, wall = 0;
    const bool complete = scanner_.scanReal(outer) && scanner_.scanReal(wall);
    // Outer diameters may repeat but not fall from one pipe to the next; with a minimum pressure
    // of 0 any order is taken.
    const bool ordered = p < 2 || f_.minPressure == 0 || outer >= f_.pipeOuterDiameter[p - 1];
    if (!complete || outer < kSmallestOuterDiameter || wall < kSmallestWall || !ordered) {
      fault(msg::kBadPipe, p);
    }
    f_.pipeOuterDiameter.push_back(outer);
    f_.pipeWall.push_back(wall);
  }
}

void LargeReader::spreadDistrictLoads() {
  std::vector<float>& load = f_.records.sectionLoad;
  const std::vector<int32_t>& length = f_.records.sectionLength;
  // Here the section value is a coefficient, and times the length it becomes the weight: 0.5 over
  // 200 m weighs 100. In the other variant the value read is the weight itself.
  if (f_.calcVariant == kBuildingDensity) {
    for (int32_t i = 0; i < sections_; ++i) {
      load[i] = static_cast<float>(static_cast<double>(load[i]) * length[i]);
    }
  }
  std::vector<float> weight(static_cast<std::size_t>(f_.districtCount) + 1, 0.0f);
  for (int32_t i = 0; i < sections_; ++i) {
    float& sum = weight[district_[i]];
    sum = static_cast<float>(static_cast<double>(sum) + load[i]);
  }
  // Must come before the division below: a district whose sections all weigh 0, or that has no
  // sections, cannot pass on its load.
  for (int32_t d = 1; d <= f_.districtCount; ++d) {
    if (weight[d] == 0) fault(msg::kZeroDistrictWeight, d);
  }
  for (int32_t i = 0; i < sections_; ++i) {
    const int32_t d = district_[i];
    // A district load of 100 over weights 30 and 10 gives 75 and 25. The weight in load[i] is
    // overwritten by the share, so the sums must be finished before this loop.
    load[i] = static_cast<float>(static_cast<double>(districtLoad_[d - 1]) * load[i] / weight[d]);
  }
}

// As the model's reader adds the loads into the total flow, at its width (a float sum, each
// step in double): a load that is not a number, or one that takes the sum beyond the range
// of float, is the fault of its record, the section records first, then the consumers.
void LargeReader::checkLoadTotal() const {
  const NetworkRecords& r = f_.records;
  float total = 0;
  for (std::size_t i = 0; i < r.sectionLoad.size(); ++i) {
    total = static_cast<float>(static_cast<double>(total) + r.sectionLoad[i]);
    // Tested after each addition, so that the number reported is that of the first record at which
    // the sum fails.
    if (!std::isfinite(total)) fault(msg::kBadSection, static_cast<long>(i) + 1);
  }
  for (std::size_t c = 0; c < r.consumerFlow.size(); ++c) {
    total = static_cast<float>(static_cast<double>(total) + r.consumerFlow[c]);
    if (!std::isfinite(total)) fault(msg::kBadConsumer, static_cast<long>(c) + 1);
  }
}

}  // namespace

LargeNetworkFile readLargeNetworkText(std::string_view text) {
  LargeReader reader(text);
  return reader.read();
}

bool scanWideSectionRecord(FieldScanner& in, bool withDistrict, WideSectionRecord& r) {
  // Set on every call, so that a record used again does not keep the district of the one before.
  // The fields follow the order of readSections, and the two must change together.
  r.district = 1;
  if (withDistrict && !in.scanInteger32(r.district)) return false;
  return in.scanInteger32(r.start) && in.scanInteger32(r.end) && in.scanReal(r.loadValue) &&
         in.scanInteger32(r.length) && in.scanInteger32(r.pipe) && in.scanInteger32(r.flag);
}

// Reads the header and parameters again with all their checks, so a bad parameter record would end
// the run here as well. The position lies right after the last digit, before any line end.
std::size_t largeParameterRecordEnd(std::string_view text) {
  LargeReader reader(text);
  return reader.readUpToSections();
}

}  // namespace netcalc
