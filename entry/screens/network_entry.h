// The one network that a run of netin collects, screen by screen, and saves at its end. Every
// number is a 32-bit real (counts and node numbers included); texts are CP866 bytes. Tables
// are indexed from 1; entry 0 is present but never used.
#ifndef ENTRY_SCREENS_NETWORK_ENTRY_H_
#define ENTRY_SCREENS_NETWORK_ENTRY_H_

#include <array>
#include <optional>
#include <string>

namespace netin {

constexpr int kFormFields = 12;
constexpr int kSectionCapacity = 300;
constexpr int kConsumerCapacity = 300;
constexpr int kSourceCapacity = 10;
constexpr int kPipeSizeCapacity = 11;
constexpr int kGridColumns = 7;

// The fields of the general-characteristics form, numbered as on the screen (rows 8 to 19).
// Fields 1 to 5 become header lines of the data file, field 6 its network kind text, fields
// 7 to 12 the counts, the minimum pressure and the district load.
enum FormField : int {
  kCustomerField = 1,
  kRepresentativeField,
  kObjectCodeField,
  kObjectNameField,
  kDateField,
  kNetworkKindField,
  kSectionCountField,
  kMinPressureField,
  kSourceCountField,
  kConsumerCountField,
  kPipeSizeCountField,
  kDistrictLoadField,
};

// The most that a form field holds, its leading blank included: a header line of the data
// file carries at most 38 characters before its line end (netcalc reads each header line as
// a piece of at most 39 bytes with its line end; a longer line would split in two and shift
// the whole file).
constexpr std::size_t kLongestFieldText = 38;

struct NetworkEntry {
  template <int kCapacity>
  using Reals = std::array<float, kCapacity + 1>;
  using SectionTexts = std::array<std::array<std::string, kGridColumns + 1>, kSectionCapacity + 1>;

  // The general-characteristics form: fields 1 to 12 as typed, each beginning with a blank
  // once confirmed; empty before the form.
  std::array<std::string, kFormFields + 1> formText;
  float sectionCount = kSectionCapacity;  // the capacity until the form sets it
  float minPressure = 0;  // kgf/m2, or kgf/cm2 for a medium- or high-pressure network
  float sourceCount = 0;
  float consumerCount = 0;
  float pipeSizeCount = 0;
  float districtLoad = 0;   // m3/h
  float districtCount = 0;  // 1 after the form

  // A network opened from its file, or led back to a screen by the check before saving:
  // every field already holds a value, which Enter keeps and typing replaces.
  bool keepValues = false;
  // Header line 6 of an opened file as it stood (none: the district count as a number), and
  // form field 6 as the opened file gave it: while the field holds that text, the file's own
  // network kind text (header line 5) is kept.
  std::optional<std::string> districtLineText;
  std::string openedKindField;

  // Variant, network kind and gas.
  float calcVariant = 0;
  std::string networkKindText;
  float gasDensity = 0;       // kg/m3
  float gasViscosity = 0;     // m2/s, kinematic
  float localLossFactor = 0;  // allowance for local resistances

  // Supply points, pipe assortment (mm), concentrated consumers (m3/h).
  Reals<kSourceCapacity> sourceNode{}, sourceFlowLimit{}, sourcePressure{};
  Reals<kPipeSizeCapacity> pipeOuterDiameter{}, pipeWall{};
  Reals<kConsumerCapacity> consumerNode{}, consumerFlow{};

  // The section table: the grid's texts and placeholders, its column starts, and the numbers.
  SectionTexts sectionText, cellMark;
  Reals<kGridColumns> columnPosition{};
  Reals<kSectionCapacity> sectionStart{}, sectionEnd{}, sectionLength{}, loadValue{},
      diameterFlag{}, givenPipe{};
};

}  // namespace netin

#endif  // ENTRY_SCREENS_NETWORK_ENTRY_H_
