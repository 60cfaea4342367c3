/*
 * Asks for the calculation variant, gas, supply points, pipe sizes and consumers, and stores each
 * answer straight in the shared NetworkEntry with no range check of its own. The screens run in a
 * fixed order, because the consumer screen is shown or skipped by the variant stored first. The
 * counts that drive the loops must already be in the entry. The keepValues flag reaches every
 * prompt, so the same code serves a fresh entry and one whose values are offered again.
 */
#include "entry/screens/network_data_screens.h"

#include <cstdio>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/screens/entry_texts.h"
#include "entry/screens/layout.h"

namespace netin {
namespace {

constexpr PlacedText kVariantLayout[] = {
    {1, 1, texts::kVariantLine1}, {2, 1, texts::kVariantLine2}, {3, 1, texts::kVariantLine3},
    {4, 1, texts::kVariantLine4}, {5, 1, texts::kVariantLine5}, {6, 1, texts::kVariantLine6},
};

constexpr int kGasColumn = 15;       // the gas question and the three prompts
constexpr int kGasValueColumn = 18;  // the three defaults
constexpr int kSourceColumn = 15;    // rows of a supply point start at its number + 5
constexpr int kSourceRowOffset = 5;
constexpr int kPipeColumn = 15;  // size i on row i + 5
constexpr int kPipeRowOffset = 5;
constexpr int kConsumerColumn = 4;  // page row r on screen row r + 3
constexpr int kConsumerPromptColumn = 24;
constexpr int kConsumerRowOffset = 3;
constexpr int kConsumersPerScreen = 16;
// A real because calcVariant is one; small whole numbers are exact in a float, so comparing with
// == is reliable.
constexpr float kHighPressureVariant = 3;

// "Укажите" at the row and column, then a prompted number behind it (the value kept when
// the entry keeps its values).
void askNumberAt(Screen& screen, int row, int column, const char* prompt, bool keep, float& value) {
  writeAt(screen, row, column, toCp866(texts::kFieldLead), Ending::kStay);
  value = screen.promptNumber(toCp866(prompt), false, keep, value);
}

// A label at the row and column, then a prompted number in the question form behind it.
void askLabelledNumber(Screen& screen, int row, int column, const char* label, bool keep,
                       float& value) {
  writeAt(screen, row, column, toCp866(label), Ending::kStay);
  // The label already written serves as the prompt, hence the empty prompt text.
  value = screen.promptNumber("", true, keep, value);
}

// Two numbers on one line ("57,3"), kept as the pair's text when the entry keeps its values.
void askPair(Screen& screen, const char* prompt, bool keep, float& first, float& second) {
  const std::string kept = keep ? shownNumber(first) + "," + shownNumber(second) : "";
  // One value is expected back per listed kind, in the same order; the indexes below rely on that.
  const auto values =
      screen.promptLine(toCp866(prompt), false, {ItemKind::kNumber, ItemKind::kNumber}, kept);
  first = values[0].number;
  second = values[1].number;
}

}  // namespace

// Formats first and fits the picture afterwards, so rounding can change the width: 0.73 with
// places 0 and 3 gives "0.730", then ".730", while 0.9996 rounds to "1.000" and comes out as
// "%1.000". A minus sign counts as a place before the point.
std::string pictureText(float value, int placesBefore, int placesAfter) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", placesAfter, static_cast<double>(value));
  std::string text = buffer;
  const std::size_t point = text.find('.');
  std::size_t integerPart = point == std::string::npos ? text.size() : point;
  if (placesBefore == 0 && integerPart == 1 && text[0] == '0') {
    text.erase(0, 1);
    integerPart = 0;
  }
  // Must come before the padding: placesBefore - integerPart is unsigned there and would wrap to a
  // huge length if negative.
  if (static_cast<int>(integerPart) > placesBefore) return "%" + text;
  return std::string(placesBefore - integerPart, ' ') + text;
}

std::string networkKindText(const std::string& field6) {
  const bool lowPressure = field6 == " N" || field6 == " n";
  return toCp866(lowPressure ? texts::kLowPressureKind : texts::kMediumPressureKind);
}

void enterCalcVariant(Screen& screen, NetworkEntry& entry) {
  // Draws without clearing, unlike the screens after it, so the caller has to hand over a clear
  // screen.
  drawLayout(screen, kVariantLayout);
  entry.calcVariant = screen.promptNumber("", true, entry.keepValues, entry.calcVariant);
  // An opened file keeps its own kind text while field 6 holds what the file gave it.
  const std::string& field6 = entry.formText[kNetworkKindField];
  // With no opened field 6 to compare against, the kind text is derived again on each pass.
  if (entry.openedKindField.empty() || field6 != entry.openedKindField) {
    entry.networkKindText = networkKindText(field6);
  }
}

void enterGasProperties(Screen& screen, NetworkEntry& entry) {
  screen.clearScreen();
  const bool keep = entry.keepValues;
  // A fresh entry holds zeros here, so the defaults go in before they are shown; answering N then
  // leaves them in force.
  if (!keep) {
    entry.gasDensity = kDefaultGasDensity;
    entry.gasViscosity = kDefaultGasViscosity;
    entry.localLossFactor = kDefaultLocalLossFactor;
  }
  writeAt(screen, 3, kGasColumn, toCp866(texts::kGasDiffers));
  writeAt(screen, 4, kGasValueColumn,
          toCp866(texts::kGasDensity) + pictureText(entry.gasDensity, 0, 3));
  writeAt(screen, 5, kGasValueColumn,
          toCp866(texts::kGasViscosity) + pictureText(entry.gasViscosity, 0, 7));
  writeAt(screen, 6, kGasValueColumn,
          toCp866(texts::kGasLossFactor) + pictureText(entry.localLossFactor, 1, 1));
  screen.moveCursor(8, kGasColumn);
  // Values kept: the answer N (keep them) stands ready.
  const std::vector<PromptValue> answers =
      screen.promptLine(toCp866(texts::kYesNo), false, {ItemKind::kText}, keep ? "N" : "");
  const std::string& answer = answers[0].text;
  // Nothing needs storing on this path, as the values shown are already the entry's own.
  if (answer == "N" || answer == "n") return;
  screen.clearScreen();
  askNumberAt(screen, 3, kGasColumn, texts::kAskDensity, keep, entry.gasDensity);
  askNumberAt(screen, 4, kGasColumn, texts::kAskViscosity, keep, entry.gasViscosity);
  askNumberAt(screen, 5, kGasColumn, texts::kAskLossFactor, keep, entry.localLossFactor);
}

void enterSupplyPoints(Screen& screen, NetworkEntry& entry) {
  screen.clearScreen();
  writeAt(screen, 3, kSourceColumn, toCp866(texts::kSourcesHeading));
  // The index goes straight into tables with one slot more than the capacity, so the count may
  // reach the capacity but not pass it.
  const int count = passCount(entry.sourceCount, kSourceCapacity);
  for (int i = 1; i <= count; ++i) {
    // Each point gets its own screen, so the heading stays up only when the count is 0.
    screen.clearScreen();
    // Point 3 has its number on row 8 and its questions on rows 9 to 11; the tenth and last ends
    // on row 18.
    const int row = i + kSourceRowOffset;
    writeAt(screen, row, kSourceColumn, toCp866(texts::kSourceNumber), Ending::kStay);
    screen.writeNumber(static_cast<float>(i), Ending::kLine);
    const bool keep = entry.keepValues;
    askLabelledNumber(screen, row + 1, kSourceColumn, texts::kSourceNode, keep,
                      entry.sourceNode[i]);
    askLabelledNumber(screen, row + 2, kSourceColumn, texts::kSourceFlowLimit, keep,
                      entry.sourceFlowLimit[i]);
    askLabelledNumber(screen, row + 3, kSourceColumn, texts::kSourcePressure, keep,
                      entry.sourcePressure[i]);
  }
}

void enterPipeAssortment(Screen& screen, NetworkEntry& entry) {
  screen.clearScreen();
  writeAt(screen, 3, 12, toCp866(texts::kPipesHeading));
  const int count = passCount(entry.pipeSizeCount, kPipeSizeCapacity);
  for (int i = 1; i <= count; ++i) {
    // Staying on the line lets the number and the prompt follow directly. No clearing is needed
    // between sizes, since the eleventh stands on row 16.
    writeAt(screen, i + kPipeRowOffset, kPipeColumn, toCp866(texts::kPipeSize), Ending::kStay);
    screen.writeNumber(static_cast<float>(i), Ending::kStay);
    askPair(screen, texts::kPipePrompt, entry.keepValues, entry.pipeOuterDiameter[i],
            entry.pipeWall[i]);
  }
}

void enterConsumers(Screen& screen, NetworkEntry& entry) {
  // Leaves before touching the screen or the consumer tables, so the previous screen stays up and
  // earlier consumer values are kept.
  if (entry.calcVariant == kHighPressureVariant || entry.consumerCount == 0) return;
  screen.clearScreen();
  writeAt(screen, 3, 12, toCp866(texts::kFieldLead) + toCp866(texts::kConsumersHeading));
  const int count = passCount(entry.consumerCount, kConsumerCapacity);
  int pageRow = 0;
  for (int i = 1; i <= count; ++i) {
    ++pageRow;
    const int row = pageRow + kConsumerRowOffset;
    writeAt(screen, row, kConsumerColumn, toCp866(texts::kConsumerNumber), Ending::kStay);
    screen.writeNumber(static_cast<float>(i), Ending::kStay);
    screen.writeText(":", Ending::kLine);
    // The colon ended its line, so the cursor has to be brought back to this row for the prompt.
    screen.moveCursor(row, kConsumerPromptColumn);
    askPair(screen, texts::kConsumerPrompt, entry.keepValues, entry.consumerNode[i],
            entry.consumerFlow[i]);
    // Clears right after the sixteenth answer, even if no consumer follows. With 20 consumers,
    // number 17 starts again on row 4, without the heading, and numbers 17 to 20 are left standing
    // at the end.
    if (pageRow == kConsumersPerScreen) {
      pageRow = 0;
      screen.clearScreen();
    }
  }
}

void enterNetworkData(Screen& screen, NetworkEntry& entry) {
  enterCalcVariant(screen, entry);
  enterGasProperties(screen, entry);
  enterSupplyPoints(screen, entry);
  enterPipeAssortment(screen, entry);
  enterConsumers(screen, entry);
}

}  // namespace netin
