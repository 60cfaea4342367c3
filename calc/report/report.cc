#include "calc/report/report.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "calc/host/dos_text.h"
#include "calc/model/fatal.h"
#include "calc/model/first_position.h"
#include "calc/model/messages.h"
#include "calc/report/export_file.h"
#include "calc/report/paged_output.h"
#include "calc/report/printf_text.h"

namespace netcalc {
namespace {

// Labels of the seven header lines, 12 characters each.
constexpr const char* kHeaderLabels[kHeaderLineCount] = {
    "Отдел:      ", "Исполнитель:", "Договор:    ", "Обьект:     ",
    "Вариант:    ", "Район:      ", "Дата заказа:"};

// ESC M selects 12 characters per inch on the printer.
constexpr char kSectionHeading[] =
    "\033M\nN п/п   Исходные данные об участке          Р Е З У Л Ь Т А Т Ы  Р А С Ч Е Т А\n"
    "            Начало  Конец  Длина             Расход   Д а в л е н и я    Размер\n"
    "                                                     в начале  в конце   трубы\n";
constexpr char kSectionRow[] = "%4d        %5d - %-5d  %5d          %9.1f   %7.2f  %7.2f %7.0f\n";
// The row of a network beyond the model's capacities: section numbers of seven digits, node
// numbers of six, the columns after them where they stand in kSectionRow.
constexpr char kLargeSectionRow[] = "%7d     %6d - %-6d %5d          %9.1f   %7.2f  %7.2f %7.0f\n";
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

// Mass of steel pipe per metre and per square millimetre of t x (D - t), kg.
constexpr double kSteelMassFactor = 0.02466;
// Metres to kilometres, kilograms to tonnes.
constexpr double kThousandth = 0.001;

// A metal-table row: designed, first stage, existing kept, existing annulled, designed plus
// kept; each as a length and its weight. Room for every size of the assortment and the
// totals row, so that a network using more than 20 sizes is listed whole.
constexpr int kMetalValues = 10;
using MetalRow = std::array<float, kMetalValues>;
using MetalTable = std::array<MetalRow, kPipeSizeCapacity + 1>;

// The report as a DOS text stream writes it (CP866, every LF as CR LF), gathered in memory
// and written in one go.
class ReportText {
 public:
  explicit ReportText(std::size_t expectedBytes) { bytes_.reserve(expectedBytes); }

  // The system's own text (UTF-8).
  void text(std::string_view utf8) { cp866(utf8ToCp866(utf8)); }
  // Bytes that already are CP866 (header lines of a data file), or plain ASCII.
  void cp866(std::string_view text) {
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
  std::string bytes_;
  std::string line_;
};

constexpr bool isAscii(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  }
  return true;
}
static_assert(isAscii(kSectionRow) && isAscii(kLargeSectionRow) && isAscii(kMetalRowSize) &&
              isAscii(kMetalLength) && isAscii(kMetalWeight));

// The blocks the report reads.
struct ReportBlocks {
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  PipeReals pipeOuterDiameter{};
  PipeReals pipeWall{};
  PipeInts pipeMark{};
  SectionInts fileSectionStart{};
  SectionInts fileSectionEnd{};
  SectionInts nodeNumber{};
  SectionInts chosenPipe{};
  SectionReals nodePressure{};
};

void loadBlocks(SwapStore& store, ReportBlocks& b) {
  store.load<kGivenPipeBlock>(b.givenPipe);
  store.load<kDiameterFlagBlock>(b.diameterFlag);
  store.load<kPipeOuterDiameterBlock>(b.pipeOuterDiameter);
  store.load<kPipeWallBlock>(b.pipeWall);
  store.load<kPipeMarkBlock>(b.pipeMark);
  store.load<kFileSectionStartBlock>(b.fileSectionStart);
  store.load<kFileSectionEndBlock>(b.fileSectionEnd);
  store.load<kNodeNumberBlock>(b.nodeNumber);
  store.load<kChosenPipeBlock>(b.chosenPipe);
  store.load<kNodePressureBlock>(b.nodePressure);
}

void writeHeader(const NetworkModel& model, ReportText& out) {
  for (int i = 0; i < kHeaderLineCount; ++i) {
    const auto& line = model.headerLines[i + 1];
    out.text(kHeaderLabels[i]);
    out.text(" ");
    const void* nul = std::memchr(line.data(), '\0', line.size());
    const std::size_t size =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()) : line.size();
    out.cp866(std::string_view(line.data(), size));
  }
}

// A pressure as printed: medium/high pressure is held as its square.
float printedPressure(const NetworkModel& model, float held) {
  if (model.calcVariant != kMediumHighPressure) return held;
  if (held > 0) return static_cast<float>(std::sqrt(static_cast<double>(held)));
  if (held < 0) return static_cast<float>(-std::sqrt(-static_cast<double>(held)));
  return 0;
}

// The section table in file order; fills exportSizes.
void writeSectionTable(const NetworkModel& model, const ReportBlocks& b, ReportText& out,
                       ExportSizes& exportSizes) {
  // New number of a file node: the first j in 1..nodeCount with nodeNumber[j] equal to it.
  FirstPositions nodeOf;
  for (int j = 1; j <= model.nodeCount; ++j) {
    nodeOf.add(static_cast<uint16_t>(b.nodeNumber[j]), static_cast<int16_t>(j));
  }
  // Section of a pair of new numbers: the first j in 2..lastSection stored either way round.
  FirstPositions sectionOf;
  for (int j = 2; j <= model.lastSection; ++j) {
    sectionOf.add(pairKey(model.sectionStart[j], model.sectionEnd[j]), static_cast<int16_t>(j));
  }
  out.text(kSectionHeading);
  for (int i = 2; i <= model.lastSection; ++i) {
    const int16_t k = static_cast<int16_t>(i - 1);
    const int16_t fileStart = b.fileSectionStart[i];
    const int16_t fileEnd = b.fileSectionEnd[i];
    // New numbers of the two ends; 0 (never used) if a number is missing.
    const int16_t s = nodeOf.find(static_cast<uint16_t>(fileStart));
    const int16_t e = nodeOf.find(static_cast<uint16_t>(fileEnd));
    float ps = printedPressure(model, b.nodePressure[s]);
    float pe = printedPressure(model, b.nodePressure[e]);
    // The section in calculation order (entry 0 if none matches).
    const int16_t section = sectionOf.find(pairKey(s, e));
    // The row starts at the end with the higher pressure.
    int16_t first = fileStart, second = fileEnd;
    if (!(ps >= pe)) {
      std::swap(first, second);
      std::swap(ps, pe);
    }
    const int16_t size = b.chosenPipe[section];
    exportSizes[k] = static_cast<uint8_t>(size);
    const int16_t pipe = size >= 0 && size < kPipeSizeCapacity ? size : 0;
    out.ascii(kSectionRow, k, first, second, model.sectionLength[section],
              std::fabs(static_cast<double>(model.sectionFlow[section])), static_cast<double>(ps),
              static_cast<double>(pe), static_cast<double>(b.pipeOuterDiameter[pipe]));
  }
}

// What the metal table reads of the sections and the assortment: the network model's blocks,
// or the growable arrays of a network beyond its capacities. Sections are visited in
// the order of their indices first..last, as the sums of one row are formed in that order.
struct ModelMetalSource {
  const NetworkModel& model;
  const ReportBlocks& b;
  int first() const { return 2; }
  int last() const { return model.lastSection; }
  int16_t flag(int i) const { return b.diameterFlag[i]; }
  int32_t given(int i) const { return b.givenPipe[i]; }
  int32_t chosen(int i) const { return b.chosenPipe[i]; }
  float length(int i) const { return model.sectionLength[i]; }
  int32_t sizeCount() const { return model.pipeSizeCount; }
  double outer(int32_t p) const { return b.pipeOuterDiameter[p]; }
  double wall(int32_t p) const { return b.pipeWall[p]; }
};

// Lengths of one used size by flag group, then weights, both scaled to km and tonnes.
template <typename Source>
MetalRow metalRow(const Source& src, int32_t p) {
  float designed = 0, firstStage = 0, kept = 0, annulled = 0;
  for (int i = src.first(); i <= src.last(); ++i) {
    const int16_t f = src.flag(i);
    const int32_t g = src.given(i), c = src.chosen(i);
    const float length = src.length(i);
    if (f == kNewSection || f == kNewFixed) {
      if (c == p) firstStage += length;
    } else if (f == kProspective || f == kProspectiveFixed) {
      if (c == p) designed += length;
    } else if (c == p && c == g) {
      kept += length;
    } else if (c == p) {
      designed += length;  // a new pipe in place of the existing one
    } else if (g == p) {
      annulled += length;  // the existing pipe of size p that is replaced
    }
  }
  designed += firstStage;
  MetalRow row{};
  row[0] = designed;
  row[2] = firstStage;
  row[4] = kept;
  row[6] = annulled;
  row[8] = designed + kept;
  const double t = src.wall(p), d = src.outer(p);
  for (int v = 0; v < kMetalValues; v += 2) {
    row[v + 1] = static_cast<float>(static_cast<double>(row[v]) * kSteelMassFactor * t * (d - t));
  }
  for (float& value : row) value = static_cast<float>(static_cast<double>(value) * kThousandth);
  return row;
}

void writeMetalValues(const MetalRow& row, ReportText& out) {
  for (int v = 0; v < kMetalValues; v += 2) {
    out.ascii(kMetalLength, static_cast<double>(row[v]));
    out.ascii(kMetalWeight, static_cast<double>(row[v + 1]));
  }
}

template <typename Source>
void writeMetalTable(const Source& src, bool precise, ReportText& out) {
  std::array<int32_t, kPipeSizeCapacity> usedSizes{};
  int used = 0;
  for (int32_t p = 1; p <= src.sizeCount() && p < kPipeSizeCapacity; ++p) {
    for (int i = src.first(); i <= src.last(); ++i) {
      if (src.chosen(i) == p) {
        usedSizes[++used] = p;
        break;
      }
    }
  }
  MetalTable metalTable{};
  MetalRow& totals = metalTable[used + 1];
  for (int r = 1; r <= used; ++r) {
    metalTable[r] = metalRow(src, usedSizes[r]);
    for (int v = 0; v < kMetalValues; ++v) totals[v] += metalTable[r][v];
  }
  out.text(kMetalHeading);
  for (int r = 1; r <= used; ++r) {
    const int32_t p = usedSizes[r];
    out.ascii(kMetalRowSize, src.outer(p), src.wall(p));
    writeMetalValues(metalTable[r], out);
    out.cp866("\n");
  }
  out.text(kMetalTotals);
  writeMetalValues(totals, out);
  if (precise) out.text(kPreciseLine);
  out.text(kReportEnd);
}

void printSpooledReport(SwapStore& store, ReportTarget& target) {
  std::ostream* printer = target.printer->open();
  if (printer == nullptr) {
    *target.errors << formatText(msg::kCannotOpenPrinter, target.printer->name().c_str());
    return;
  }
  printReportPages(*target.files, *target.console, store.path(), *printer);
}

struct LargeMetalSource {
  const LargeReportInput& in;
  int first() const { return 0; }
  int last() const { return in.network.sectionCount() - 1; }
  int16_t flag(int i) const { return in.diameterFlag[i]; }
  int32_t given(int i) const { return in.givenPipe[i]; }
  int32_t chosen(int i) const { return in.network.sectionPipe[i]; }
  float length(int i) const { return static_cast<float>(in.network.sectionLength[i]); }
  int32_t sizeCount() const { return static_cast<int32_t>(in.pipeOuterDiameter.size()) - 1; }
  double outer(int32_t p) const { return in.pipeOuterDiameter[p]; }
  double wall(int32_t p) const { return in.pipeWall[p]; }
};

void writeLargeSectionTable(const LargeReportInput& in, ReportText& out) {
  const PipeNetwork& net = in.network;
  const bool squared = net.squaredPressures;
  out.text(kSectionHeading);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    const int32_t a = net.sectionStart[s], b = net.sectionEnd[s];
    float ps = static_cast<float>(in.pressure[a]);
    float pe = static_cast<float>(in.pressure[b]);
    if (squared) {
      ps = static_cast<float>(ps < 0 ? -std::sqrt(-static_cast<double>(ps))
                                     : std::sqrt(static_cast<double>(ps)));
      pe = static_cast<float>(pe < 0 ? -std::sqrt(-static_cast<double>(pe))
                                     : std::sqrt(static_cast<double>(pe)));
    }
    int32_t first = net.nodeNumber[a], second = net.nodeNumber[b];
    if (!(ps >= pe)) {
      std::swap(first, second);
      std::swap(ps, pe);
    }
    const float flow = static_cast<float>(in.flow[s]);
    out.ascii(kLargeSectionRow, s + 1, first, second, net.sectionLength[s],
              std::fabs(static_cast<double>(flow)), static_cast<double>(ps),
              static_cast<double>(pe),
              static_cast<double>(in.pipeOuterDiameter[net.sectionPipe[s]]));
  }
}

}  // namespace

void writeLargeReport(const LargeReportInput& in, SwapStore& store, ReportTarget& target,
                      const std::string& dataFileName) {
  const bool toPrinter = target.reportFile == nullptr;
  if (toPrinter) {
    target.reportFile = target.files->createFile(store.path());
    if (target.reportFile == nullptr)
      fatalText(kStatusNoSwapFile, formatText(msg::kCannotOpenSwap, store.path().c_str()));
  }
  {
    ReportText out(4096 + 100 * static_cast<std::size_t>(in.network.sectionCount()));
    for (int i = 0; i < kHeaderLineCount; ++i) {
      out.text(kHeaderLabels[i]);
      out.text(" ");
      out.cp866(in.headerLines[i]);
    }
    writeLargeSectionTable(in, out);
    out.text(formatText(kTotalFlow, static_cast<double>(static_cast<float>(in.network.totalFlow))));
    writeMetalTable(LargeMetalSource{in}, true, out);
    target.reportFile->write(out.bytes().data(), static_cast<std::streamsize>(out.bytes().size()));
  }
  target.reportFile.reset();
  if (in.design) {
    writeLargeExportFile(*target.files, dataFileName, in.recordsCarryDistrict,
                         in.network.sectionPipe);
  }
  if (toPrinter) printSpooledReport(store, target);
}

void writeReport(NetworkModel& model, SwapStore& store, ReportTarget& target,
                 const std::string& dataFileName) {
  ReportBlocks blocks;
  loadBlocks(store, blocks);
  store.close();

  // For the printer the text is spooled to the swap file's path. The report of this data
  // file cannot be produced without it, so that failure ends the run like the swap store's.
  const bool toPrinter = target.reportFile == nullptr;
  if (toPrinter) {
    target.reportFile = target.files->createFile(store.path());
    if (target.reportFile == nullptr)
      fatalText(kStatusNoSwapFile, formatText(msg::kCannotOpenSwap, store.path().c_str()));
  }

  ExportSizes exportSizes{};
  {
    // Heading and metal table, and a row of at most about 90 bytes per section.
    ReportText out(4096 + 96 * static_cast<std::size_t>(model.lastSection));
    writeHeader(model, out);
    writeSectionTable(model, blocks, out, exportSizes);
    out.text(formatText(kTotalFlow, static_cast<double>(model.sectionFlow[1])));
    writeMetalTable(ModelMetalSource{model, blocks}, target.precise, out);
    target.reportFile->write(out.bytes().data(), static_cast<std::streamsize>(out.bytes().size()));
  }
  target.reportFile.reset();

  if (model.minPressure != 0) writeExportFile(*target.files, model, dataFileName, exportSizes);
  if (toPrinter) printSpooledReport(store, target);
}

}  // namespace netcalc
