// The base file of --like: what is taken from it, and the files it cannot be.
#include "import/base_file.h"

#include <gtest/gtest.h>

namespace netimport {
namespace {

// Feeds readBaseFile whole data files as strings: seven header lines, then a parameter line whose
// counts say how many records follow. The call returns nullopt on success or a message on failure,
// and fills the record passed to it. One test reads a complete file, the other damaged ones.
const std::string kHeader = " A\r\n B\r\n C\r\n D\r\nlow\r\n 1 \r\n 01.01.2027\r\n";

TEST(BaseFileTest, EverythingButTheSections) {
  // Records across lines and on one line read the same, LF alone as well.
  const std::string body =
      " 2  0  .73  .0000145  1.1  150  1  2  1  2 \r\n 1  2  0  100  0  0 \r\n"
      " 2  3  5  50  1  1 \r\n 1  300  600 \n 3  20  2  15 \r\n 57  3  76  3.5 \r\n";
  netin::DataFileRecords r;
  ASSERT_EQ(readBaseFile(kHeader + body, r), std::nullopt);
  EXPECT_EQ(r.customer, " A");
  EXPECT_EQ(r.objectName, " D");
  EXPECT_EQ(r.networkKindText, "low");
  EXPECT_EQ(r.date, " 01.01.2027");
  // Both section records must be read past to reach the tables behind them, yet neither is kept.
  EXPECT_TRUE(r.sections.empty());
  EXPECT_EQ(r.minPressure, 150);
  EXPECT_EQ(r.gasViscosity, 0.0000145f);
  ASSERT_EQ(r.sources.size(), 1u);
  EXPECT_EQ(r.sources[0].flowLimit, 600);
  ASSERT_EQ(r.consumers.size(), 2u);
  // Counts, not line ends, divide the records: "3  20  2  15" on one line is node 3 with 20, then
  // node 2 with 15.
  EXPECT_EQ(r.consumers[1].node, 2);
  EXPECT_EQ(r.consumers[1].flow, 15);
  ASSERT_EQ(r.pipes.size(), 2u);
  EXPECT_EQ(r.pipes[1].wall, 3.5f);
}

TEST(BaseFileTest, FilesThatCannotBeABase) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {" A\r\n B\r\n", "нет семи строк заголовка"},
      {kHeader + " 1  0  .73  .0000145  1,1  0  1  0  1  1 \r\n", "ошибка в параметрах"},
      {kHeader + " 1  3  .73  .0000145  1.1  0  1  0  1  1 \r\n",
       "код расчета 3; нужен 0 или 10 (путевые нагрузки)"},
      {kHeader + " 1  0  .73  .0000145  1.1  0  1.5  0  1  1 \r\n", "ошибка в параметрах"},
      {kHeader + " 1E30  0  .73  .0000145  1.1  0  1  0  1  1 \r\n", "ошибка в параметрах"},
      {kHeader + " 1  0  .73  .0000145  1.1  0  1  0  1  1 \r\n 1  2  0  100 \r\n",
       "ошибка в участках"},
      {kHeader + " 1  0  .73  .0000145  1.1  0  1  0  1  2 \r\n 1  2  0  100  0  0 \r\n"
                 " 1  300  600 \r\n 57  3 \r\n",
       "ошибка в сортаменте труб"},
  };
  for (const auto& c : cases) {
    netin::DataFileRecords r;
    // An accepted file yields nullopt, which equals no message, so it fails here too.
    EXPECT_EQ(readBaseFile(c.text, r), c.why) << c.text;
  }
}

}  // namespace
}  // namespace netimport
