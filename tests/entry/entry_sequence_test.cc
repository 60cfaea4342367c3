// Whole runs of netin by scripted keys, from the form to the saved file: the keys that a
// user types for a small network, and the file that must come of them (written out by hand
// from the data file's layout, each number as its sign place, its text and one blank).
#include "entry/screens/entry_sequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entry/screen/cp866.h"
#include "tests/entry/fake_files.h"
#include "tests/entry/screen_fixture.h"

namespace netin {
namespace {

class RunTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  // The form: the five texts, the kind, then the counts and values of fields 7 to 12.
  void typeForm(const char* kind, const char* sections, const char* minPressure,
                const char* sources, const char* consumers, const char* pipeSizes,
                const char* districtLoad) {
    keys.line("Gorgaz").line("Ivanov").line("7").line("Kvartal").line("30.12.2026");
    keys.line(kind).line(sections).line(minPressure).line(sources).line(consumers);
    keys.line(pipeSizes).line(districtLoad).line("n");  // no errors
  }
  // One section of the grid: start, end, length, load value, diameter flag, pipe-size number.
  void typeSection(const char* start, const char* end, const char* length, const char* load) {
    keys.line(start).line(end).line(length).line(load).line("0").line("0");
  }
  int run() { return runEntry(screen, *entry, files); }

  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
  testing::FakeFiles files;
};

const std::string kHeaderLines = " Gorgaz\r\n Ivanov\r\n 7\r\n Kvartal\r\n";

TEST_F(RunTest, LoopedLowPressureNetworkWithPathLoadsAConsumerAndTwoSupplyPoints) {
  typeForm("N", "6", "150", "2", "1", "2", "0");
  keys.line("0").line("n");                // variant 0, the default gas
  keys.line("1").line("0").line("300");    // supply point 1
  keys.line("4").line("200").line("290");  // supply point 2
  keys.line("57,3").line("76,3");          // the pipe sizes
  keys.line("3,20");                       // the consumer
  typeSection("1", "2", "100", "10");
  typeSection("2", "3", "120", "15");
  typeSection("3", "4", "80", "5");
  typeSection("4", "5", "90", "8");
  typeSection("5", "6", "110", "12");
  typeSection("6", "1", "70", "6");
  keys.line("");  // the review's only page is right
  keys.line("quarter").enter();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keys.finished());
  const std::string expected = kHeaderLines + toCp866("н/д") +
                               "\r\n 1 \r\n 30.12.2026\r\n"
                               " 6  0  .73  .0000145  1.1  150  2  1  1  2 \r\n"
                               " 1  2  10  100  0  0 \r\n"
                               " 2  3  15  120  0  0 \r\n"
                               " 3  4  5  80  0  0 \r\n"
                               " 4  5  8  90  0  0 \r\n"
                               " 5  6  12  110  0  0 \r\n"
                               " 6  1  6  70  0  0 \r\n"
                               " 1  300  0 \r\n"
                               " 4  290  200 \r\n"
                               " 3  20 \r\n"
                               " 57  3 \r\n"
                               " 76  3 \r\n";
  EXPECT_EQ(files.files["quarter.dat"], expected);
}

TEST_F(RunTest, Variant1NetworkWithItsDistrictLoad) {
  typeForm("N", "2", "0", "1", "0", "1", "250");
  keys.line("1").line("y").line(".8").line("1.45E-06").line("1.2");  // gas typed in
  keys.line("1").line("0").line("300");
  keys.line("57,3");
  typeSection("1", "2", "100", "1");
  typeSection("2", "3", "50", "2.5");
  keys.line("").line("work/district.DAT").enter();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keys.finished());
  const std::string expected = kHeaderLines + toCp866("н/д") +
                               "\r\n 1 \r\n 30.12.2026\r\n"
                               " 2  1  .8  1.45E-06  1.2  0  1  0  1  1 \r\n"
                               " 1  2  1  100  0  0 \r\n"
                               " 2  3  2.5  50  0  0 \r\n"
                               " 1  300  0 \r\n"
                               " 250 \r\n"
                               " 57  3 \r\n";
  EXPECT_EQ(files.files["work/district.DAT"], expected);
}

}  // namespace
}  // namespace netin
