// The variant, gas, supply-point, pipe and consumer screens driven by scripted keys. Whole
// screens are compared with the goldens of tests/data/, laid out by hand from the
// screens' tables of rows, columns and texts.
#include "entry/screens/network_data_screens.h"

#include <gtest/gtest.h>

#include <memory>

#include "entry/screen/cp866.h"
#include "tests/entry/screen_fixture.h"
#include "tests/entry/screen_golden.h"

namespace netin {
namespace {

// Each test starts with an empty key script, a fresh screen and a new entry. The keys must be
// queued before the screen function runs, because it takes its answers from the script. The
// leading :: picks GoogleTest's namespace, as plain testing is netin::testing here.
class DataScreensTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  // Queues the comparison as a step of the key script, so it runs once the keys before it have
  // been taken. Tests therefore type the last answer without Enter, queue this, then queue Enter:
  // the golden shows the answer still standing on its row.
  void expectScreen(const char* golden) {
    keys.then([this, golden] {
      EXPECT_EQ(testing::screenText(screen.model()), testing::goldenScreen(golden)) << golden;
    });
  }
  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
};

TEST_F(DataScreensTest, VariantScreenAndItsAnswer) {
  keys.type("1");
  expectScreen("netin_variant.txt");
  keys.enter();
  enterCalcVariant(screen, *entry);
  EXPECT_EQ(entry->calcVariant, 1);
  // The same entry is used again, so each answer has to overwrite the last one; an empty line
  // counts as 0.
  for (const auto& [typed, variant] : {std::pair{"", 0.0f}, {"5", 5.0f}, {"3", 3.0f}}) {
    ScriptedScreen fresh;
    fresh.keys.line(typed);
    enterCalcVariant(fresh.screen, *entry);
    EXPECT_EQ(entry->calcVariant, variant) << typed;
  }
}

// Only one blank followed by a single N or n gives the first text. A second blank, a second letter
// or an empty field falls to the other one.
TEST_F(DataScreensTest, NetworkKindTextFromField6) {
  const std::pair<const char*, const char*> cases[] = {
      {" N", "н/д"},        {" n", "н/д"},      {" V", "с/д (в/д)"}, {" v", "с/д (в/д)"},
      {"  N", "с/д (в/д)"}, {" ", "с/д (в/д)"}, {"", "с/д (в/д)"},   {" NN", "с/д (в/д)"},
  };
  for (const auto& [field, kind] : cases) {
    EXPECT_EQ(cp866ToUtf8(networkKindText(field)), kind) << '"' << field << '"';
  }
}

TEST_F(DataScreensTest, GasDefaultsShownAndKeptOnlyAfterN) {
  keys.type("y");
  expectScreen("netin_gas_question.txt");
  keys.enter().line(".8").line("1.5E-05").type("1.2");
  expectScreen("netin_gas_values.txt");
  keys.enter();
  enterGasProperties(screen, *entry);
  EXPECT_EQ(entry->gasDensity, 0.8f);
  EXPECT_EQ(entry->gasViscosity, 1.5E-05f);
  EXPECT_EQ(entry->localLossFactor, 1.2f);
  // The entry still holds .8, 1.5E-05 and 1.2 from the answers above, so these checks show that N
  // writes the defaults back. Blanks around the letter do not matter.
  for (const char* answer : {"N", "n", " n "}) {
    ScriptedScreen fresh;
    fresh.keys.line(answer);
    enterGasProperties(fresh.screen, *entry);
    EXPECT_TRUE(fresh.keys.finished()) << answer;
    EXPECT_EQ(entry->gasDensity, 0.73f);
    EXPECT_EQ(entry->gasViscosity, 1.45E-05f);
    EXPECT_EQ(entry->localLossFactor, 1.1f);
  }
  // Anything but a lone N asks for the three values, "no" and an empty line included. The finished
  // script shows that all three lines were taken.
  for (const char* answer : {"Y", "", "no"}) {
    ScriptedScreen fresh;
    fresh.keys.line(answer).line("1").line("2").line("3");
    enterGasProperties(fresh.screen, *entry);
    EXPECT_TRUE(fresh.keys.finished()) << answer;
    EXPECT_EQ(entry->localLossFactor, 3) << answer;
  }
}

// The two counts are the places before and after the point. Missing decimals are filled with
// zeros, and a whole part that does not fit is still written, behind a percent sign.
TEST_F(DataScreensTest, PicturesOfTheGasDefaults) {
  EXPECT_EQ(pictureText(0.73f, 0, 3), ".730");
  EXPECT_EQ(pictureText(1.45E-05f, 0, 7), ".0000145");
  EXPECT_EQ(pictureText(1.1f, 1, 1), "1.1");
  EXPECT_EQ(pictureText(1.25f, 0, 3), "%1.250");  // no place before the point
}

TEST_F(DataScreensTest, EachSupplyPointOnAClearedScreenOneRowLower) {
  entry->sourceCount = 2;
  // The heading went with the screen of the first point.
  keys.then([&] { EXPECT_EQ(row(3), std::string(80, ' ')); });
  // Each point takes three lines: node, flow limit, pressure. The tables are filled from index 1.
  keys.line("10").line("0").line("320");
  keys.line("40").line("500").type("300");
  expectScreen("netin_supply_point_2.txt");
  keys.enter();
  enterSupplyPoints(screen, *entry);
  EXPECT_EQ(entry->sourceNode[1], 10);
  EXPECT_EQ(entry->sourceFlowLimit[1], 0);
  EXPECT_EQ(entry->sourcePressure[1], 320);
  EXPECT_EQ(entry->sourceNode[2], 40);
  EXPECT_EQ(entry->sourceFlowLimit[2], 500);
  EXPECT_EQ(entry->sourcePressure[2], 300);
}

TEST_F(DataScreensTest, TheTenthSupplyPointStandsOnRows15To18) {
  entry->sourceCount = 10;
  // Nine points use up 27 lines, so the next two answers belong to the tenth and the check runs at
  // its pressure question, the last row of the block.
  for (int i = 1; i < 10; ++i) keys.line("1").line("2").line("3");
  keys.line("4").line("5").then([&] {
    EXPECT_EQ(text(15, 15, 20), " Источник номеp  10 ");
    EXPECT_EQ(text(18, 15, 37), "Давление на выходе кг/м^2 (кг/см^2)? ");
    EXPECT_EQ(row(14), std::string(80, ' '));
  });
  keys.line("6");
  enterSupplyPoints(screen, *entry);
  EXPECT_EQ(entry->sourcePressure[10], 6);
}

// No point means no clearing, so the heading stays on row 3, and no key is asked for.
TEST_F(DataScreensTest, NoSupplyPointLeavesTheHeadingForThePipeScreen) {
  entry->sourceCount = 0;
  enterSupplyPoints(screen, *entry);
  EXPECT_EQ(text(3, 15, 44), "Введите данние по источникам (ГРП, ГРУ, ГРС)");
  EXPECT_TRUE(keys.finished());
}

TEST_F(DataScreensTest, PipeSizesFromRow6WithTwoNumbersOnALine) {
  entry->pipeSizeCount = 2.5f;                 // two passes
  // The rows run: 57,3 on row 6, the short 57 on row 7, the refusal on row 8 and the prompt again
  // on row 9, where 108,4 is typed. The refused line uses up no pass, so 108,4 still lands at
  // index 2.
  keys.line("57,3").line("57").type("108,4");  // "57" alone is one number too few
  keys.then([&] {
    EXPECT_EQ(text(8, 1, 15), "Redo from start");
    EXPECT_EQ(text(9, 1, 6), " Dн,S ");
  });
  keys.enter();
  enterPipeAssortment(screen, *entry);
  EXPECT_EQ(entry->pipeOuterDiameter[1], 57);
  EXPECT_EQ(entry->pipeWall[1], 3);
  EXPECT_EQ(entry->pipeOuterDiameter[2], 108);
  EXPECT_EQ(entry->pipeWall[2], 4);

  // The golden needs a run without a refused line, as the refusal and the repeated prompt would
  // push the rows down.
  ScriptedScreen fresh;
  fresh.keys.line("57,3").type("108,4").then([&] {
    EXPECT_EQ(testing::screenText(fresh.screen.model()), testing::goldenScreen("netin_pipes.txt"));
  });
  fresh.keys.enter();
  entry->pipeSizeCount = 2;
  enterPipeAssortment(fresh.screen, *entry);
  EXPECT_TRUE(fresh.keys.finished());
}

TEST_F(DataScreensTest, SixteenConsumersToAScreenTheSeventeenthAtRow4) {
  entry->consumerCount = 17;
  for (int i = 1; i <= 16; ++i) {
    keys.type(std::to_string(100 + i) + "," + std::to_string(i));
    // The check goes in before the sixteenth Enter, while the full screen still stands; the next
    // consumer is asked for on another one.
    if (i == 16) expectScreen("netin_consumers_1_16.txt");
    keys.enter();
  }
  keys.type("117,17");
  expectScreen("netin_consumer_17.txt");
  keys.enter();
  enterConsumers(screen, *entry);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(entry->consumerNode[17], 117);
  EXPECT_EQ(entry->consumerFlow[17], 17);
  EXPECT_EQ(entry->consumerNode[16], 116);
}

TEST_F(DataScreensTest, ConsumersSkippedForVariant3OrACountOf0) {
  struct SkipCase {
    float variant, count;
    bool asked;
  };
  for (const SkipCase& c : {SkipCase{3, 5, false}, SkipCase{0, 0, false}, SkipCase{5, 1, true},
                            SkipCase{2, 0.5f, true}}) {
    ScriptedScreen fresh;
    entry->calcVariant = c.variant;
    entry->consumerCount = c.count;
    // A line is queued only when a pass will read it; a count of 0.5 shows the heading but would
    // leave the line unread, and finished() would fail.
    if (c.asked && c.count >= 1) fresh.keys.line("7,8");
    enterConsumers(fresh.screen, *entry);
    EXPECT_TRUE(fresh.keys.finished());
    // A screen that was asked for shows its heading (a count of 0.5 makes no pass).
    EXPECT_EQ(fresh.text(3, 12, 7) == "Укажите", c.asked) << c.variant << " " << c.count;
  }
}

}  // namespace
}  // namespace netin
