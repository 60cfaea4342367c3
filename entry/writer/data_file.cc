#include "entry/writer/data_file.h"

#include <initializer_list>

#include "entry/screen/number_text.h"
#include "entry/screen/text_output.h"

namespace netin {
namespace {

// Variants 1 and 2 spread a district load over the sections: their file holds one district
// record (the district count is always 1).
bool hasDistrictRecord(float calcVariant) { return calcVariant == 1 || calcVariant == 2; }

bool hasConsumerRecords(const NetworkEntry& entry) {
  return entry.calcVariant != 3 && entry.consumerCount != 0;
}

void writeRecord(DosTextFile& file, std::initializer_list<float> values) {
  for (float value : values) file.writeNumber(value, Ending::kStay);
  file.writeText("", Ending::kLine);
}

}  // namespace

std::string dataFileBytes(const NetworkEntry& entry) {
  DosTextFile file;
  for (int field : {kCustomerField, kRepresentativeField, kObjectCodeField, kObjectNameField}) {
    file.writeText(entry.formText[field], Ending::kLine);
  }
  file.writeText(entry.networkKindText, Ending::kLine);
  if (!entry.districtLineText) {
    file.writeNumber(entry.districtCount, Ending::kLine);
  } else {
    file.writeText(*entry.districtLineText, Ending::kLine);
  }
  file.writeText(entry.formText[kDateField], Ending::kLine);

  writeRecord(file, {entry.sectionCount, entry.calcVariant, entry.gasDensity, entry.gasViscosity,
                     entry.localLossFactor, entry.minPressure, entry.sourceCount,
                     entry.consumerCount, entry.districtCount, entry.pipeSizeCount});
  const int sections = passCount(entry.sectionCount, kSectionCapacity);
  for (int s = 1; s <= sections; ++s) {
    writeRecord(file, {entry.sectionStart[s], entry.sectionEnd[s], entry.loadValue[s],
                       entry.sectionLength[s], entry.givenPipe[s], entry.diameterFlag[s]});
  }
  const int sources = passCount(entry.sourceCount, kSourceCapacity);
  for (int i = 1; i <= sources; ++i) {
    writeRecord(file, {entry.sourceNode[i], entry.sourcePressure[i], entry.sourceFlowLimit[i]});
  }
  if (hasConsumerRecords(entry)) {
    const int consumers = passCount(entry.consumerCount, kConsumerCapacity);
    for (int i = 1; i <= consumers; ++i) {
      writeRecord(file, {entry.consumerNode[i], entry.consumerFlow[i]});
    }
  }
  if (hasDistrictRecord(entry.calcVariant)) writeRecord(file, {entry.districtLoad});
  const int pipeSizes = passCount(entry.pipeSizeCount, kPipeSizeCapacity);
  for (int i = 1; i <= pipeSizes; ++i) {
    writeRecord(file, {entry.pipeOuterDiameter[i], entry.pipeWall[i]});
  }
  return file.bytes();
}

}  // namespace netin
