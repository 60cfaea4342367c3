// The bytes of the data file written for entered networks. Every expected line is written
// out by hand from the file's layout: texts as typed, then CR LF; each number as its sign
// place, its number text and one blank, so that two numbers stand two blanks apart.
#include "entry/writer/data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "entry/screen/cp866.h"

namespace netin {
namespace {

// The example network: two sections (load values 0 and 40), kind V, one supply point,
// variant 3 with a consumer count of 1, two pipe sizes, the default gas, minimum pressure 2.
std::unique_ptr<NetworkEntry> twoSectionNetwork() {
  auto entry = std::make_unique<NetworkEntry>();
  entry->formText[kCustomerField] = " Gorgaz";
  entry->formText[kRepresentativeField] = toCp866(" Иванов И.И.");
  entry->formText[kObjectCodeField] = " 12/7";
  entry->formText[kObjectNameField] = " Kvartal";
  entry->formText[kDateField] = " 30.12.2026";
  entry->formText[kNetworkKindField] = " V";
  entry->networkKindText = toCp866("с/д (в/д)");
  entry->districtCount = 1;
  entry->sectionCount = 2;
  entry->calcVariant = 3;
  entry->gasDensity = 0.73f;
  entry->gasViscosity = 1.45E-05f;
  entry->localLossFactor = 1.1f;
  entry->minPressure = 2;
  entry->sourceCount = 1;
  entry->consumerCount = 1;
  entry->pipeSizeCount = 2;
  entry->sectionStart[1] = 1, entry->sectionEnd[1] = 2, entry->sectionLength[1] = 100;
  entry->sectionStart[2] = 2, entry->sectionEnd[2] = 3, entry->sectionLength[2] = 50;
  entry->loadValue[2] = 40;
  entry->sourceNode[1] = 1, entry->sourcePressure[1] = 3, entry->sourceFlowLimit[1] = 0;
  entry->pipeOuterDiameter[1] = 57, entry->pipeWall[1] = 3;
  entry->pipeOuterDiameter[2] = 76, entry->pipeWall[2] = 3;
  return entry;
}

const std::string kHeader = " Gorgaz\r\n" + toCp866(" Иванов И.И.") + "\r\n 12/7\r\n Kvartal\r\n" +
                            toCp866("с/д (в/д)") + "\r\n 1 \r\n 30.12.2026\r\n";

TEST(DataFile, TwoSectionMediumPressureNetworkByteForByte) {
  const std::string expected = kHeader +
                               " 2  3  .73  .0000145  1.1  2  1  1  1  2 \r\n"
                               " 1  2  0  100  0  0 \r\n"
                               " 2  3  40  50  0  0 \r\n"
                               " 1  3  0 \r\n"
                               " 57  3 \r\n"
                               " 76  3 \r\n";
  EXPECT_EQ(dataFileBytes(*twoSectionNetwork()), expected);
}

TEST(DataFile, SectionFieldsInTheOrderOfTheFile) {
  auto entry = twoSectionNetwork();
  // Typed as start 4, end 7, length 120, load value 0.5, flag 1, pipe-size number 3.
  entry->sectionCount = 1;
  entry->sectionStart[1] = 4, entry->sectionEnd[1] = 7, entry->sectionLength[1] = 120;
  entry->loadValue[1] = 0.5f, entry->diameterFlag[1] = 1, entry->givenPipe[1] = 3;
  entry->sourcePressure[1] = -1.5f;  // a negative value takes the sign place
  const std::string bytes = dataFileBytes(*entry);
  EXPECT_NE(bytes.find("\r\n 4  7  .5  120  3  1 \r\n 1 -1.5  0 \r\n"), std::string::npos);
}

TEST(DataFile, ViscosityInFixedOrExponentFormAsNumberTextGivesIt) {
  auto entry = twoSectionNetwork();
  entry->gasViscosity = 1.45E-06f;
  EXPECT_NE(dataFileBytes(*entry).find(" 2  3  .73  1.45E-06  1.1 "), std::string::npos);
  entry->gasViscosity = 0.0000145f;
  EXPECT_NE(dataFileBytes(*entry).find(" 2  3  .73  .0000145  1.1 "), std::string::npos);
}

TEST(DataFile, TextFieldsConfirmedNeverConfirmedOrReachedByAnArrow) {
  auto entry = twoSectionNetwork();
  entry->formText[kCustomerField] = " ";                     // Enter without typing
  entry->formText[kRepresentativeField] = "";                // never confirmed
  entry->formText[kObjectCodeField] = std::string(16, ' ');  // reached by Up or Down
  entry->formText[kDateField] = std::string(18, ' ');        // Backspace, not confirmed
  entry->networkKindText = toCp866("н/д");
  const std::string expected = " \r\n\r\n" + std::string(16, ' ') + "\r\n Kvartal\r\n" +
                               toCp866("н/д") + "\r\n 1 \r\n" + std::string(18, ' ') + "\r\n 2  3 ";
  EXPECT_EQ(dataFileBytes(*entry).substr(0, expected.size()), expected);
}

TEST(DataFile, ConsumerAndDistrictRecordsByVariant) {
  struct VariantCase {
    float variant;
    float consumerCount;
    const char* afterSources;  // up to the first pipe line
  };
  const VariantCase cases[] = {
      {0, 2, " 5  12.5 \r\n 6  1E+07 \r\n"},           // path loads: consumers, no district
      {1, 2, " 5  12.5 \r\n 6  1E+07 \r\n 250 \r\n"},  // reduced lengths: one district
      {2, 0, " 250 \r\n"},                             // coefficients, no consumer
      {3, 2, ""},                                      // medium pressure: neither
      {5, 1, " 5  12.5 \r\n"},                         // not 3: consumers
  };
  for (const VariantCase& c : cases) {
    auto entry = twoSectionNetwork();
    entry->calcVariant = c.variant;
    entry->consumerCount = c.consumerCount;
    entry->districtLoad = 250;
    entry->consumerNode[1] = 5, entry->consumerFlow[1] = 12.5f;
    entry->consumerNode[2] = 6, entry->consumerFlow[2] = 1E+07f;
    const std::string bytes = dataFileBytes(*entry);
    const std::string sources = " 1  3  0 \r\n";
    const std::size_t from = bytes.find(sources) + sources.size();
    const std::size_t to = bytes.find(" 57  3 \r\n");
    EXPECT_EQ(bytes.substr(from, to - from), c.afterSources) << c.variant;
  }
}

TEST(DataFile, CountsAreWrittenAsTypedAndRecordsNeverPassTheTables) {
  auto entry = twoSectionNetwork();
  entry->sourceCount = 2.5f;  // two passes
  entry->sourceNode[2] = 9;
  entry->pipeSizeCount = 40;  // beyond the 11 sizes a network may have
  entry->sectionCount = -1;   // no section
  const std::string bytes = dataFileBytes(*entry);
  const std::string expected = kHeader +
                               "-1  3  .73  .0000145  1.1  2  2.5  1  1  40 \r\n"
                               " 1  3  0 \r\n"
                               " 9  0  0 \r\n";
  ASSERT_EQ(bytes.substr(0, expected.size()), expected);
  // Eleven pipe lines and nothing after them.
  std::string pipes = " 57  3 \r\n 76  3 \r\n";
  for (int k = 3; k <= 11; ++k) pipes += " 0  0 \r\n";
  EXPECT_EQ(bytes.substr(expected.size()), pipes);
}

// Counts far beyond every table (as a program other than the form could leave them) write
// each table whole and nothing past it: 7 header lines and the parameter record, then 300
// sections, 10 sources, 300 consumers (variant 0) and 11 pipe sizes.
TEST(DataFile, CountsBeyondEveryTableWriteEachTableOnce) {
  auto entry = twoSectionNetwork();
  entry->calcVariant = 0;
  entry->sectionCount = 1e9f;
  entry->sourceCount = 1e9f;
  entry->consumerCount = INFINITY;
  entry->pipeSizeCount = 1e9f;
  const std::string bytes = dataFileBytes(*entry);
  std::size_t lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 7u + 1u + 300u + 10u + 300u + 11u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

}  // namespace
}  // namespace netin
