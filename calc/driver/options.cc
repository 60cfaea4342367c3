#include "calc/driver/options.h"

#include <string_view>

#include "calc/host/console.h"
#include "calc/model/messages.h"
#include "calc/results/map_crs.h"

namespace netcalc {
namespace {

constexpr std::string_view kPrinterOption = "--printer";

// The places of the host are filled in: what another drive stands for, the default printer,
// how nodes without a position are laid out.
constexpr char kHelp[] =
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
    "Параметры (только перед X: и файлами):\n"
    "  --printer=ПУТЬ, --printer ПУТЬ\n"
    "                   принтер: устройство или файл (по умолчанию %s)\n"
    "  --utf8           файл результатов в UTF-8, строки с LF, без кодов принтера\n"
    "  --json[=ПУТЬ]    результаты в JSON (без пути - имя отчета с .json)\n"
    "  --csv=ПРЕФИКС    результаты в CSV: ПРЕФИКС.sections.csv и ПРЕФИКС.nodes.csv\n"
    "  --svg[=ПУТЬ]     схема сети в SVG (без пути - имя отчета с .svg)\n"
    "  --html=ПУТЬ      страница HTML со схемой сети и итогами расчета\n"
    "                   (положение узлов - из файла ИМЯ.xy рядом с файлом данных,\n"
    "                   иначе %s)\n"
    "  --geojson[=ПУТЬ] слои карты в GeoJSON: участки - линии, узлы - точки (без пути -\n"
    "                   имя отчета с .geojson); в WGS 84, если в ИМЯ.xy указана система\n"
    "                   координат\n"
    "  --gpkg=ПУТЬ      те же слои в GeoPackage, в координатах ИМЯ.xy\n"
    "                   (без файла ИМЯ.xy слои карты не пишутся)\n"
    "%s"
    "  --verify         после расчета проверить результат точным расчетом потоков\n"
    "                   (установившийся режим методом Ньютона), итог - на консоль\n"
    "  --precise        весь расчет с точным расчетом потоков вместо увязки колец\n"
    "  --large          сети больше 1798 участков (до 10^6), номера узлов до 2^31-1;\n"
    "                   проверка и проектирование - точным расчетом потоков\n"
    "  -q, --quiet      без заставки и строк о ходе расчета\n"
    "  -h, --help       эта справка\n"
    "  -V, --version    версия программы\n"
    "  --               конец параметров (дальше - только X: и файлы)\n";

constexpr char kVersion[] = "netcalc 1.3\n";

bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

CommandLine usageError(CommandLine line, const std::string& option) {
  line.action = CommandLine::Action::kUsageError;
  line.badOption = option;
  return line;
}

}  // namespace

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
      optionsEnded = true;
      continue;
    }
    if (!line.operands.empty()) return usageError(line, arg);
    if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::kHelp;
    } else if (arg == "--version" || arg == "-V") {
      if (line.action != CommandLine::Action::kHelp) line.action = CommandLine::Action::kVersion;
    } else if (arg == "--quiet" || arg == "-q") {
      line.quiet = true;
    } else if (arg == "--utf8") {
      line.utf8Report = true;
    } else if (arg == "--verify") {
      line.calculation.verify = true;
    } else if (arg == "--precise") {
      line.calculation.precise = true;
    } else if (arg == "--large") {
      line.calculation.large = true;
    } else if (arg == kPrinterOption) {
      // The path is the next argument, whatever it looks like.
      if (k + 1 == args.size() || args[k + 1].empty()) return usageError(line, arg);
      line.printer = args[++k];
    } else if (arg.starts_with(kPrinterOption) && arg[kPrinterOption.size()] == '=' &&
               arg.size() > kPrinterOption.size() + 1) {
      line.printer = arg.substr(kPrinterOption.size() + 1);
    } else if (parseResultOption(arg, line.results)) {
    } else {
      return usageError(line, arg);
    }
  }
  // Several data files would write over one another's file of a fixed name.
  const bool drive =
      !line.operands.empty() && line.operands[0].size() >= 2 && line.operands[0][1] == ':';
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
      out << formatText(kHelp, places.otherDrive.c_str(), places.defaultPrinter.c_str(),
                        places.layout.c_str(), mapLayersHelpNote());
      return 0;
    case CommandLine::Action::kVersion:
      out << kVersion;
      return 0;
    case CommandLine::Action::kUsageError:
      errors << formatText(line.oneFileOption ? msg::kOneFileOption : msg::kBadOption,
                           line.badOption.c_str())
             << msg::kUsage;
      return kStatusUsage;
    case CommandLine::Action::kRun:
      break;
  }
  return 0;
}

}  // namespace netcalc
