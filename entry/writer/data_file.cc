/*
 * Turns a network into the bytes of its data file in two steps: the entry's arrays are first
 * copied into plain records, then the records are written line by line into an in-memory DOS text.
 * Callers holding records of their own can start at the second step, where no capacity limits the
 * tables. The records carry no labels, so a reader finds each one by its position and by the
 * counts and variant in the parameter record.
 */
#include "entry/writer/data_file.h"

#include <initializer_list>

#include "entry/screen/number_text.h"
#include "entry/screen/text_output.h"

namespace netin {
namespace {

// Variants 1 and 2 spread a district load over the sections: their file holds one district
// record (the district count is always 1).
bool hasDistrictRecord(float calcVariant) { return calcVariant == 1 || calcVariant == 2; }

bool hasConsumerRecords(const DataFileRecords& records) {
  // Tests the typed count, not the vector. With variant 3 and a count of 5, the parameter record
  // still says 5 but the pipe sizes follow the sources directly, as readDataFile expects.
  return records.calcVariant != 3 && records.consumerCount != 0;
}

// The empty text adds nothing to the record but its line end.
void writeRecord(DosTextFile& file, std::initializer_list<float> values) {
  for (float value : values) file.writeNumber(value, Ending::kStay);
  file.writeText("", Ending::kLine);
}

}  // namespace

DataFileRecords entryRecords(const NetworkEntry& entry) {
  DataFileRecords r;
  r.customer = entry.formText[kCustomerField];
  r.representative = entry.formText[kRepresentativeField];
  r.objectCode = entry.formText[kObjectCodeField];
  r.objectName = entry.formText[kObjectNameField];
  r.date = entry.formText[kDateField];
  r.networkKindText = entry.networkKindText;
  r.districtCount = entry.districtCount;
  r.districtLineText = entry.districtLineText;
  r.sectionCount = entry.sectionCount;
  r.calcVariant = entry.calcVariant;
  r.gasDensity = entry.gasDensity;
  r.gasViscosity = entry.gasViscosity;
  r.localLossFactor = entry.localLossFactor;
  r.minPressure = entry.minPressure;
  r.sourceCount = entry.sourceCount;
  r.consumerCount = entry.consumerCount;
  r.pipeSizeCount = entry.pipeSizeCount;
  r.districtLoad = entry.districtLoad;
  // Entry tables count from 1, so slot s becomes sections[s - 1] and slot 0 is never copied.
  for (int s = 1; s <= passCount(entry.sectionCount, kSectionCapacity); ++s) {
    // Filled by position, all floats: a swapped pair would still compile. Load value precedes
    // length here, unlike in the grid.
    r.sections.push_back({entry.sectionStart[s], entry.sectionEnd[s], entry.loadValue[s],
                          entry.sectionLength[s], entry.givenPipe[s], entry.diameterFlag[s]});
  }
  for (int i = 1; i <= passCount(entry.sourceCount, kSourceCapacity); ++i) {
    r.sources.push_back({entry.sourceNode[i], entry.sourcePressure[i], entry.sourceFlowLimit[i]});
  }
  for (int i = 1; i <= passCount(entry.consumerCount, kConsumerCapacity); ++i) {
    r.consumers.push_back({entry.consumerNode[i], entry.consumerFlow[i]});
  }
  for (int i = 1; i <= passCount(entry.pipeSizeCount, kPipeSizeCapacity); ++i) {
    r.pipes.push_back({entry.pipeOuterDiameter[i], entry.pipeWall[i]});
  }
  return r;
}

std::string dataFileBytes(const DataFileRecords& r) {
  DosTextFile file;
  for (const std::string* text : {&r.customer, &r.representative, &r.objectCode, &r.objectName}) {
    file.writeText(*text, Ending::kLine);
  }
  file.writeText(r.networkKindText, Ending::kLine);
  // Presence decides, not content: an opened file's line goes back even when empty, while the
  // parameter record takes districtCount either way.
  if (!r.districtLineText) {
    file.writeNumber(r.districtCount, Ending::kLine);
  } else {
    file.writeText(*r.districtLineText, Ending::kLine);
  }
  file.writeText(r.date, Ending::kLine);

  writeRecord(file,
              {r.sectionCount, r.calcVariant, r.gasDensity, r.gasViscosity, r.localLossFactor,
               r.minPressure, r.sourceCount, r.consumerCount, r.districtCount, r.pipeSizeCount});
  for (const DataFileRecords::Section& s : r.sections) {
    writeRecord(file, {s.start, s.end, s.loadValue, s.length, s.givenPipe, s.diameterFlag});
  }
  for (const DataFileRecords::Source& s : r.sources) {
    writeRecord(file, {s.node, s.pressure, s.flowLimit});
  }
  if (hasConsumerRecords(r)) {
    for (const DataFileRecords::Consumer& c : r.consumers) writeRecord(file, {c.node, c.flow});
  }
  if (hasDistrictRecord(r.calcVariant)) writeRecord(file, {r.districtLoad});
  for (const DataFileRecords::Pipe& p : r.pipes) writeRecord(file, {p.outerDiameter, p.wall});
  return file.bytes();
}

// checkBeforeSaving reads these bytes back through readDataFile, so a change of layout must be
// made in both.
std::string dataFileBytes(const NetworkEntry& entry) { return dataFileBytes(entryRecords(entry)); }

}  // namespace netin
