/*
 * Takes a run through its screens in a fixed order, from the form to the saved file, and rescues
 * the entry when an interrupt breaks it off. runScreens sets run.stage ahead of each screen, and
 * the Interrupted exception carries control out to runEntry, which reads the stage to choose
 * between a recovery file and the plain news that the data is saved. The screens work on the one
 * NetworkEntry in EntryRun, while the recovery completes a copy of it. A new screen therefore
 * needs its stage set before it is called.
 */
#include "entry/screens/entry_sequence.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/screen/terminal.h"
#include "entry/screens/characteristics_form.h"
#include "entry/screens/entry_texts.h"
#include "entry/screens/network_data_screens.h"
#include "entry/screens/section_grid.h"
#include "entry/screens/section_review.h"
#include "entry/writer/data_file.h"
#include "entry/writer/data_file_reader.h"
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
    // Reads the form's texts, since takeCounts runs only after this check. A count equal to the
    // capacity passes.
    if (leadingNumber(entry.formText[limit.field]) > static_cast<float>(limit.capacity)) {
      return limit.message;
    }
  }
  return nullptr;
}

// Without a leading point this ending fits both the bare netin-recover.dat of a new network and
// net.netin-recover.dat. kRecoveryExtension fits only the second, and so tells whether a data file
// name can be derived.
constexpr char kRecoverySuffix[] = "netin-recover.dat";
constexpr char kRecoveryExtension[] = ".netin-recover.dat";
constexpr char kDataExtension[] = ".dat";
constexpr int kRecoveryNameAttempts = 100;

constexpr char kSavedAfterAll[] = "netin: ввод прерван после записи; данные записаны в файл %s\n";
constexpr char kRecovered[] =
    "netin: ввод прерван; введенное записано в файл %s (продолжить: netin --recover %s)\n";
constexpr char kRecoveryFailed[] =
    "netin: ввод прерван, данные не сохранены: файл %s не записан: %s\n";
constexpr char kEveryNameTaken[] = "все имена файлов восстановления заняты";
constexpr char kRefusedBeforeSaving[] = "netcalc не примет сеть: %s - исправьте";

std::string filled(const char* pattern, const std::string& first, const std::string& second = "") {
  std::string text = pattern;
  std::size_t at = text.find("%s");
  text.replace(at, 2, first);
  at = text.find("%s", at + first.size());
  if (at != std::string::npos) text.replace(at, 2, second);
  return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size is compared first, as the subtraction would wrap round for a text shorter than the
  // tail.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder part of a host path, with its separator ("" for a bare name).
std::string folderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

// The network as far as the run has taken it: what the current screen holds but has not yet
// stored is stored as that screen would at its end.
std::unique_ptr<NetworkEntry> entryAsFarAsTyped(const EntryRun& run) {
  auto copy = std::make_unique<NetworkEntry>(run.entry);
  if (run.stage == RunStage::kForm) takeCounts(*copy);
  // Counts of a form not yet checked against the capacities: the tables' capacities.
  copy->sectionCount = std::min(copy->sectionCount, static_cast<float>(kSectionCapacity));
  copy->sourceCount = std::min(copy->sourceCount, static_cast<float>(kSourceCapacity));
  copy->consumerCount = std::min(copy->consumerCount, static_cast<float>(kConsumerCapacity));
  copy->pipeSizeCount = std::min(copy->pipeSizeCount, static_cast<float>(kPipeSizeCapacity));
  if (copy->networkKindText.empty()) {
    copy->networkKindText = networkKindText(copy->formText[kNetworkKindField]);
  }
  // Three zeros together are taken as values not reached yet; if even one is set, all three stay
  // as they are.
  if (copy->gasDensity == 0 && copy->gasViscosity == 0 && copy->localLossFactor == 0) {
    copy->gasDensity = kDefaultGasDensity;
    copy->gasViscosity = kDefaultGasViscosity;
    copy->localLossFactor = kDefaultLocalLossFactor;
  }
  // The grid's texts become numbers at its end; the review changes only the numbers.
  if (run.stage <= RunStage::kGrid) convertSectionTexts(*copy);
  return copy;
}

bool nothingTyped(const EntryRun& run) {
  if (run.stage != RunStage::kForm || !run.openedPath.empty()) return false;
  for (const std::string& text : run.entry.formText) {
    // Enter on an empty field stores one blank, which is not an empty text, so even that counts as
    // typed.
    if (!text.empty()) return false;
  }
  return true;
}

// Writes the recovery file; returns the last words.
std::string saveRecovery(EntryRun& run) {
  if (nothingTyped(run)) return kInterruptedRun;
  const std::string bytes = recoveryBytes(run);
  // A recovery file of another run is never written over.
  const std::string first = recoveryPathFor(run.openedPath);
  std::string path = first;
  // For net.dat the names tried are net.netin-recover.dat, net-2.netin-recover.dat and so on up to
  // net-100; for a new network netin-recover.dat is followed by netin-2.netin-recover.dat. An
  // opened recovery file ends the search at once, as the one existing file that may be written
  // over.
  for (int attempt = 2; attempt <= kRecoveryNameAttempts; ++attempt) {
    if (path == run.openedPath || run.files.kindOf(path) == PathKind::kMissing) break;
    const std::string number = "-" + std::to_string(attempt);
    path = endsWith(first, kRecoveryExtension)
               ? first.substr(0, first.size() - std::strlen(kRecoveryExtension)) + number +
                     kRecoveryExtension
               : folderOf(first) + "netin" + number + kRecoveryExtension;
  }
  // The name made in the loop's last pass has not been tested there.
  if (path != run.openedPath && run.files.kindOf(path) != PathKind::kMissing) {
    return filled(kRecoveryFailed, path, kEveryNameTaken);
  }
  const std::string failure = run.files.writeWhole(path, bytes);
  if (!failure.empty()) return filled(kRecoveryFailed, path, failure);
  return filled(kRecovered, path, path);
}

// The check before saving: until netcalc would accept the network, the fault is shown and the
// screen of the faulty value comes again with every value kept.
void checkUntilAccepted(Screen& screen, EntryRun& run) {
  NetworkEntry& entry = run.entry;
  // The whole check runs again after each correction, so the loop is left only with an accepted
  // network or by an exception.
  for (ReadFault fault = checkBeforeSaving(entry); fault.failed();
       fault = checkBeforeSaving(entry)) {
    entry.keepValues = true;
    screen.setColours(kNormalColours);
    screen.clearScreen();
    screen.announce(toCp866(filled(kRefusedBeforeSaving, fault.reason)));
    switch (fault.place) {
      case FaultPlace::kVariant:
        run.stage = RunStage::kNetworkData;
        enterCalcVariant(screen, entry);
        break;
      case FaultPlace::kSource:
        run.stage = RunStage::kNetworkData;
        enterSupplyPoints(screen, entry);
        break;
      case FaultPlace::kPipe:
        run.stage = RunStage::kNetworkData;
        enterPipeAssortment(screen, entry);
        break;
      case FaultPlace::kConsumer:
        run.stage = RunStage::kNetworkData;
        enterConsumers(screen, entry);
        break;
      case FaultPlace::kSection:
        run.stage = RunStage::kReview;
        reviewSections(screen, entry);
        break;
      default: {
        // A count or value of the form: the form from that field, then every screen after
        // it, whose records the count may have changed.
        const int field = fault.place == FaultPlace::kConsumerCount ? kConsumerCountField
                          : fault.place == FaultPlace::kDistrict    ? kDistrictLoadField
                                                                    : kSectionCountField;
        // The stages are set again as in runScreens, so that an interrupt in one of these screens
        // is handled by the right stage. A fault place not named above has led to the section
        // count field.
        run.stage = RunStage::kForm;
        enterGeneralCharacteristics(screen, entry, field);
        run.stage = RunStage::kNetworkData;
        enterNetworkData(screen, entry);
        run.stage = RunStage::kGrid;
        enterSections(screen, entry);
        run.stage = RunStage::kReview;
        reviewSections(screen, entry);
        break;
      }
    }
    screen.setColours(kNormalColours);
    screen.clearScreen();
  }
}

void runScreens(Screen& screen, EntryRun& run) {
  NetworkEntry& entry = run.entry;
  run.stage = RunStage::kForm;
  enterGeneralCharacteristics(screen, entry);
  run.stage = RunStage::kNetworkData;
  enterNetworkData(screen, entry);
  run.stage = RunStage::kGrid;
  enterSections(screen, entry);
  run.stage = RunStage::kReview;
  reviewSections(screen, entry);
  checkUntilAccepted(screen, run);
  run.stage = RunStage::kSaving;
  run.savedName = saveDataFile(screen, entry, run.files, offeredName(run.openedPath));
  run.stage = RunStage::kSaved;
  // savedName is CP866 while openedPath is UTF-8, so they can be compared only after conversion.
  const std::string saved = cp866ToUtf8(run.savedName);
  // The opened recovery file goes only after the save has returned, and stays if the network was
  // saved under that very name.
  if (isRecoveryPath(run.openedPath) && saved != run.openedPath) {
    run.files.remove(run.openedPath);
  }
  confirmSaved(screen);
}

}  // namespace

void takeCounts(NetworkEntry& entry) {
  entry.sectionCount = leadingNumber(entry.formText[kSectionCountField]);
  entry.minPressure = leadingNumber(entry.formText[kMinPressureField]);
  entry.sourceCount = leadingNumber(entry.formText[kSourceCountField]);
  entry.consumerCount = leadingNumber(entry.formText[kConsumerCountField]);
  entry.pipeSizeCount = leadingNumber(entry.formText[kPipeSizeCountField]);
  entry.districtLoad = leadingNumber(entry.formText[kDistrictLoadField]);
  entry.districtCount = 1;
}

void enterGeneralCharacteristics(Screen& screen, NetworkEntry& entry, int firstField) {
  const char* message = nullptr;
  // The state on entry, kept values included, so that a restart gives back an opened network
  // instead of an empty form.
  const auto start = std::make_unique<NetworkEntry>(entry);
  for (;;) {
    screen.setColours(kNormalColours);
    screen.clearScreen();
    showTitleAndForm(screen);
    if (entry.keepValues) showFormValues(screen, entry);
    if (message != nullptr) {
      // The message belongs to the pass before and is shown only now, since clearScreen would have
      // wiped it.
      screen.showMessage(toCp866(message));
      screen.beep();
    }
    CharacteristicsForm(screen, entry).run(firstField);
    message = refusedCount(entry);
    // A refused count restarts the form without asking the question.
    const bool restart = message != nullptr || confirmationAsksRestart(screen);
    if (!restart) break;
    entry = *start;  // every member to its start value
    firstField = 1;
  }
  takeCounts(entry);
  screen.setColours(kBlackOnBlack);
  screen.clearScreen();
  screen.setColours(kNormalColours);
}

// "dir/Net.DAT" gives "dir/Net.netin-recover.dat": the lower-case copy serves only the test, and
// the stem keeps its own letters. "net.txt" keeps its ending and gives
// "net.txt.netin-recover.dat". An opened recovery file is its own recovery path, so a run
// continued from it writes back to it.
std::string recoveryPathFor(const std::string& openedPath) {
  if (openedPath.empty()) return kRecoverySuffix;
  if (isRecoveryPath(openedPath)) return openedPath;
  std::string stem = openedPath;
  if (std::string lower = stem; lower.size() >= 4) {
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (endsWith(lower, kDataExtension)) stem.resize(stem.size() - 4);
  }
  return stem + kRecoveryExtension;
}

bool isRecoveryPath(const std::string& path) { return endsWith(path, kRecoverySuffix); }

// "net.dat" is offered as it stands, and "dir/net.netin-recover.dat" as "dir/net.dat".
std::string offeredName(const std::string& openedPath) {
  if (!isRecoveryPath(openedPath)) return toCp866(openedPath);
  if (!endsWith(openedPath, kRecoveryExtension)) return "";  // a new network's
  const std::string stem =
      openedPath.substr(0, openedPath.size() - std::strlen(kRecoveryExtension));
  if (stem.empty() || endsWith(stem, "/") || endsWith(stem, "\\")) return "";
  return toCp866(stem + kDataExtension);
}

std::string recoveryBytes(const EntryRun& run) { return dataFileBytes(*entryAsFarAsTyped(run)); }

// Only Interrupted is caught; other exceptions pass to the caller. Signal 2 gives status 130. An
// interrupt at the saving stage still writes a recovery file.
int runEntry(Screen& screen, EntryRun& run, std::string& lastWords) {
  try {
    runScreens(screen, run);
    return 0;
  } catch (const Interrupted& interrupted) {
    // The data file is already written, so an interrupt during the confirmation counts as success.
    if (run.stage == RunStage::kSaved) {
      lastWords = filled(kSavedAfterAll, cp866ToUtf8(run.savedName));
      return 0;
    }
    lastWords = saveRecovery(run);
    return kSignalStatusBase + interrupted.signal;
  }
}

// Starts a run with no opened path; the last words are dropped, and the caller gets only the
// status.
int runEntry(Screen& screen, NetworkEntry& entry, FileStore& files) {
  EntryRun run{entry, files, "", RunStage::kForm, ""};
  std::string lastWords;
  return runEntry(screen, run, lastWords);
}

}  // namespace netin
