/*
 * Turns the arguments into an ImportCommandLine and answers those that do not start an import.
 * Options with a value are looked up in two tables, one for texts and one for numbers, which lead
 * from the spelling to the field to fill; flags and the source are handled in the loop itself. A
 * bad argument ends the parsing at once, even after a request for help, while checks that concern
 * required or paired options wait until all arguments are read, since their order is free.
 */
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "import/import_run.h"
#include "import/messages.h"

namespace netimport {
namespace {

// The defaults in brackets are plain text, so a changed option or default has to be repeated here.
constexpr char kHelp[] =
    "Ввод сети газопроводов из слоев ГИС и САПР в файл с данными netcalc, версия 1.3\n"
    "\n"
    "Вызов: netimport [параметры] ИСТОЧНИК -o ИМЯ.dat\n"
    "\n"
    "  ИСТОЧНИК         векторные данные GDAL/OGR: GeoPackage, Shapefile (или каталог),\n"
    "                   GeoJSON, FlatGeobuf, CSV с WKT, DXF; ПУТЬ или ПУТЬ:СЛОЙ.\n"
    "                   Каждая линия - участок, ее концы - узлы.\n"
    "  -o ИМЯ.dat       файл с данными (CP866, CR LF, как пишет netin) и рядом ИМЯ.xy\n"
    "                   с положением узлов и системой координат\n"
    "\n"
    "Слои (СЛОЙ - слой ИСТОЧНИКА, ПУТЬ или ПУТЬ:СЛОЙ):\n"
    "  --layer СЛОЙ     слой трубопроводов, если слоев несколько\n"
    "  --nodes СЛОЙ --node-id ПОЛЕ   точки с номерами узлов (иначе номера по порядку)\n"
    "  --sources СЛОЙ   источники питания; поля --source-pressure (pressure),\n"
    "                   --source-limit (limit)\n"
    "  --consumers СЛОЙ потребители; поле --consumer-load (load), м3/ч\n"
    "\n"
    "Поля слоя трубопроводов:\n"
    "  --length ПОЛЕ    длина, м (иначе длина линии)\n"
    "  --diameter ПОЛЕ  наружный диаметр, мм (номер в сортаменте; в проекте - для\n"
    "                   существующих трубопроводов)\n"
    "  --load ПОЛЕ      путевая нагрузка, м3/ч\n"
    "  --existing ПОЛЕ  существующий трубопровод (да/нет, 1/0)\n"
    "\n"
    "Геометрия:\n"
    "  --snap М         концы ближе М метров - один узел (0.1)\n"
    "  --to-crs EPSG:N  пересчет в проектную систему координат (обязателен для градусов)\n"
    "  --split-at-junctions  разделять линию в вершине, где кончается другая\n"
    "\n"
    "Остальные данные:\n"
    "  --like ФАЙЛ.dat  все, кроме участков, из файла с данными (номера узлов - --node-id)\n"
    "  --pipes 57x3,76x3,...  сортамент труб: наружный диаметр x стенка, мм\n"
    "  --min-pressure P минимальное давление (0 - проверка; по умолчанию 0)\n"
    "  --medium         сеть среднего (высокого) давления, давления в кгс/см2\n"
    "  --density, --viscosity, --local-loss   свойства газа (.73, .0000145, 1.1)\n"
    "  --customer, --representative, --object-code, --object-name, --date ТЕКСТ\n"
    "                   строки заголовка\n"
    "  -h, --help       эта справка\n"
    "  -V, --version    версия программы\n"
    "\n"
    "Состояние: 0 - файл записан, 1 - ошибка в данных (ничего не записано), 2 - вызов.\n"
    "В сборке для Windows netimport нет (GDAL недоступна).\n";

// The heading of the help text names the version too; both must change together.
constexpr char kVersion[] = "netimport 1.3\n";

// Works on a copy of the line, so the options read so far are returned with the complaint. An
// empty complaint leaves just the usage text to be printed.
ImportCommandLine usage(ImportCommandLine line, const std::string& complaint) {
  line.action = ImportCommandLine::Action::kUsageError;
  line.complaint = complaint;
  return line;
}

// The text must be read to its end and be finite: "0.1m" and "inf" fail. The empty text needs its
// own test, because strtod stops at its terminator as if all had been read. value is overwritten
// even on failure.
bool toNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

}  // namespace

ImportCommandLine parseImportCommandLine(const std::vector<std::string>& args) {
  ImportCommandLine line;
  ImportOptions& o = line.options;
  // The tables point into line.options, so line must stay where it is during the parsing. A
  // repeated option overwrites the earlier value, also between -o and --output.
  const std::map<std::string, std::string*> texts = {
      {"--layer", &o.layer},
      {"-o", &o.output},
      {"--output", &o.output},
      {"--to-crs", &o.toCrs},
      {"--length", &o.lengthField},
      {"--diameter", &o.diameterField},
      {"--load", &o.loadField},
      {"--existing", &o.existingField},
      {"--nodes", &o.nodesLayer},
      {"--node-id", &o.nodeIdField},
      {"--sources", &o.sourcesLayer},
      {"--source-pressure", &o.sourcePressureField},
      {"--source-limit", &o.sourceLimitField},
      {"--consumers", &o.consumersLayer},
      {"--consumer-load", &o.consumerLoadField},
      {"--like", &o.like},
      {"--customer", &o.customer},
      {"--representative", &o.representative},
      {"--object-code", &o.objectCode},
      {"--object-name", &o.objectName},
      {"--date", &o.date},
      {"--pipes", &o.pipes},
  };
  const std::map<std::string, double*> numbers = {
      {"--snap", &o.snapMetres},     {"--min-pressure", &o.minPressure}, {"--density", &o.density},
      {"--viscosity", &o.viscosity}, {"--local-loss", &o.localLoss},
  };
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // A lone "-" counts as the source, and so does what follows "--"; a second source is refused.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (!o.source.empty()) return usage(line, formatText(msg::kBadOption, arg.c_str()));
      o.source = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      line.action = ImportCommandLine::Action::kHelp;
    } else if (arg == "-V" || arg == "--version") {
      // Help outranks the version in either order: "-h -V" keeps kHelp, "-V -h" replaces kVersion.
      if (line.action != ImportCommandLine::Action::kHelp) {
        line.action = ImportCommandLine::Action::kVersion;
      }
    } else if (arg == "--split-at-junctions") {
      o.splitAtJunctions = true;
    } else if (arg == "--medium") {
      o.medium = true;
    } else {
      // "--snap=0.5" and "--snap 0.5" are equal. Without "=" the position is npos, and substr then
      // returns the whole argument as the name.
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (k + 1 < args.size()) {
        // The next argument is the value whatever it begins with, so "--min-pressure -1" reads as
        // a number; the step of k keeps the loop from meeting it again.
        value = args[++k];
      }
      // Catches "--snap=" as well as an option that stands last without its value.
      if (value.empty()) return usage(line, formatText(msg::kBadOption, arg.c_str()));
      if (const auto t = texts.find(name); t != texts.end()) {
        *t->second = value;
      } else if (const auto n = numbers.find(name); n != numbers.end()) {
        if (!toNumber(value, *n->second)) {
          return usage(line, formatText(msg::kBadOption, (name + " " + value).c_str()));
        }
        // A given 0 looks like the default 0, yet with --like only a given pressure may replace
        // that of the base file, hence the separate mark.
        if (name == "--min-pressure") o.minPressureGiven = true;
      } else {
        return usage(line, formatText(msg::kBadOption, arg.c_str()));
      }
    }
  }
  // Help and version need neither source nor output, so they leave before those are asked for.
  if (line.action != ImportCommandLine::Action::kRun) return line;
  if (o.source.empty() || o.output.empty()) return usage(line, "");
  if (o.snapMetres < 0) return usage(line, formatText(msg::kBadOption, "--snap"));
  // The negations make both sides bool, so the test is an exclusive or: the node layer and its
  // number field come together or not at all.
  if (!o.nodesLayer.empty() != !o.nodeIdField.empty()) {
    return usage(line, formatText(msg::kBadOption, "--nodes/--node-id"));
  }
  return line;
}

int answerImportCommandLine(const ImportCommandLine& line, std::ostream& out,
                            std::ostream& errors) {
  switch (line.action) {
    case ImportCommandLine::Action::kHelp:
      out << kHelp;
      return 0;
    case ImportCommandLine::Action::kVersion:
      out << kVersion;
      return 0;
    case ImportCommandLine::Action::kUsageError:
      if (!line.complaint.empty()) errors << line.complaint << "\n";
      errors << msg::kUsage << "\n";
      return kStatusUsage;
    case ImportCommandLine::Action::kRun:
      break;
  }
  return 0;
}

}  // namespace netimport
