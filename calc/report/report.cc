#include "calc/report/report.h"

#include <array>
#include <utility>

#include "calc/host/dos_text.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/report/export_file.h"
#include "calc/report/paged_output.h"
#include "calc/report/printf_text.h"

namespace netcalc {
namespace {

// ESC M selects 12 characters per inch on the printer.
constexpr char kSectionHeading[] =
    "\033M\nN п/п   Исходные данные об участке          Р Е З У Л Ь Т А Т Ы  Р А С Ч Е Т А\n"
    "            Начало  Конец  Длина             Расход   Д а в л е н и я    Размер\n"
    "                                                     в начале  в конце   трубы\n";
constexpr char kSectionRow[] = "%4d        %5d - %-5d  %5d          %9.1f   %7.2f  %7.2f %7.0f\n";
// The row of the wide columns: section numbers of seven digits and node numbers of six.
constexpr char kWideSectionRow[] = "%7d     %6d - %-6d %5d          %9.1f   %7.2f  %7.2f %7.0f\n";
constexpr char kTotalFlow[] = "\nОбщий расход  %10.1f\n\n";

// After the title and an empty line: ESC P (10 characters per inch) and SI (condensed).
constexpr char kMetalHeading[] =
    "                      М Е Т А Л Л О Е М К О С Т Ь   С Е Т И\n\n"
    "\033P\017                      Проектируемые     В том числе       Существующие      "
    "Существующие       Проект+Сущ.\n"
    "Диаметр  Толщина                        1-я  очередь      сохраняемые       аннулируемые"
    "       сохраняемые\n"
    "                      длина    вес      длина    вес      длина    вес      длина    вес"
    "      длина    вес\n";
constexpr char kMetalRowSize[] = "  %4.0f * %4.2f   ";
constexpr char kMetalLength[] = "   %7.3f";
constexpr char kMetalWeight[] = " %7.2f";
constexpr char kMetalTotals[] = "   В С Е Г О    ";
constexpr char kReportEnd[] = "\n\022";  // DC2 ends condensed print; no line end follows
// The closing line of a report calculated with the precise solver.
constexpr char kPreciseLine[] = "\nПотоки рассчитаны точно: установившийся режим методом Ньютона";

// The report as a DOS text stream writes it (CP866, every LF as CR LF), gathered in memory
// and written in one go; or, as plain text, in UTF-8 with LF line ends and without the
// printer's control bytes.
class ReportText {
 public:
  ReportText(std::size_t expectedBytes, bool plain) : plain_(plain) {
    bytes_.reserve(expectedBytes);
  }

  // The system's own text (UTF-8).
  void text(std::string_view utf8) {
    if (plain_) {
      appendWithoutControlBytes(utf8);
    } else {
      cp866(utf8ToCp866(utf8));
    }
  }
  // Bytes that already are CP866 (header lines of a data file), or plain ASCII.
  void cp866(std::string_view text) {
    if (plain_) {
      bytes_.append(cp866ToUtf8(text));
      return;
    }
    for (std::size_t from = 0;;) {
      const std::size_t lineEnd = text.find('\n', from);
      if (lineEnd == std::string_view::npos) {
        bytes_.append(text.substr(from));
        return;
      }
      bytes_.append(text.substr(from, lineEnd - from));
      bytes_.append("\r\n");
      from = lineEnd + 1;
    }
  }
  // printf of an ASCII pattern with numbers: ASCII, which CP866 holds as it stands.
  template <typename... Args>
  void ascii(const char* pattern, Args... args) {
    const PrintfValue values[] = {printfValue(args)...};
    line_.clear();
    if (!appendPrintf(line_, pattern, values, static_cast<int>(sizeof...(Args)))) {
      line_ = formatText(pattern, args...);
    }
    cp866(line_);
  }

  const std::string& bytes() const { return bytes_; }

 private:
  // ESC and the byte after it (ESC M, ESC P), SI and DC2 are for the printer only.
  void appendWithoutControlBytes(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      if (c == '\033') {
        ++i;
      } else if (c != '\017' && c != '\022') {
        bytes_ += c;
      }
    }
  }

  bool plain_;
  std::string bytes_;
  std::string line_;
};

constexpr bool isAscii(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}
static_assert(isAscii(kSectionRow) && isAscii(kWideSectionRow) && isAscii(kMetalRowSize) &&
              isAscii(kMetalLength) && isAscii(kMetalWeight));

void writeHeader(const NetworkResults& results, ReportText& out) {
  for (int i = 0; i < kHeaderLineCount; ++i) {
    out.text(kHeaderLabels[i]);
    out.text(" ");
    out.cp866(results.headerLines[i]);
  }
}

// The section table in file order; each row starts at the end with the higher pressure.
void writeSectionTable(const NetworkResults& results, ReportText& out) {
  out.text(kSectionHeading);
  const char* pattern = results.columns == SectionColumns::kWide ? kWideSectionRow : kSectionRow;
  int32_t k = 0;
  for (const SectionResult& row : results.sections) {
    ++k;
    int32_t first = row.start, second = row.end;
    float ps = row.startPressure, pe = row.endPressure;
    if (!(ps >= pe)) {
      std::swap(first, second);
      std::swap(ps, pe);
    }
    out.ascii(pattern, k, first, second, row.length, static_cast<double>(row.flow),
              static_cast<double>(ps), static_cast<double>(pe),
              static_cast<double>(row.outerDiameter));
  }
}

void writeMetalValues(const MetalValues& values, ReportText& out) {
  for (int v = 0; v < kMetalValues; v += 2) {
    out.ascii(kMetalLength, static_cast<double>(values[v]));
    out.ascii(kMetalWeight, static_cast<double>(values[v + 1]));
  }
}

void writeMetalTable(const MetalTable& metal, bool precise, ReportText& out) {
  out.text(kMetalHeading);
  for (const MetalRow& row : metal.rows) {
    out.ascii(kMetalRowSize, static_cast<double>(row.outerDiameter), static_cast<double>(row.wall));
    writeMetalValues(row.values, out);
    out.cp866("\n");
  }
  out.text(kMetalTotals);
  writeMetalValues(metal.totals, out);
  if (precise) out.text(kPreciseLine);
  out.text(kReportEnd);
}

// Where the spooled text of a report that could not be printed is kept: beside the swap
// file, named after the data file with ".prn", so that the next data file's swap file does
// not overwrite it and the end of the run does not remove it.
std::string keptSpoolPath(const std::string& swapPath, const std::string& dataFileName) {
  // The swap file's folder ends at its last "/" or, on Windows, "\".
  const std::size_t folderEnd = swapPath.find_last_of("/\\");
  const std::size_t baseStart = dataFileName.find_last_of("/\\");
  const std::string base =
      baseStart == std::string::npos ? dataFileName : dataFileName.substr(baseStart + 1);
  const std::string folder =
      folderEnd == std::string::npos ? "" : swapPath.substr(0, folderEnd + 1);
  return folder + base + ".prn";
}

// The spool of a report that was not printed (or not whole) stays, and the run will end
// with status 1.
void keepSpool(SwapStore& store, ReportTarget& target, const std::string& dataFileName) {
  std::string kept = keptSpoolPath(store.path(), dataFileName);
  if (target.files->renameFile(store.path(), kept)) kept = store.path();
  *target.errors << formatText(msg::kSpoolKept, kept.c_str());
  target.errors->flush();
  target.printerFailed = true;
}

void printSpooledReport(SwapStore& store, ReportTarget& target, const std::string& dataFileName) {
  std::error_code error;
  std::ostream* printer = target.printer->open(error);
  if (printer == nullptr) {
    const std::string name = target.printer->name();
    *target.errors << formatText(msg::kCannotOpenPrinter, name.c_str())
                   << formatText(msg::kSystemReason, name.c_str(), error.message().c_str());
    keepSpool(store, target, dataFileName);
    return;
  }
  printReportPages(*target.files, *target.console, store.path(), *printer);
  // A print that did not reach the printer whole is said to be short, and kept for another.
  const Printer::Outcome printed = target.printer->outcome();
  if (printed.error) {
    const std::string name = target.printer->name();
    *target.errors << formatText(msg::kPrintShort, name.c_str(), printed.delivered)
                   << formatText(msg::kSystemReason, name.c_str(), printed.error.message().c_str());
    keepSpool(store, target, dataFileName);
  }
}

// A results file (or the print spool) that could not be written whole ends the run.
void failedReportFile(const ReplacementFile& file, const std::error_code& error) {
  fatalText(kStatusDataFault,
            formatText(msg::kCannotWriteFile, file.name().c_str()) +
                formatText(msg::kSystemReason, file.name().c_str(), error.message().c_str()));
}

// Puts the results file (or the print spool) in place.
void commitReportFile(ReplacementFile& file) {
  if (const std::error_code error = file.commit()) failedReportFile(file, error);
}

// The results file written out, to take its name with the run's other files.
void finishReportFile(ReplacementFile& file) {
  if (const std::error_code error = file.finish()) failedReportFile(file, error);
}

}  // namespace

void writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                 const std::string& dataFileName) {
  store.close();

  // For the printer the text is spooled to the swap file's path. The report of this data
  // file cannot be produced without it, so that failure ends the run like the swap store's.
  const bool toPrinter = target.reportFile == nullptr;
  std::unique_ptr<ReplacementFile> spool;
  if (toPrinter) {
    std::error_code error;
    spool = target.files->replaceFile(store.path(), error);
    if (spool == nullptr)
      fatalText(kStatusNoSwapFile, formatText(msg::kCannotOpenSwap, store.path().c_str()));
  }

  {
    // Heading and metal table, and a row of at most about 90 bytes per section.
    ReportText out(4096 + 96 * results.sections.size(), target.utf8 && !toPrinter);
    writeHeader(results, out);
    writeSectionTable(results, out);
    out.text(formatText(kTotalFlow, static_cast<double>(results.totalFlow)));
    writeMetalTable(results.metal, results.precise, out);
    std::ostream& file = toPrinter ? spool->stream() : target.reportFile->stream();
    file.write(out.bytes().data(), static_cast<std::streamsize>(out.bytes().size()));
  }
  if (toPrinter) {
    // A spool that did not reach the disk whole would print a short report.
    commitReportFile(*spool);
    spool.reset();
  } else if (target.pending != nullptr) {
    finishReportFile(*target.reportFile);
    target.pending->add(std::move(target.reportFile), PendingFiles::Role::kReport);
  } else {
    commitReportFile(*target.reportFile);
    target.reportFile.reset();
  }

  if (results.design()) {
    const ExportResult exported =
        writeExportFile(*target.files, *target.network, results, dataFileName, target.pending);
    const bool silent =
        exported.status == ExportResult::Status::kNoFolder && !target.sayMissingExportFolder;
    const std::string line = silent ? "" : exportConsoleLine(exported);
    if (!line.empty()) target.console->write(line);
    if (exported.writeFailed) target.exportFailed = true;
  }
  if (toPrinter) printSpooledReport(store, target, dataFileName);
}

}  // namespace netcalc
