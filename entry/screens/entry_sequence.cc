#include "entry/screens/entry_sequence.h"

#include <memory>
#include <utility>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/screens/characteristics_form.h"
#include "entry/screens/entry_texts.h"
#include "entry/screens/network_data_screens.h"
#include "entry/screens/section_grid.h"
#include "entry/screens/section_review.h"
#include "entry/writer/data_file_writer.h"

namespace netin {
namespace {

// The message for the first count of the form above its table's capacity, or nullptr.
const char* refusedCount(const NetworkEntry& entry) {
  struct Limit {
    int field;
    int capacity;
    const char* message;
  };
  static constexpr Limit kLimits[] = {
      {kSectionCountField, kSectionCapacity, texts::kTooManySections},
      {kSourceCountField, kSourceCapacity, texts::kTooManySources},
      {kConsumerCountField, kConsumerCapacity, texts::kTooManyConsumers},
      {kPipeSizeCountField, kPipeSizeCapacity, texts::kTooManyPipeSizes},
  };
  for (const Limit& limit : kLimits) {
    if (leadingNumber(entry.formText[limit.field]) > static_cast<float>(limit.capacity)) {
      return limit.message;
    }
  }
  return nullptr;
}

void takeCounts(NetworkEntry& entry) {
  entry.sectionCount = leadingNumber(entry.formText[kSectionCountField]);
  entry.minPressure = leadingNumber(entry.formText[kMinPressureField]);
  entry.sourceCount = leadingNumber(entry.formText[kSourceCountField]);
  entry.consumerCount = leadingNumber(entry.formText[kConsumerCountField]);
  entry.pipeSizeCount = leadingNumber(entry.formText[kPipeSizeCountField]);
  entry.districtLoad = leadingNumber(entry.formText[kDistrictLoadField]);
  entry.districtCount = 1;
}

}  // namespace

void enterGeneralCharacteristics(Screen& screen, NetworkEntry& entry) {
  const char* message = nullptr;
  for (;;) {
    screen.setColours(kNormalColours);
    screen.clearScreen();
    showTitleAndForm(screen);
    if (message != nullptr) {
      screen.showMessage(toCp866(message));
      screen.beep();
    }
    CharacteristicsForm(screen, entry).run();
    message = refusedCount(entry);
    const bool restart = message != nullptr || confirmationAsksRestart(screen);
    if (!restart) break;
    entry = std::move(*std::make_unique<NetworkEntry>());  // every member to its start value
  }
  takeCounts(entry);
  screen.setColours(kBlackOnBlack);
  screen.clearScreen();
  screen.setColours(kNormalColours);
}

int runEntry(Screen& screen, NetworkEntry& entry, FileStore& files) {
  enterGeneralCharacteristics(screen, entry);
  enterNetworkData(screen, entry);
  enterSections(screen, entry);
  reviewSections(screen, entry);
  writeDataFile(screen, entry, files);
  return 0;
}

int runEntry(Screen& screen) {
  // The entry's tables are large for the stack.
  auto entry = std::make_unique<NetworkEntry>();
  PosixFileStore files;
  return runEntry(screen, *entry, files);
}

}  // namespace netin
