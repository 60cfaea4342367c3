#include "calc/network/model_projection.h"

#include <cstring>

namespace netcalc {
namespace {

// Array entry `first + k` from values[k] for every k, at the array's width; the rest 0.
template <typename Array, typename Value>
Array entriesFrom(const std::vector<Value>& values, std::size_t first) {
  Array array{};
  for (std::size_t k = 0; k < values.size(); ++k) {
    array[first + k] = static_cast<typename Array::value_type>(values[k]);
  }
  return array;
}

// The counts, switches, gas and factors of the model, and its header lines: each the
// header piece itself, whose bytes after a NUL the model's C strings never show.
void projectCounts(const NetworkFile& file, NetworkModel& model) {
  model.lastSection = static_cast<int16_t>(file.sectionCount() + 1);
  model.networkKind = file.networkKind;
  model.calcVariant = file.calcVariant;
  model.calcCode = file.calcCode;
  model.minPressure = file.minPressure;
  model.sourceCount = static_cast<int16_t>(file.records.sourceNode.size());
  model.consumerCount = static_cast<int16_t>(file.consumerCount);
  model.districtCount = static_cast<int16_t>(file.districtCount);
  model.districtCountRead = static_cast<int16_t>(file.districtCountRead);
  model.pipeSizeCount = static_cast<int16_t>(file.pipeSizeCount());
  model.roughnessFactor = file.records.roughnessFactor;
  model.viscosityFactor = file.records.viscosityFactor;
  model.gasDensity = file.gasDensity;
  model.gasViscosity = file.gasViscosity;
  model.localLossFactor = file.localLossFactor;
  model.sourceFlowLimitRead = entriesFrom<SourceReals>(file.sourceFlowLimit, 1);
  for (int line = 0; line < kHeaderLineCount; ++line) {
    const std::string_view piece = file.spanText(file.headerSpan[line]);
    std::memcpy(model.headerLines[line + 1].data(), piece.data(), piece.size());
  }
}

// Sections at 2..lastSection in file order; section 1, the root pseudo-section, anchors
// the spanning tree at source 1.
void projectSections(const NetworkFile& file, NetworkModel& model) {
  const NetworkRecords& r = file.records;
  model.sectionStart = entriesFrom<SectionInts>(r.sectionStart, 2);
  model.sectionEnd = entriesFrom<SectionInts>(r.sectionEnd, 2);
  model.sectionLength = entriesFrom<SectionInts>(r.sectionLength, 2);
  model.sectionFlow = entriesFrom<SectionReals>(r.sectionLoad, 2);
  model.sectionEnd[1] = static_cast<int16_t>(r.sourceNode[0]);
}

}  // namespace

void projectToModel(const NetworkFile& file, NetworkModel& model, SwapStore& store) {
  model = NetworkModel{};
  projectCounts(file, model);
  projectSections(file, model);
  const NetworkRecords& r = file.records;
  store.save<kGivenPipeBlock>(entriesFrom<SectionInts>(file.givenPipe, 2));
  store.save<kDiameterFlagBlock>(entriesFrom<SectionInts>(file.diameterFlag, 2));
  store.save<kSourceNodeBlock>(entriesFrom<SourceInts>(r.sourceNode, 1));
  store.save<kSourcePressureBlock>(entriesFrom<SourceReals>(r.sourcePressure, 1));
  store.save<kSourceFlowLimitBlock>(entriesFrom<SourceReals>(file.sourceFlowLimit, 1));
  // The assortment keeps its unused entry 0.
  store.save<kPipeOuterDiameterBlock>(entriesFrom<PipeReals>(file.pipeOuterDiameter, 0));
  store.save<kPipeWallBlock>(entriesFrom<PipeReals>(file.pipeWall, 0));
  store.save<kPipeMarkBlock>(PipeInts{});
  store.save<kConsumerNodeBlock>(entriesFrom<ConsumerInts>(r.consumerNode, 1));
  store.save<kConsumerFlowBlock>(entriesFrom<ConsumerReals>(r.consumerFlow, 1));
}

}  // namespace netcalc
