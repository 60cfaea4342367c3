/*
 * Checks how a typed line becomes values, first without a screen and then with one.
 * splitPromptLine gets lines directly and returns one value for each item asked for, or nothing
 * when the line does not fit. The fixture tests queue keys, call a prompt function and then look
 * at the returned values, the echo, the colours and the cursor. The keys have to be queued before
 * the call, since the prompt reads them until a line is accepted.
 */
#include "entry/screen/prompt_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/screen/cp866.h"
#include "entry/screen/screen.h"
#include "tests/entry/screen_fixture.h"

namespace netin {
namespace {

const std::vector<ItemKind> kOneNumber = {ItemKind::kNumber};
const std::vector<ItemKind> kTwoNumbers = {ItemKind::kNumber, ItemKind::kNumber};
const std::vector<ItemKind> kOneText = {ItemKind::kText};

// One line and the answer expected of it. The items are held by pointer to the lists above, which
// outlive the table; refused lines leave the numbers at 0, where they are not compared.
struct SplitCase {
  const char* line;
  const std::vector<ItemKind>* items;
  bool accepted;
  float first = 0;
  float second = 0;
};

// An empty line still counts as one item, so it is 0 for one number but too short for two, while
// "57," has its second item and gives 57 and 0.
TEST(SplitPromptLine, NumbersMustFillTheirItems) {
  const SplitCase cases[] = {
      {"", &kOneNumber, true, 0},
      {"   ", &kOneNumber, true, 0},
      {"25", &kOneNumber, true, 25},
      {" 1 000 ", &kOneNumber, true, 1000},
      {"-.5", &kOneNumber, true, -0.5f},
      {"3.5E2", &kOneNumber, true, 350},
      {"abc", &kOneNumber, false},
      {"12abc", &kOneNumber, false},  // the number must end at a comma or the line end
      {"1,2", &kOneNumber, false},    // more items than asked for
      {"1E50", &kOneNumber, false},   // beyond the range of a real
      {"57,3", &kTwoNumbers, true, 57, 3},
      {" 57 , 3 ", &kTwoNumbers, true, 57, 3},
      {"57,", &kTwoNumbers, true, 57, 0},  // an empty number item is 0
      {"57", &kTwoNumbers, false},         // fewer items than asked for
      {"", &kTwoNumbers, false},
      {"1,2,3", &kTwoNumbers, false},
  };
  for (const SplitCase& c : cases) {
    const auto values = splitPromptLine(c.line, *c.items);
    // Stops the test on a mismatch, because the values read below exist only for an accepted line.
    ASSERT_EQ(values.has_value(), c.accepted) << '"' << c.line << '"';
    if (!values) continue;
    EXPECT_EQ((*values)[0].number, c.first) << c.line;
    if (values->size() > 1) {
      EXPECT_EQ((*values)[1].number, c.second) << c.line;
    }
  }
}

// Blanks outside quotes are dropped, those inside are kept, and a quoted comma does not split. A
// missing closing quote takes the rest of the line, but text after a closing quote refuses it.
TEST(SplitPromptLine, TextItemsAreTrimmedAndMayBeQuoted) {
  const std::pair<const char*, const char*> accepted[] = {
      {"  word  ", "word"},         {"", ""},
      {"two words", "two words"},   {"\"a, b\"", "a, b"},
      {"  \" kept \"  ", " kept "}, {"\"open to the end, too", "open to the end, too"},
  };
  for (const auto& [line, text] : accepted) {
    const auto values = splitPromptLine(line, kOneText);
    ASSERT_TRUE(values.has_value()) << line;
    EXPECT_EQ((*values)[0].text, text);
  }
  EXPECT_FALSE(splitPromptLine("a,b", kOneText));
  EXPECT_FALSE(splitPromptLine("\"a\"b", kOneText));
  const auto mixed = splitPromptLine("net, 5", {ItemKind::kText, ItemKind::kNumber});
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ((*mixed)[0].text, "net");
  EXPECT_EQ((*mixed)[1].number, 5);
}

class PromptLine : public ::testing::Test, protected testing::ScriptedScreen {};

// The flag puts "? " behind the prompt, here an empty one, so the answer starts at column 3.
TEST_F(PromptLine, QuestionFormEchoAndTheCursorOnTheNextRow) {
  screen.moveCursor(7, 1);
  keys.line("42");
  EXPECT_EQ(screen.promptNumber("", true), 42);
  EXPECT_EQ(text(7, 1, 5), "? 42 ");
  EXPECT_EQ(screen.model().cursorRow(), 8);
  EXPECT_EQ(screen.model().cursorColumn(), 1);
}

TEST_F(PromptLine, AWrongLineIsAnsweredWithRedoFromStartAndThePromptAgain) {
  screen.moveCursor(3, 15);
  keys.line("abc").line("57").line("57,3");
  // The prompt goes in as CP866 bytes, while text() reads the cells back as UTF-8. Two refusals
  // take two rows each, from row 3 to row 6, so the good line stands on row 7. Only the first
  // prompt keeps column 15; the repeated ones start at column 1.
  const auto values = screen.promptLine(toCp866(" Dн,S "), false, kTwoNumbers);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].number, 57);
  EXPECT_EQ(values[1].number, 3);
  EXPECT_EQ(text(3, 15, 9), " Dн,S abc");
  EXPECT_EQ(text(4, 1, 16), "Redo from start ");
  EXPECT_EQ(text(5, 1, 8), " Dн,S 57");
  EXPECT_EQ(text(6, 1, 15), "Redo from start");
  EXPECT_EQ(text(7, 1, 10), " Dн,S 57,3");
  EXPECT_EQ(screen.model().cursorRow(), 8);
}

TEST_F(PromptLine, BackspaceTakesBackTheLastCharacterAlsoAcrossARowEnd) {
  screen.moveCursor(2, 78);
  // a, b and c fill columns 78 to 80 and d wraps to row 3. Three backspaces remove d, c and b, so
  // x lands in column 79 and row 3 is blank again.
  keys.type("abcd").backspace().backspace().backspace().type("x").enter();
  EXPECT_EQ(screen.promptText("", false), "ax");
  EXPECT_EQ(text(2, 78, 3), "ax ");
  EXPECT_EQ(text(3, 1, 2), "  ");
}

TEST_F(PromptLine, ExtendedKeysAreNotTakenIntoTheLine) {
  keys.type("1").key(KeyEvent::extended(kLeftScan)).type("2").enter();
  EXPECT_EQ(screen.promptNumber("", false), 12);
}

TEST_F(PromptLine, TheAnswerIsTypedInTheCurrentColours) {
  screen.setColours(kInverseColours);
  keys.line("y");
  EXPECT_EQ(screen.promptText("Q", true), "y");
  EXPECT_EQ(colours(1, 1), kInverseColours);
  // Q and "? " take columns 1 to 3, so column 4 is the typed y.
  EXPECT_EQ(colours(1, 4), kInverseColours);
}

}  // namespace
}  // namespace netin
