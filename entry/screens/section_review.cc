#include "entry/screens/section_review.h"

#include <algorithm>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/screens/section_texts.h"

namespace netin {
namespace {

// The heading and the sections first .. last, one line each.
void showReviewPage(Screen& screen, const NetworkEntry& entry, int first, int last) {
  for (const char* line : texts::kReviewHeading) screen.writeText(toCp866(line), Ending::kLine);
  for (int section = first; section <= last; ++section) {
    screen.tabTo(2);
    screen.writeNumber(static_cast<float>(section), Ending::kStay);
    screen.tabTo(7);
    screen.writeNumber(entry.sectionStart[section], Ending::kStay);
    screen.tabTo(18);
    screen.writeNumber(entry.sectionEnd[section], Ending::kStay);
    screen.tabTo(27);
    screen.writeNumber(entry.sectionLength[section], Ending::kStay);
    screen.tabTo(36);
    screen.writeNumber(entry.loadValue[section], Ending::kStay);
    screen.tabTo(49);
    screen.writeNumber(entry.diameterFlag[section], Ending::kLine);
  }
}

// The request and its question until the answer names a slot of the table: the slot, or 0
// for an answer of 0 (also an empty line). A rounded answer below 0 or above 300 is answered
// on row 25 and asked again. (0.4 is not 0: it names slot 0, which is never saved.)
struct Answer {
  bool passPage;
  int slot;
};
Answer askRow(Screen& screen) {
  for (const char* line : texts::kReviewRequest) screen.writeText(toCp866(line), Ending::kLine);
  for (;;) {
    const float x = screen.promptNumber("", true);
    if (x == 0) return {true, 0};
    // -0.5 and 300.5 round to 0 and 300 (halves to the even neighbour).
    if (x >= -0.5f && x <= static_cast<float>(kSectionCapacity) + 0.5f) {
      return {false, roundedIndex(x)};
    }
    screen.showMessage(toCp866(texts::kNoSuchRow));
    screen.beep();
  }
}

// The six numbers of a slot typed again, in the order of the grid's columns 2 to 7.
void correctSection(Screen& screen, NetworkEntry& entry, int slot) {
  struct Prompt {
    const char* text;
    bool questionForm;
    NetworkEntry::Reals<kSectionCapacity> NetworkEntry::*numbers;
  };
  static constexpr Prompt kPrompts[] = {
      {texts::kPromptStart, false, &NetworkEntry::sectionStart},
      {texts::kPromptEnd, false, &NetworkEntry::sectionEnd},
      {texts::kPromptLength, false, &NetworkEntry::sectionLength},
      {texts::kPromptLoad, false, &NetworkEntry::loadValue},
      {texts::kPromptFlag, false, &NetworkEntry::diameterFlag},
      {texts::kPromptPipe, true, &NetworkEntry::givenPipe},
  };
  screen.writeText(toCp866(texts::kRepeatEntry), Ending::kStay);
  screen.writeNumber(entry.sectionStart[slot], Ending::kStay);
  screen.writeText("-", Ending::kStay);
  screen.writeNumber(entry.sectionEnd[slot], Ending::kLine);
  for (const Prompt& prompt : kPrompts) {
    (entry.*prompt.numbers)[slot] = screen.promptNumber(toCp866(prompt.text), prompt.questionForm);
  }
}

}  // namespace

void reviewSections(Screen& screen, NetworkEntry& entry) {
  const int lastSection = passCount(entry.sectionCount, kSectionCapacity);
  screen.setColours(kNormalColours);
  screen.clearScreen();
  screen.writeText(toCp866(texts::kReviewTitle), Ending::kLine);
  for (int first = 1;; first += kSectionsPerReviewPage) {
    const int last = std::min(first + kSectionsPerReviewPage - 1, lastSection);
    showReviewPage(screen, entry, first, last);
    for (Answer answer = askRow(screen); !answer.passPage; answer = askRow(screen)) {
      correctSection(screen, entry, answer.slot);
      screen.clearScreen();
      showReviewPage(screen, entry, first, last);
    }
    screen.clearScreen();
    if (last >= lastSection) return;
  }
}

}  // namespace netin
