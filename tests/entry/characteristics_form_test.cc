/*
 * Runs the form of twelve general characteristics over scripted keys, then checks the cells it
 * drew and the texts and counts it left in the entry. A test queues its keys first and mixes in
 * callbacks with then(), which look at the screen between two keys; the form starts after that and
 * uses up the script. Some tests run the form alone, others the complete first screen, which adds
 * the Y/N question and turns texts into numbers. The number of Enters matters: one Enter confirms
 * one field, and confirming field 12 ends the form.
 */
#include "entry/screens/characteristics_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entry/screens/entry_sequence.h"
#include "tests/entry/screen_fixture.h"

namespace netin {
namespace {

// The blanks at the end belong to the comparison: 30 characters and 20 blanks make the 50 cells
// that the first test reads for field 1.
const std::string kLabel1 = "Укажите наименование ЗАКАЗЧИКА                    ";
const std::string kLabel8 = "Укажите миним. давление газа кгс/м^2 ,(кгс/см^2)  ";
const std::string kLabel12 = "Укажите для сн/д нагpузку по pайону м.куб/ч      ";  // Latin p

// Field 1 stands in row 8 and field 12 in row 19, so the offset is 7; the first test checks this
// with literal rows.
int fieldRow(int field) { return kFieldRowOffset + field; }

class FormTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  // Shows the layout on a clear screen and runs the form over the script.
  void runForm() {
    showTitleAndForm(screen);
    // run() returns once field 12 is confirmed with Enter, so a script has to bring the form that
    // far.
    CharacteristicsForm(screen, *entry).run();
  }
  // The value begins with the blank that the form puts before the typed text, so "25" read over 4
  // cells is " 25 ".
  std::string value(int field, int length) const {
    return text(fieldRow(field), kValueColumn, length);
  }

  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
};

TEST_F(FormTest, TitleAndLabelsStandAtTheirRowsAndColumns) {
  // The callback stands before the first key, so it sees the form as first drawn, with field 1
  // current.
  keys.then([&] {
    // 35 inverse blanks from column 21, the title from column 28 within them.
    EXPECT_EQ(text(3, 21, 35),
              std::string(7, ' ') + "БЛОК   ВВОДА   ДАННЫХ " + std::string(6, ' '));
    EXPECT_EQ(colours(3, 21), kInverseColours);
    EXPECT_EQ(colours(3, 55), kInverseColours);
    EXPECT_EQ(colours(3, 56), kNormalColours);
    EXPECT_EQ(text(5, 10, 61),
              "     Укажите общие хаpактеpистики системы газоснабжения" + std::string(6, ' '));
    // The 61 cells from column 10 end in column 70, so this is the last inverse cell of the line.
    EXPECT_EQ(colours(5, 70), kInverseColours);
    EXPECT_EQ(text(6, 15, 55), "Используйте ЛАТИНСКИЙ алфавит и педлагаемую АБРЕВИАТУРУ");
    // Field 1 is current: its label and its blank value are inverse, the others normal.
    EXPECT_EQ(text(8, 8, 50), kLabel1);
    EXPECT_EQ(colours(8, 8), kInverseColours);
    EXPECT_EQ(colours(8, 60), kInverseColours);
    EXPECT_EQ(text(15, 8, 50), kLabel8);
    EXPECT_EQ(colours(15, 8), kNormalColours);
    EXPECT_EQ(text(19, 8, 49), kLabel12);
  });
  keys.enter(12);
  runForm();
  EXPECT_TRUE(keys.finished());
}

TEST_F(FormTest, EnterStoresABlankAndWhatWasTyped) {
  // Six Enters pass fields 1 to 6, line() types "25" and confirms field 7, and five more Enters
  // confirm fields 8 to 12.
  keys.enter(6).line("25").enter(5);
  runForm();
  // A field confirmed without typing holds one blank; an empty string would mean that it was left
  // without Enter.
  for (int field : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}) EXPECT_EQ(entry->formText[field], " ");
  EXPECT_EQ(entry->formText[7], " 25");
  EXPECT_EQ(value(7, 4), " 25 ");
  EXPECT_EQ(colours(fieldRow(7), kValueColumn + 1), kNormalColours);
  EXPECT_EQ(colours(fieldRow(7), kLabelColumn), kNormalColours);
}

TEST_F(FormTest, TypedKeysAreShownInInverseWhileTheFieldIsCurrent) {
  // type() sends no Enter, so the callback finds field 1 still current; the first of the twelve
  // Enters below confirms it.
  keys.type("Gorgaz").then([&] {
    EXPECT_EQ(value(1, 7), " Gorgaz");
    EXPECT_EQ(colours(fieldRow(1), kValueColumn + 6), kInverseColours);
  });
  keys.enter(12);
  runForm();
  EXPECT_EQ(entry->formText[1], " Gorgaz");
}

TEST_F(FormTest, UpOnField1GoesToField8WhichHolds16Blanks) {
  keys.type("lost").up().then([&] {
    EXPECT_EQ(colours(fieldRow(1), kLabelColumn), kNormalColours);
    EXPECT_EQ(colours(fieldRow(8), kLabelColumn), kInverseColours);
    EXPECT_EQ(value(1, 5), " lost");  // dropped, though still visible
  });
  keys.down().enter(4);  // leaves field 8 unconfirmed; fields 9 to 12 confirmed
  runForm();
  // Up leaves the field without storing the typed text, so the entry stays empty although "lost"
  // can still be read on the screen.
  EXPECT_EQ(entry->formText[1], "");
  EXPECT_EQ(entry->formText[8], std::string(16, ' '));
  for (int field = 9; field <= 12; ++field) EXPECT_EQ(entry->formText[field], " ");
  EXPECT_EQ(value(8, 16), std::string(16, ' '));
  EXPECT_EQ(colours(fieldRow(8), kValueColumn + 15), kNormalColours);
}

TEST_F(FormTest, DownOnField12GoesToField1) {
  // Eleven Enters bring the form to field 12, where Down wraps to field 1. The second pass then
  // needs twelve confirmations of its own: "x" with its Enter and eleven more.
  keys.enter(11).down().then([&] {
    EXPECT_EQ(colours(fieldRow(1), kLabelColumn), kInverseColours);
    EXPECT_EQ(colours(fieldRow(12), kLabelColumn), kNormalColours);
  });
  keys.line("x").enter(11);
  runForm();
  EXPECT_EQ(entry->formText[1], " x");
  EXPECT_EQ(entry->formText[12], " ");
}

// One Backspace clears the field, not one character: 18 blanks are shown in inverse and typing
// starts anew, so "7" is stored as " 7" with nothing of "12" before it.
TEST_F(FormTest, BackspaceDiscardsTheWholeField) {
  keys.type("12").backspace().then([&] {
    EXPECT_EQ(value(1, 18), std::string(18, ' '));
    EXPECT_EQ(colours(fieldRow(1), kValueColumn + 17), kInverseColours);
  });
  keys.line("7").enter(11);
  runForm();
  EXPECT_EQ(entry->formText[1], " 7");
}

// The 18 blanks that Backspace puts into the field are kept when Down leaves it, whereas Enter
// after a Backspace would store a single blank.
TEST_F(FormTest, BackspaceLeavesEighteenBlanksInAFieldLeftByDown) {
  keys.type("abc").backspace().down().enter(11);
  runForm();
  EXPECT_EQ(entry->formText[1], std::string(18, ' '));
}

// The form ends when field 12 is confirmed, even if an earlier field was passed by with an arrow
// key and is still empty.
TEST_F(FormTest, DownOnField1ThenEnterElevenTimesLeavesField1Empty) {
  keys.down().enter(11);
  runForm();
  EXPECT_EQ(entry->formText[1], "");
  for (int field = 2; field <= 12; ++field) EXPECT_EQ(entry->formText[field], " ");
  EXPECT_TRUE(keys.finished());
}

TEST_F(FormTest, AnotherExtendedKeyStartsTheFieldAgain) {
  // F1 drops "ab" but does not leave field 1, so twelve Enters are still needed and "c" is the
  // whole text.
  keys.type("ab").key(KeyEvent::extended(kF1Scan)).type("c").enter(12);
  runForm();
  EXPECT_EQ(entry->formText[1], " c");
}

TEST_F(FormTest, AFieldTakesNoMoreThanAHeaderLineCarries) {
  // A blank and 37 characters make the 38 that a header line of the data file holds; every
  // further key beeps and is not taken.
  const std::string longest(37, 'a');
  keys.type(longest).then([&] { EXPECT_EQ(display.beeps(), 0); });
  keys.type("bcd").then([&] {
    // The value has 38 cells: 21 in columns 60 to 80 and 17 on the next row, over the start of
    // field 2's row. The letter behind them still being there proves that no refused key was
    // drawn.
    EXPECT_EQ(display.beeps(), 3);
    // The value wraps from column 80 onto the next row, where no "b" follows the 17 "a".
    EXPECT_EQ(text(fieldRow(1) + 1, 1, 18), std::string(17, 'a') + "И");
  });
  keys.enter(12);
  runForm();
  EXPECT_EQ(entry->formText[kCustomerField], " " + longest);
}

TEST_F(FormTest, CtrlZIsNotTakenIntoAField) {
  // Byte 1A ends a DOS text: in a header line it would cut the data file short, and netcalc
  // would find no parameter record behind it. The key beeps; the rest of the field is kept.
  keys.type("Gor").key(KeyEvent::ordinary(0x1A)).type("gaz").then([&] {
    EXPECT_EQ(display.beeps(), 1);
    EXPECT_EQ(value(1, 7), " Gorgaz");
  });
  keys.enter(12);
  runForm();
  EXPECT_EQ(entry->formText[kCustomerField], " Gorgaz");
}

// The whole first screen with its confirmation and the counts.
class EntryTest : public FormTest {
 protected:
  // Unlike runForm(), this asks the Y/N question after field 12, so the scripts end with a line
  // that answers it.
  void run() { enterGeneralCharacteristics(screen, *entry); }
};

// The six lines fill fields 7 to 12 in order: sections, minimum pressure, supply points,
// consumers, pipe sizes and district load. "1 200" becomes 1200, so a blank within a number is
// skipped. The district count of 1 comes from no field.
TEST_F(EntryTest, CountsComeFromFields7To12AndTheScreenIsClearedInBlack) {
  keys.enter(6).line("25").line("1 200").line("2").line("3").line("4").line("12.5");
  keys.then([&] {
    EXPECT_EQ(display.beeps(), 1);
    EXPECT_EQ(text(22, 20, 36), "ПРОВЕРЬТЕ ПРАВИЛЬНОСТЬ ВВОДА ДАНННЫХ");
    EXPECT_EQ(colours(22, 20), kInverseColours);
    EXPECT_EQ(text(23, 25, 22), "ЕСТЬ ОШИБКИ?-  Y/N  ? ");
  });
  keys.line("n");
  run();
  EXPECT_TRUE(keys.finished());
  // The screen was cleared black on black, then the colours were made normal again.
  EXPECT_EQ(colours(25, 80), kBlackOnBlack);
  EXPECT_EQ(screen.model().colours(), kNormalColours);
  EXPECT_EQ(entry->sectionCount, 25);
  EXPECT_EQ(entry->minPressure, 1200);
  EXPECT_EQ(entry->sourceCount, 2);
  EXPECT_EQ(entry->consumerCount, 3);
  EXPECT_EQ(entry->pipeSizeCount, 4);
  EXPECT_EQ(entry->districtLoad, 12.5f);
  EXPECT_EQ(entry->districtCount, 1);
}

TEST_F(EntryTest, NonNumericCountsAreZero) {
  // A count field asks again for "many"; the field left empty reads as 0.
  keys.enter(6).line("many").line("").type("x").backspace().down().enter(4).line("n");
  run();
  EXPECT_EQ(entry->formText[kSectionCountField], " ");
  EXPECT_EQ(entry->sectionCount, 0);
  EXPECT_EQ(entry->minPressure, 0);  // 18 blanks
  EXPECT_EQ(entry->sourceCount, 0);  // 16 blanks
}

// The whole answer counts, apart from blanks around it: " y " restarts, "yes" and "Yy" do not. An
// answer that does not restart, even an empty one, accepts the data.
TEST_F(EntryTest, OnlyYOrCapitalYRestartsWithAnEmptyForm) {
  struct AnswerCase {
    const char* answer;
    bool restarts;
  };
  const AnswerCase cases[] = {{"y", true}, {"Y", true},  {" y ", true}, {"yes", false},
                              {"", false}, {"n", false}, {"N", false},  {"Yy", false}};
  for (const AnswerCase& c : cases) {
    // A new screen and entry for each case let the beeps be counted from 0.
    ScriptedScreen fresh;
    auto filled = std::make_unique<NetworkEntry>();
    fresh.keys.line("first").enter(11).line(c.answer);
    // A restart needs a second pass of twelve Enters and a second answer. The callback runs before
    // the first key of that pass, when the old value and the question must be gone.
    if (c.restarts) {
      fresh.keys.then([&] {
        EXPECT_EQ(fresh.text(8, 60, 6), "      ");  // field 1 empty again
        EXPECT_EQ(fresh.text(22, 20, 9), "         ");
      });
      fresh.keys.enter(12).line("n");
    }
    enterGeneralCharacteristics(fresh.screen, *filled);
    EXPECT_TRUE(fresh.keys.finished()) << c.answer;
    // The question beeps once each time it is asked, hence 2 with a restart.
    EXPECT_EQ(fresh.display.beeps(), c.restarts ? 2 : 1) << c.answer;
    EXPECT_EQ(filled->formText[1], c.restarts ? " " : " first") << c.answer;
  }
}

TEST_F(EntryTest, CountsAboveTheCapacitiesAreRefusedAndTheFormOfferedAgain) {
  struct CapacityCase {
    int field;
    const char* typed;
    const char* message;  // empty: accepted
  };
  const CapacityCase cases[] = {
      {7, "301", "Участков не может быть больше 300 - введите данные заново"},
      {7, "300", ""},
      {7, "300.5", "Участков не может быть больше 300 - введите данные заново"},
      {9, "11", "Источников питания не может быть больше 10 - введите данные заново"},
      {9, "10", ""},
      {10, "1E4", "Потребителей не может быть больше 300 - введите данные заново"},
      {11, "12", "Диаметров не может быть больше 11 - введите данные заново"},
      {11, "11", ""},
  };
  for (const CapacityCase& c : cases) {
    const std::string message = c.message;
    ScriptedScreen fresh;
    auto filled = std::make_unique<NetworkEntry>();
    // For field 9 these are 8 Enters, the typed line and 3 Enters, twelve confirmations together.
    fresh.keys.enter(c.field - 1).line(c.typed).enter(kFormFields - c.field);
    if (!message.empty()) {
      fresh.keys.then([&] {
        // The row is read as 80 cells, but size() counts UTF-8 bytes; cutting to the message's
        // bytes drops the blanks behind it.
        EXPECT_EQ(fresh.text(kFormMessageRow, 1, 80).substr(0, message.size()), message);
        EXPECT_EQ(fresh.text(c.field + kFieldRowOffset, 60, 4), "    ");  // the form is empty
        EXPECT_EQ(fresh.display.beeps(), 1);
      });
      // The message goes as soon as the form takes its first key.
      fresh.keys.enter().then([&] { EXPECT_EQ(fresh.row(kFormMessageRow), std::string(80, ' ')); });
      fresh.keys.enter(11);
    }
    fresh.keys.line("n");
    enterGeneralCharacteristics(fresh.screen, *filled);
    EXPECT_TRUE(fresh.keys.finished()) << c.typed;
    // After a refusal the second pass leaves the fields blank, and a blank count reads as 0.
    const float expected = message.empty() ? std::stof(c.typed) : 0;
    // Indexed by field number, so that counts[c.field] finds the number made from the typed text;
    // the zeros fill the places of fields not tested here.
    const float counts[] = {0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            filled->sectionCount,
                            0,
                            filled->sourceCount,
                            filled->consumerCount,
                            filled->pipeSizeCount};
    EXPECT_EQ(counts[c.field], expected) << c.typed;
  }
}

}  // namespace
}  // namespace netin

namespace netin {
namespace {

TEST_F(FormTest, ControlKeysAreNeverTypedIntoAField) {
  // Ctrl+A, Escape and Ctrl+Z would go into a header line of the data file.
  keys.type("ab").key(KeyEvent::ordinary(1)).key(KeyEvent::ordinary(kEscapeKey));
  keys.key(KeyEvent::ordinary(0x1A)).type("c").enter(12);
  runForm();
  // The refused keys leave "ab" in place, so the field goes on with "c"; each of the three costs
  // one beep.
  EXPECT_EQ(entry->formText[1], " abc");
  EXPECT_EQ(display.beeps(), 3);
}

// The check comes with the field's own Enter and covers fields 7, 9, 10 and 11. The text must be a
// number as a whole, with a point for the decimals: "12a" and "1,5" fail. The field stays current,
// and the next text replaces the refused one.
TEST_F(FormTest, ACountFieldAsksAgainForTextThatIsNoNumber) {
  const std::string message = "Количество должно быть числом - введите его заново";
  for (int field : {7, 9, 10, 11}) {
    for (const char* typed : {"abc", "12a", "1,5"}) {
      ScriptedScreen fresh;
      auto filled = std::make_unique<NetworkEntry>();
      fresh.keys.enter(field - 1).line(typed).then([&] {
        EXPECT_EQ(fresh.text(25, 1, static_cast<int>(message.size())).substr(0, message.size()),
                  message);
        EXPECT_EQ(fresh.display.beeps(), 1);
        EXPECT_EQ(fresh.colours(fieldRow(field), kLabelColumn), kInverseColours);
      });
      fresh.keys.line("25").enter(kFormFields - field);
      showTitleAndForm(fresh.screen);
      CharacteristicsForm(fresh.screen, *filled).run();
      EXPECT_TRUE(fresh.keys.finished()) << field << typed;
      EXPECT_EQ(filled->formText[field], " 25") << field << typed;
    }
  }
  // Numbers, blanks alone and fields that are no counts pass at once.
  keys.enter(6).line("1.5E1").line("abc").line("").line("&H10").line("  ").enter(1);
  runForm();
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(display.beeps(), 0);
  EXPECT_EQ(entry->formText[8], " abc");
}

TEST_F(FormTest, KeptValuesStayWithEnterAndGoAtTheFirstTypedKey) {
  // With keepValues set, Enter on an untouched field leaves its text as it was instead of storing
  // one blank.
  entry->keepValues = true;
  for (int field = 1; field <= kFormFields; ++field) {
    entry->formText[field] = field < kSectionCountField ? " Ivanov" : " 25";
  }
  keys.enter();  // field 1 kept
  // The first key clears the whole old value, so no letter of "Ivanov" stands behind the "X".
  keys.type("X").then([&] { EXPECT_EQ(value(2, 8), " X      "); });
  keys.enter();              // field 2 replaced
  keys.backspace().enter();  // field 3 emptied
  // After field 3 is confirmed empty the form is in field 4. Up shows that field 3 stays blank,
  // and Down returns to field 4 for the last nine Enters.
  keys.up().then([&] { EXPECT_EQ(value(3, 8), " " + std::string(7, ' ')); });
  keys.down().enter(9);  // fields 4 to 12 reached and kept
  showFormValues(screen, *entry);
  runForm();
  EXPECT_EQ(entry->formText[1], " Ivanov");
  EXPECT_EQ(entry->formText[2], " X");
  EXPECT_EQ(entry->formText[3], " ");
  EXPECT_EQ(entry->formText[4], " Ivanov");
  EXPECT_EQ(entry->formText[12], " 25");
}

}  // namespace
}  // namespace netin
