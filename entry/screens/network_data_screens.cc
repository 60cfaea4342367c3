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
constexpr float kHighPressureVariant = 3;

// "Укажите" at the row and column, then a prompted number behind it.
float askNumberAt(Screen& screen, int row, int column, const char* prompt) {
  writeAt(screen, row, column, toCp866(texts::kFieldLead), Ending::kStay);
  return screen.promptNumber(toCp866(prompt), false);
}

// A label at the row and column, then a prompted number in the question form behind it.
float askLabelledNumber(Screen& screen, int row, int column, const char* label) {
  writeAt(screen, row, column, toCp866(label), Ending::kStay);
  return screen.promptNumber("", true);
}

}  // namespace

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
  if (static_cast<int>(integerPart) > placesBefore) return "%" + text;
  return std::string(placesBefore - integerPart, ' ') + text;
}

std::string networkKindText(const std::string& field6) {
  const bool lowPressure = field6 == " N" || field6 == " n";
  return toCp866(lowPressure ? texts::kLowPressureKind : texts::kMediumPressureKind);
}

void enterCalcVariant(Screen& screen, NetworkEntry& entry) {
  drawLayout(screen, kVariantLayout);
  entry.calcVariant = screen.promptNumber("", true);
  entry.networkKindText = networkKindText(entry.formText[kNetworkKindField]);
}

void enterGasProperties(Screen& screen, NetworkEntry& entry) {
  screen.clearScreen();
  entry.gasDensity = kDefaultGasDensity;
  entry.gasViscosity = kDefaultGasViscosity;
  entry.localLossFactor = kDefaultLocalLossFactor;
  writeAt(screen, 3, kGasColumn, toCp866(texts::kGasDiffers));
  writeAt(screen, 4, kGasValueColumn,
          toCp866(texts::kGasDensity) + pictureText(entry.gasDensity, 0, 3));
  writeAt(screen, 5, kGasValueColumn,
          toCp866(texts::kGasViscosity) + pictureText(entry.gasViscosity, 0, 7));
  writeAt(screen, 6, kGasValueColumn,
          toCp866(texts::kGasLossFactor) + pictureText(entry.localLossFactor, 1, 1));
  screen.moveCursor(8, kGasColumn);
  const std::string answer = screen.promptText(toCp866(texts::kYesNo), false);
  if (answer == "N" || answer == "n") return;
  screen.clearScreen();
  entry.gasDensity = askNumberAt(screen, 3, kGasColumn, texts::kAskDensity);
  entry.gasViscosity = askNumberAt(screen, 4, kGasColumn, texts::kAskViscosity);
  entry.localLossFactor = askNumberAt(screen, 5, kGasColumn, texts::kAskLossFactor);
}

void enterSupplyPoints(Screen& screen, NetworkEntry& entry) {
  screen.clearScreen();
  writeAt(screen, 3, kSourceColumn, toCp866(texts::kSourcesHeading));
  const int count = passCount(entry.sourceCount, kSourceCapacity);
  for (int i = 1; i <= count; ++i) {
    screen.clearScreen();
    const int row = i + kSourceRowOffset;
    writeAt(screen, row, kSourceColumn, toCp866(texts::kSourceNumber), Ending::kStay);
    screen.writeNumber(static_cast<float>(i), Ending::kLine);
    entry.sourceNode[i] = askLabelledNumber(screen, row + 1, kSourceColumn, texts::kSourceNode);
    entry.sourceFlowLimit[i] =
        askLabelledNumber(screen, row + 2, kSourceColumn, texts::kSourceFlowLimit);
    entry.sourcePressure[i] =
        askLabelledNumber(screen, row + 3, kSourceColumn, texts::kSourcePressure);
  }
}

void enterPipeAssortment(Screen& screen, NetworkEntry& entry) {
  screen.clearScreen();
  writeAt(screen, 3, 12, toCp866(texts::kPipesHeading));
  const int count = passCount(entry.pipeSizeCount, kPipeSizeCapacity);
  for (int i = 1; i <= count; ++i) {
    writeAt(screen, i + kPipeRowOffset, kPipeColumn, toCp866(texts::kPipeSize), Ending::kStay);
    screen.writeNumber(static_cast<float>(i), Ending::kStay);
    const auto values = screen.promptLine(toCp866(texts::kPipePrompt), false,
                                          {ItemKind::kNumber, ItemKind::kNumber});
    entry.pipeOuterDiameter[i] = values[0].number;
    entry.pipeWall[i] = values[1].number;
  }
}

void enterConsumers(Screen& screen, NetworkEntry& entry) {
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
    screen.moveCursor(row, kConsumerPromptColumn);
    const auto values = screen.promptLine(toCp866(texts::kConsumerPrompt), false,
                                          {ItemKind::kNumber, ItemKind::kNumber});
    entry.consumerNode[i] = values[0].number;
    entry.consumerFlow[i] = values[1].number;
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
