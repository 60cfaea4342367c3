#include "calc/report/paged_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "calc/model/messages.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::AppendStream;
using testing::MemoryFileSystem;
using testing::ScriptedConsole;

constexpr char kPath[] = "/tmp/netcalc-test/netcalc.$$$";

// Lines `from` to `to` of the test text, as DOS text ("line 7" and CR LF).
std::string lines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

// A report-like text of 150 lines ending, like every report, with DC2 and no line end:
// page 1 holds lines 1-62, page 2 lines 63-124, page 3 lines 125-150 and the DC2.
const std::string kText = "\033P\017" + lines(1, 150) + "\022";
const std::string kPage1 = "\033P\017" + lines(1, 62) + "\f";
const std::string kPage2 = lines(63, 124) + "\f";
const std::string kPage3 = lines(125, 150) + "\022\f";

std::string pageNumbers(std::initializer_list<int> pages) {
  std::string out = msg::kPagePrompt;
  for (int page : pages) out += formatText(msg::kPageNumber, page);
  return out;
}

struct Paging {
  MemoryFileSystem files;
  ScriptedConsole console;
  std::string printed;
  AppendStream printer{printed};

  explicit Paging(const std::string& text) { files.files[kPath] = text; }
  int16_t run(const std::string& keys) {
    console.keys = keys;
    return printReportPages(files, console, kPath, printer);
  }
};

TEST(PagedOutputTest, KeysDecideWhichPagesArePrinted) {
  struct Case {
    const char* name;
    std::string keys;  // the scripted console answers ESC when they run out
    std::string printed;
    std::string console;
  };
  const Case cases[] = {
      {"every page, Enter and Space; the last ends the printing", "\r \r", kPage1 + kPage2 + kPage3,
       pageNumbers({1, 2, 3})},
      {"other keys are ignored", "x1\n\r", kPage1, pageNumbers({1, 2})},
      {"B on page 1 offers page 1 again", "B\r", kPage1, pageNumbers({1, 1, 2})},
      {"B on page 3 offers page 2 from its first line", "\r\rb\r", kPage1 + kPage2 + kPage2,
       pageNumbers({1, 2, 3, 2, 3})},
      {"Cyrillic В в go back", "\r\x82\r\xA2\r\r", kPage1 + kPage1 + kPage1 + kPage2,
       pageNumbers({1, 2, 1, 2, 1, 2, 3})},
      {"N skips without a form feed, the page number advances", "N\r", kPage2,
       pageNumbers({1, 2, 3})},
      {"n Н н skip as well", "n\x8D\xAD", "", pageNumbers({1, 2, 3})},
      {"ESC at once", "\x1B", "", pageNumbers({1})},
      {"ESC keeps the pages already printed", "\r\x1B", kPage1, pageNumbers({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paging paging(kText);
    EXPECT_EQ(paging.run(c.keys), 0);
    EXPECT_EQ(paging.printed, "\033M" + c.printed);
    EXPECT_EQ(paging.console.output, c.console);
  }
}

TEST(PagedOutputTest, PagesAreSixtyTwoReadsOfAtMost255Characters) {
  // A line of 300 characters takes two reads, so page 1 holds it and lines 2 to 61.
  const std::string longLine(300, 'x');
  Paging paging(longLine + "\r\n" + lines(2, 70) + "\022");
  EXPECT_EQ(paging.run("\r\r"), 0);
  EXPECT_EQ(paging.printed,
            "\033M" + longLine + "\r\n" + lines(2, 61) + "\f" + lines(62, 70) + "\022\f");
}

TEST(PagedOutputTest, TextEndingWithItsLastPageFullOffersOneMorePage) {
  // The end of the text is met only by the read after line 62, on the next page, which
  // then prints nothing but its form feed. (A report ends with DC2 and never meets this.)
  Paging paging(lines(1, 62));
  EXPECT_EQ(paging.run("\r\r\r"), 0);
  EXPECT_EQ(paging.printed, "\033M" + lines(1, 62) + "\f\f");
  EXPECT_EQ(paging.console.output, pageNumbers({1, 2}));
}

TEST(PagedOutputTest, GoingBackBeyondTheRecordedPagesFindsThePageStart) {
  // Page starts are recorded for pages 1 to 63; page 64 is found by reading up to it.
  Paging paging(lines(1, 64 * 62 + 10) + "\022");
  EXPECT_EQ(paging.run(std::string(64, 'N') + "B\r"), 0);
  EXPECT_EQ(paging.printed, "\033M" + lines(63 * 62 + 1, 64 * 62) + "\f");
}

// A printer stream that notes how much it had received at every flush.
class FlushRecorder : public std::streambuf {
 public:
  std::string received;
  std::vector<std::size_t> flushedAt;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) received += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  int sync() override {
    flushedAt.push_back(received.size());
    return 0;
  }
};

TEST(PagedOutputTest, EveryPrintedPageIsFlushedAfterItsFormFeed) {
  MemoryFileSystem files;
  files.files[kPath] = kText;
  ScriptedConsole console;
  console.keys = "\rN\r";
  FlushRecorder recorder;
  std::ostream printer(&recorder);
  EXPECT_EQ(printReportPages(files, console, kPath, printer), 0);
  ASSERT_EQ(recorder.received, "\033M" + kPage1 + kPage3);
  const std::vector<std::size_t> expected = {2 + kPage1.size(), 2 + kPage1.size() + kPage3.size()};
  EXPECT_EQ(recorder.flushedAt, expected);
}

TEST(PagedOutputTest, ReportTextThatCannotBeOpenedPrintsNothing) {
  MemoryFileSystem files;
  ScriptedConsole console;
  std::string printed;
  AppendStream printer(printed);
  EXPECT_EQ(printReportPages(files, console, kPath, printer), -1);
  EXPECT_TRUE(printed.empty());
  EXPECT_TRUE(console.output.empty());
}

}  // namespace
}  // namespace netcalc
