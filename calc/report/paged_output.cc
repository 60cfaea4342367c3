#include "calc/report/paged_output.h"

#include <array>
#include <optional>
#include <string_view>

#include "calc/host/dos_text.h"
#include "calc/model/messages.h"

namespace netcalc {
namespace {

constexpr int kLinesPerPage = 62;
// One line read: a buffer of 256 characters holds at most 255.
constexpr std::size_t kLinePiece = 255;
// Page starts are recorded for pages 1 to 63, which every report within the model's limits
// fits in; a longer text finds the start of a later page by reading up to it.
constexpr int kRecordedPages = 63;

constexpr char kTwelvePerInch[] = "\033M";
constexpr char kFormFeed = '\f';

// The report text read line by line as fgets reads a text stream, from a position that can
// be set again (fseek), noting when a read runs into the end of the text (feof).
class ReportReader {
 public:
  explicit ReportReader(std::string_view text) : text_(text) {}

  // At most maxChars characters, up to and including the first line end; empty at the end.
  std::string_view readLine(std::size_t maxChars) {
    const std::size_t start = position_;
    while (position_ - start < maxChars) {
      if (position_ >= text_.size()) {
        reachedEnd_ = true;
        break;
      }
      if (text_[position_++] == '\n') break;
    }
    return text_.substr(start, position_ - start);
  }
  std::size_t position() const { return position_; }
  void seek(std::size_t position) {
    position_ = position;
    reachedEnd_ = false;
  }
  // A read ran into the end (a piece ended by its line end or by maxChars does not).
  bool reachedEnd() const { return reachedEnd_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  bool reachedEnd_ = false;
};

enum class PageKey { kPrint, kSkip, kBack, kStop };

// Waits for one of the page keys; every other key is ignored. Keys are CP866 bytes, so the
// Cyrillic Н н В в work like N n B b.
PageKey readPageKey(Console& console) {
  for (;;) {
    switch (console.readKey()) {
      case 0x0D:
      case 0x20:
        return PageKey::kPrint;
      case 'N':
      case 'n':
      case 0x8D:
      case 0xAD:
        return PageKey::kSkip;
      case 'B':
      case 'b':
      case 0x82:
      case 0xA2:
        return PageKey::kBack;
      case 0x1B:
        return PageKey::kStop;
      default:
        break;
    }
  }
}

// Where page `page` begins when it was never offered within the recorded range.
std::size_t pageStartByReading(std::string_view text, int page) {
  ReportReader cursor(text);
  for (int line = 0; line < (page - 1) * kLinesPerPage; ++line) cursor.readLine(kLinePiece);
  return cursor.position();
}

}  // namespace

int16_t printReportPages(FileSystem& files, Console& console, const std::string& path,
                         std::ostream& printer) {
  const std::optional<std::string> raw = files.readFile(path);
  if (!raw) return -1;
  // The text as a DOS text stream reads it; the printer, a text stream too, gets every line
  // end back as CR LF.
  const std::string text = decodeDosText(*raw);
  ReportReader report(text);

  console.write(msg::kPagePrompt);
  printer << kTwelvePerInch;

  std::array<std::size_t, kRecordedPages + 1> pageStart{};
  int page = 1;
  for (;;) {
    console.write(formatText(msg::kPageNumber, page));
    if (page <= kRecordedPages) pageStart[page] = report.position();
    const PageKey key = readPageKey(console);
    if (key == PageKey::kStop) return 0;
    if (key == PageKey::kBack) {
      if (page >= 2) {
        --page;
        report.seek(page <= kRecordedPages ? pageStart[page] : pageStartByReading(text, page));
      }
      continue;
    }
    const bool skip = key == PageKey::kSkip;
    for (int line = 0; line < kLinesPerPage; ++line) {
      const std::string_view piece = report.readLine(kLinePiece);
      if (!skip) printer << encodeDosLineEnds(piece);
    }
    if (!skip) {
      printer << kFormFeed;
      printer.flush();
    }
    ++page;
    if (report.reachedEnd()) return 0;
  }
}

}  // namespace netcalc
