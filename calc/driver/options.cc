/*
 * Turns the program's arguments into a CommandLine and writes the answer when no calculation is to
 * run. One table drives it: the parser finds an argument's entry there and calls its apply
 * function on the line being filled, while the help and the usage text are built from the same
 * entries. Faults are recorded in the line as an action and the option to blame, not thrown.
 * Checks that need several options or the operands come after the last argument has been read. The
 * caller then hands a line whose action is not kRun to answerCommandLine for the text and the exit
 * status.
 */
#include "calc/driver/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "calc/host/console.h"
#include "calc/model/messages.h"
#include "calc/precise/outages.h"
#include "calc/results/map_crs.h"

namespace netcalc {
namespace {

using Value = OptionSpec::Value;

// The most threads -j takes.
constexpr int kMostThreads = 1024;

// An option whose value cannot be taken: a usage fault naming it, unless the help or the
// version is asked for.
void refuseValue(CommandLine& line, const std::string& option) {
  // The first refused value is the one reported, since the action is no longer kRun at the second.
  // Parsing goes on after a refusal, so a later --help or --version still replaces the fault.
  if (line.action != CommandLine::Action::kRun) return;
  line.action = CommandLine::Action::kUsageError;
  line.badOption = option;
}

// The options in the order of the help. A help text's first line stands beside the names
// (or below them, when they are too wide); its further lines are indented to the text.
// The places of the host are filled in where the texts say %s: how nodes without a position
// are laid out (before it, in the heading, what another drive stands for; the default
// printer).
const OptionSpec kOptions[] = {
    {"--printer", 0, Value::kRequired, "ПУТЬ", 4, true,
     "принтер: устройство или файл (по умолчанию %s)",
     [](CommandLine& line, const std::string& path) { line.printer = path; }},
    {"--utf8", 0, Value::kNone, "", 3, false,
     "файл результатов в UTF-8, строки с LF, без кодов принтера",
     [](CommandLine& line, const std::string&) { line.utf8Report = true; }},
    {"--json", 0, Value::kOptional, "ПУТЬ", 5, false,
     "результаты в JSON (без пути - имя отчета с .json)",
     [](CommandLine& line, const std::string& path) {
       // The flag is kept apart from the path because an empty path is a valid request: the name
       // then comes from the report's.
       line.results.json = true;
       line.results.jsonPath = path;
     }},
    {"--csv", 0, Value::kRequired, "ПРЕФИКС", 6, false,
     "результаты в CSV: ПРЕФИКС.sections.csv и ПРЕФИКС.nodes.csv",
     [](CommandLine& line, const std::string& prefix) { line.results.csvPrefix = prefix; }},
    {"--svg", 0, Value::kOptional, "ПУТЬ", 7, false,
     "схема сети в SVG (без пути - имя отчета с .svg)",
     [](CommandLine& line, const std::string& path) {
       line.results.svg = true;
       line.results.svgPath = path;
     }},
    {"--html", 0, Value::kRequired, "ПУТЬ", 8, false,
     "страница HTML со схемой сети и итогами расчета\n"
     "(положение узлов - из файла ИМЯ.xy рядом с файлом данных,\n"
     "иначе %s)",
     [](CommandLine& line, const std::string& path) { line.results.htmlPath = path; }},
    {"--geojson", 0, Value::kOptional, "ПУТЬ", 9, false,
     "слои карты в GeoJSON: участки - линии, узлы - точки (без пути -\n"
     "имя отчета с .geojson); в WGS 84, если в ИМЯ.xy указана система\n"
     "координат",
     [](CommandLine& line, const std::string& path) {
       line.results.geojson = true;
       line.results.geojsonPath = path;
     }},
    {"--gpkg", 0, Value::kRequired, "ПУТЬ", 10, false,
     "те же слои в GeoPackage, в координатах ИМЯ.xy\n"
     "(без файла ИМЯ.xy слои карты не пишутся)",
     [](CommandLine& line, const std::string& path) { line.results.gpkgPath = path; }},
    {"--verify", 0, Value::kNone, "", 11, false,
     "после расчета проверить результат точным расчетом потоков\n"
     "(установившийся режим методом Ньютона), итог - на консоль",
     [](CommandLine& line, const std::string&) { line.calculation.verify = true; }},
    {"--precise", 0, Value::kNone, "", 12, false,
     "весь расчет с точным расчетом потоков вместо увязки колец",
     [](CommandLine& line, const std::string&) { line.calculation.precise = true; }},
    {"--large", 0, Value::kNone, "", 13, false,
     "сети больше 1798 участков (до 10^6), номера узлов до 2^31-1;\n"
     "проверка и проектирование - точным расчетом потоков",
     [](CommandLine& line, const std::string&) { line.calculation.large = true; }},
    {"--outages", 0, Value::kOptional, "НАБОР", 15, false,
     "после расчета - аварийные режимы: каждый участок НАБОРА\n"
     "отключается по очереди (loops - участки колец, по умолчанию;\n"
     "all - все; top=N - N участков с наибольшим расходом;\n"
     "@ФАЙЛ - номера участков, по одному в строке)",
     [](CommandLine& line, const std::string& set) {
       StudyOptions& studies = line.calculation.studies;
       studies.outages = true;
       // The set kept as text gets the default's name, while the parser below is given the value
       // as typed, empty when there was none.
       studies.set = set.empty() ? "loops" : set;
       line.results.outages = true;
       if (!parseOutageChoice(set, studies.choice)) refuseValue(line, "--outages=" + set);
     }},
    {"--reserve", 0, Value::kNone, "", 16, false,
     "после расчета - резерв нагрузки каждого узла (м3/ч)",
     [](CommandLine& line, const std::string&) { line.calculation.studies.reserve = true; }},
    {"--reliable", 0, Value::kNone, "", 17, false,
     "проект --precise, выдерживающий и аварийные режимы НАБОРА\n"
     "--outages (по умолчанию loops): диаметры увеличиваются, пока\n"
     "все узлы с питанием не выше цели в каждом из них",
     [](CommandLine& line, const std::string&) {
       // Implies --precise, but does not switch on the outage study: without --outages the set
       // stays at its default and studies.outages stays false.
       line.calculation.studies.reliable = true;
       line.calculation.precise = true;
     }},
    {"--jobs", 'j', Value::kRequired, "N", 18, true,
     "потоков для --outages и --reserve (по умолчанию - по числу ядер)",
     [](CommandLine& line, const std::string& count) {
       int n = 0;
       const char* last = count.data() + count.size();
       const auto [end, error] = std::from_chars(count.data(), last, n);
       // The whole value must be a number from 1 to 1024. "8x" stops before its end, "-3" parses
       // but is below 1, "1025" is above the limit, and a number too big for int comes back as an
       // error. Blanks or a plus sign in front are not accepted by from_chars either.
       if (error != std::errc{} || end != last || n < 1 || n > kMostThreads) {
         // The complaint names the short form even when --jobs was typed.
         refuseValue(line, "-j " + count);
       } else {
         line.calculation.studies.threads = n;
       }
     }},
    {"--strict", 0, Value::kNone, "", 14, false,
     "состояние выхода 3, если проект не достиг цели расчета\n"
     "или в сети есть давление ниже нуля",
     [](CommandLine& line, const std::string&) { line.strict = true; }},
    {"--quiet", 'q', Value::kNone, "", 2, false, "без заставки и строк о ходе расчета",
     [](CommandLine& line, const std::string&) { line.quiet = true; }},
    {"--help", 'h', Value::kNone, "", 0, false, "эта справка",
     [](CommandLine& line, const std::string&) { line.action = CommandLine::Action::kHelp; }},
    {"--version", 'V', Value::kNone, "", 1, false, "версия программы",
     [](CommandLine& line, const std::string&) {
       // Help outranks the version whichever comes first: --help sets its action unconditionally,
       // and --version gives way to it.
       if (line.action != CommandLine::Action::kHelp) line.action = CommandLine::Action::kVersion;
     }},
};

// Part of a format pattern, not finished text. Its %s is the first in the whole help, so it takes
// the first place passed in answerCommandLine.
constexpr char kHelpHeading[] =
    "Проектирование и расчет газопроводов, версия 1.3\n"
    "\n"
    "Вызов: netcalc [параметры] [X:] [файл ...]\n"
    "\n"
    "  X:               диск временного файла (C: - временный каталог системы,\n"
    "                   другой диск X: - %s)\n"
    "  файл ...         файлы с данными сети (без точки в имени добавляется .dat);\n"
    "                   результаты - в файл с тем же именем и расширением .out.\n"
    "                   Без файлов имена запрашиваются с консоли.\n"
    "\n"
    "Параметры (только перед X: и файлами):\n";
constexpr char kHelpEnd[] = "  --               конец параметров (дальше - только X: и файлы)\n";
// Where the help texts begin, and how wide the usage lines may grow (in characters).
constexpr std::size_t kHelpColumn = 19;
constexpr std::size_t kUsageWidth = 79;
constexpr char kUsageStart[] = "Вызов: netcalc";
// Added to the usage line as a single item, so it is not broken across lines.
constexpr char kUsageEnd[] = "[--] [X:] [файл ...]";

constexpr char kVersion[] = "netcalc 1.3\n";

// Characters, not bytes: the texts are UTF-8.
std::size_t width(std::string_view text) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "--json[=ПУТЬ]" is 17 bytes
  // but 13 characters; padding by bytes would shift the help column after Cyrillic value names.
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The names as the help shows them: "-q, --quiet", "--json[=ПУТЬ]",
// "--printer=ПУТЬ, --printer ПУТЬ".
std::string helpNames(const OptionSpec& o) {
  const std::string name(o.name), value(o.valueName);
  switch (o.value) {
    case Value::kNone:
      return o.shortName ? std::string("-") + o.shortName + ", " + name : name;
    case Value::kOptional:
      return name + "[=" + value + "]";
    case Value::kRequired:
      if (o.shortName)
        return std::string("-") + o.shortName + " " + value + ", " + name + "=" + value;
      return name + "=" + value + ", " + name + " " + value;
  }
  return name;
}

// The option as the usage line shows it: "[-q]", "[--json[=ПУТЬ]]", "[--csv=ПРЕФИКС]".
std::string usageItem(const OptionSpec& o) {
  const std::string name(o.name), value(o.valueName);
  switch (o.value) {
    case Value::kNone:
      // The short form replaces the long name here, to save width; the help shows both.
      return o.shortName ? std::string("[-") + o.shortName + "]" : "[" + name + "]";
    case Value::kOptional:
      return "[" + name + "[=" + value + "]]";
    case Value::kRequired:
      if (o.shortName) return std::string("[-") + o.shortName + " " + value + "]";
      return "[" + name + (o.usageSpaced ? " " : "=") + value + "]";
  }
  return name;
}

// A lone "-" counts as an operand. "--" passes this test, so the parser has to look for it before
// searching the table.
bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Unlike refuseValue, this overrides a help or version request already seen, and the caller stops
// parsing: "--help --nosuch" is a usage error.
CommandLine usageError(CommandLine line, const std::string& option) {
  line.action = CommandLine::Action::kUsageError;
  line.badOption = option;
  return line;
}

// The option that arg names: its name, its short form, or its name and "=" before a value.
const OptionSpec* findOption(const std::string& arg, std::string_view& inlineValue,
                             bool& hasInlineValue) {
  for (const OptionSpec& o : kOptions) {
    // Short forms match only as exactly two characters, so they can be neither joined ("-qh") nor
    // carry their value ("-j8").
    if (o.shortName && arg.size() == 2 && arg[0] == '-' && arg[1] == o.shortName) return &o;
    // A prefix match alone is not enough: what follows the name must be nothing or "=". For
    // "--jsonx" the rest is "x", and the search goes on to the next entry.
    if (!arg.starts_with(o.name)) continue;
    const std::string_view rest = std::string_view(arg).substr(o.name.size());
    if (rest.empty()) return &o;
    // An option without a value does not match when one is attached: "--quiet=1" ends as not found
    // and is refused as unknown.
    if (rest[0] == '=' && o.value != Value::kNone) {
      // The view points into arg, so it may be used only while the argument string lives.
      inlineValue = rest.substr(1);
      hasInlineValue = true;
      return &o;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const OptionSpec> optionTable() { return kOptions; }

std::string helpText() {
  std::string text = kHelpHeading;
  for (const OptionSpec& o : kOptions) {
    const std::string names = "  " + helpNames(o);
    std::string_view help = o.help;
    text += names;
    // Names wider than the column take a line of their own.
    if (width(names) + 1 > kHelpColumn) {
      // Names stay beside the text up to 18 characters including the two leading blanks. That also
      // keeps the unsigned subtraction in the other branch at 1 or more; "  --json[=ПУТЬ]" has 15
      // and gets 4 blanks.
      text += "\n" + std::string(kHelpColumn, ' ');
    } else {
      text += std::string(kHelpColumn - width(names), ' ');
    }
    // Each pass moves one line with its line feed and indents the next. What is left after the
    // loop is the last line, which has no line feed of its own.
    for (std::size_t end; (end = help.find('\n')) != std::string_view::npos;) {
      text += std::string(help.substr(0, end + 1)) + std::string(kHelpColumn, ' ');
      help.remove_prefix(end + 1);
    }
    text += std::string(help) + "\n";
    // What the map layers can do in this build (nothing more where it has GDAL).
    if (o.name == "--gpkg") text += mapLayersHelpNote();
  }
  return text + kHelpEnd;
}

std::string usageText() {
  std::vector<const OptionSpec*> byUsage;
  for (const OptionSpec& o : kOptions) byUsage.push_back(&o);
  // Sorts pointers, as the table itself is constant and its own order is the help's.
  std::stable_sort(byUsage.begin(), byUsage.end(), [](const OptionSpec* a, const OptionSpec* b) {
    return a->usageOrder < b->usageOrder;
  });
  std::vector<std::string> items;
  for (const OptionSpec* o : byUsage) items.push_back(usageItem(*o));
  items.push_back(kUsageEnd);
  const std::string indent(width(kUsageStart), ' ');
  // line repeats only the last line of text, to measure it without searching for the last line
  // feed.
  std::string text = kUsageStart, line = kUsageStart;
  for (const std::string& item : items) {
    // Breaks before an item that would pass 79 characters. The first line is 71 wide after
    // "[--json[=ПУТЬ]]"; a blank and the 15 of "[--csv=ПРЕФИКС]" would make 87, so that item
    // starts the next line, under the first item.
    if (width(line) + 1 + width(item) > kUsageWidth) {
      text += "\n" + indent;
      line = indent;
    }
    text += " " + item;
    line += " " + item;
  }
  return text + "\n";
}

// Options take effect from left to right, so of a repeated option the last path or number stands,
// though a value refused earlier stays refused.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (optionsEnded || !looksLikeOption(arg)) {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      // Recognised after a file name too, and from here on arguments beginning with "-" are
      // operands.
      optionsEnded = true;
      continue;
    }
    // Tested before the table search, so known and unknown options get the same complaint here.
    if (!line.operands.empty()) {
      line.optionAfterFile = true;
      return usageError(line, arg);
    }
    std::string_view inlineValue;
    bool hasInlineValue = false;
    const OptionSpec* option = findOption(arg, inlineValue, hasInlineValue);
    if (option == nullptr) return usageError(line, arg);
    std::string value;
    if (hasInlineValue) {
      // An "=" with nothing after it is refused even where the value is optional; leaving out the
      // value means leaving out the "=" as well.
      if (inlineValue.empty()) return usageError(line, arg);
      value = inlineValue;
    } else if (option->value == Value::kRequired) {
      // The value is the next argument, whatever it looks like.
      if (k + 1 == args.size() || args[k + 1].empty()) return usageError(line, arg);
      // Moves k past the value so that the loop does not read it again as an option or a file. An
      // optional value is not sought here, and the next argument remains an operand.
      value = args[++k];
    }
    option->apply(line, value);
  }
  // The reliable design enlarges the model's precise design; --large has none of its own.
  if (line.calculation.studies.reliable && line.calculation.large) {
    // Goes through refuseValue, so a help request or a value refused earlier keeps precedence.
    refuseValue(line, "--reliable");
    return line;
  }
  // Several data files would write over one another's file of a fixed name.
  const bool drive =
      !line.operands.empty() && line.operands[0].size() >= 2 && line.operands[0][1] == ':';
  // A first operand with a colon as its second character is taken off the count: "X: a b" has two
  // data files, "X: a" one. With none given the count is 0 and the check below passes.
  const std::size_t dataFiles = line.operands.size() - (drive ? 1 : 0);
  if (dataFiles > 1 && !line.results.fixedNameOption().empty() &&
      line.action == CommandLine::Action::kRun) {
    line.action = CommandLine::Action::kUsageError;
    line.badOption = line.results.fixedNameOption();
    line.oneFileOption = true;
  }
  return line;
}

int answerCommandLine(const CommandLine& line, std::ostream& out, std::ostream& errors,
                      const HelpPlaces& places) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      // The arguments must follow the order of the %s in the finished help: the heading's drive,
      // then --printer's device, then --html's layout. Moving one of these table entries means
      // reordering them here, and a literal percent sign in a help text would be read as part of
      // the pattern.
      out << formatText(helpText().c_str(), places.otherDrive.c_str(),
                        places.defaultPrinter.c_str(), places.layout.c_str());
      return 0;
    case CommandLine::Action::kVersion:
      out << kVersion;
      return 0;
    case CommandLine::Action::kUsageError: {
      const char* pattern = line.oneFileOption ? msg::kOneFileOption : msg::kBadOption;
      errors << formatText(pattern, line.badOption.c_str());
      if (line.optionAfterFile) errors << msg::kOptionsBeforeFiles;
      errors << usageText();
      return kStatusUsage;
    }
    case CommandLine::Action::kRun:
      // Nothing to answer: no text is written and the status is 0.
      break;
  }
  return 0;
}

}  // namespace netcalc
