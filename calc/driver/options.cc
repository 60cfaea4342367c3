#include "calc/driver/options.h"

#include <string_view>

#include "calc/host/console.h"
#include "calc/model/messages.h"

namespace netcalc {
namespace {

constexpr std::string_view kPrinterOption = "--printer=";

constexpr char kHelp[] =
    "Проектирование и расчет газопроводов, версия 1.3\n"
    "\n"
    "Вызов: netcalc [параметры] [X:] [файл ...]\n"
    "\n"
    "  X:               диск временного файла (C: - временный каталог системы,\n"
    "                   другой диск X: - каталог /mnt/x)\n"
    "  файл ...         файлы с данными сети (без точки в имени добавляется .dat);\n"
    "                   результаты - в файл с тем же именем и расширением .out.\n"
    "                   Без файлов имена запрашиваются с консоли.\n"
    "\n"
    "Параметры:\n"
    "  --printer=ПУТЬ   принтер: устройство или файл (по умолчанию /dev/lp0)\n"
    "  --verify         после расчета проверить результат точным расчетом потоков\n"
    "                   (установившийся режим методом Ньютона), итог - на консоль\n"
    "  --precise        весь расчет с точным расчетом потоков вместо увязки колец\n"
    "  --large          сети больше 1798 участков (до 10^6), номера узлов до 2^31-1;\n"
    "                   проверка и проектирование - точным расчетом потоков\n"
    "  --help           эта справка\n"
    "  --version        версия программы\n"
    "  --               конец параметров\n";

constexpr char kVersion[] = "netcalc 1.3\n";

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t k = 0;
  for (; k < args.size() && args[k].starts_with("--"); ++k) {
    const std::string& option = args[k];
    if (option == "--") {
      ++k;
      break;
    }
    if (option == "--help") {
      line.action = CommandLine::Action::kHelp;
    } else if (option == "--version") {
      if (line.action != CommandLine::Action::kHelp) line.action = CommandLine::Action::kVersion;
    } else if (option == "--verify") {
      line.calculation.verify = true;
    } else if (option == "--precise") {
      line.calculation.precise = true;
    } else if (option == "--large") {
      line.calculation.large = true;
    } else if (option.starts_with(kPrinterOption) && option.size() > kPrinterOption.size()) {
      line.printer = option.substr(kPrinterOption.size());
    } else {
      line.action = CommandLine::Action::kUsageError;
      line.badOption = option;
      return line;
    }
  }
  line.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
  return line;
}

int answerCommandLine(const CommandLine& line, std::ostream& out, std::ostream& errors) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      out << kHelp;
      return 0;
    case CommandLine::Action::kVersion:
      out << kVersion;
      return 0;
    case CommandLine::Action::kUsageError:
      errors << formatText(msg::kBadOption, line.badOption.c_str()) << msg::kUsage;
      return kStatusUsage;
    case CommandLine::Action::kRun:
      break;
  }
  return 0;
}

}  // namespace netcalc
