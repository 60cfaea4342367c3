/*
 * Turns the program's arguments into an exit status. netinMain parses them into a NetinCommand,
 * answers help, version and usage errors at once, and otherwise reads the named file into a
 * NetworkEntry before the terminal is taken, so that a refusal is plain text on the error stream.
 * Only then does it hand the entry, the file store and the opened path to runEntry inside
 * runInTerminal.
 */
#include "entry/screens/command_line.h"

#include <cstdio>
#include <memory>

#include "entry/screen/terminal.h"
#include "entry/screens/entry_sequence.h"
#include "entry/writer/data_file_reader.h"

namespace netin {
namespace {

// The version stands here and again in kVersion, and the options and recovery names repeat what
// parseNetinCommand and recoveryPathFor do, so a change to one of them needs the same change in
// this text.
constexpr char kHelp[] =
    "Ввод сети газоснабжения для netcalc, версия 1.3\n"
    "\n"
    "Вызов: netin [параметры] [файл]\n"
    "\n"
    "  файл             открыть сохраненную сеть (без точки в имени добавляется .dat):\n"
    "                   каждое поле уже заполнено, Enter оставляет значение, ввод\n"
    "                   заменяет его\n"
    "\n"
    "Параметры:\n"
    "  --recover ФАЙЛ   открыть файл восстановления, записанный при прерывании ввода\n"
    "  -h, --help       эта справка\n"
    "  -V, --version    версия программы\n"
    "  --               конец параметров (дальше - только файл)\n"
    "\n"
    "Клавиши: Enter - следующее поле или ячейка; стрелки - поля формы, ячейки и\n"
    "участки таблицы; Backspace - очистить поле; другая функциональная клавиша -\n"
    "конец таблицы участков; Ctrl+C - прервать ввод.\n"
    "\n"
    "Файлы: ИМЯ.dat - файл с данными для netcalc. При прерывании (Ctrl+C, закрытие\n"
    "окна) введенное записывается в ИМЯ.netin-recover.dat рядом с открытым файлом\n"
    "или в netin-recover.dat в текущем каталоге для новой сети; после записи\n"
    "файла с данными открытый файл восстановления удаляется.\n"
    "\n"
    "Нужен терминал UTF-8 не меньше 80 x 25.\n";
constexpr char kVersion[] = "netin 1.3\n";
constexpr char kBadArgument[] = "netin: неверный параметр '%s'\n";
constexpr char kUsage[] = "Вызов: netin [-h] [-V] [--recover] [файл]\n";

constexpr char kMissingFile[] = "netin: нет файла %s\n";
constexpr char kFolderGiven[] = "netin: %s - это папка, а не файл с данными\n";
constexpr char kNotRead[] = "netin: файл %s не прочитан: %s\n";
// Filled by formatted, whose arguments come in the order text, number, text; the file messages
// above go through withOne, which knows only %s.
constexpr char kRefused[] = "netin: файл %s не открыт: строка %d: %s\n";

std::string formatted(const char* pattern, const std::string& text, int number = 0,
                      const std::string& more = "") {
  // The first call only measures. The second may write size + 1 bytes, because the terminator
  // lands on the string's own closing null.
  const int size = std::snprintf(nullptr, 0, pattern, text.c_str(), number, more.c_str());
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, pattern, text.c_str(), number, more.c_str());
  return out;
}

std::string withOne(const char* pattern, const std::string& first, const std::string& second) {
  std::string text = pattern;
  std::size_t at = text.find("%s");
  text.replace(at, 2, first);
  // The search goes on behind the inserted text, so a %s inside a path is left as it is. The
  // pattern needs at least one %s, or the first replace throws.
  at = text.find("%s", at + first.size());
  if (at != std::string::npos) text.replace(at, 2, second);
  return text;
}

}  // namespace

NetinCommand parseNetinCommand(const std::vector<std::string>& args) {
  NetinCommand command;
  bool help = false, version = false, optionsEnded = false;
  // A refusal ends the parse and starts from a fresh command, so a bad argument wins even over an
  // earlier --help.
  auto refuse = [&](const std::string& argument) {
    NetinCommand refused;
    refused.action = NetinCommand::Action::kUsageError;
    refused.badArgument = argument;
    return refused;
  };
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "-h" || arg == "--help") {
        help = true;
      } else if (arg == "-V" || arg == "--version") {
        version = true;
      } else if (arg == "--recover") {
        // A flag only: its file is the ordinary file argument, so "net --recover" means the same
        // as "--recover net".
        command.recover = true;
      } else {
        return refuse(arg);
      }
      continue;
    }
    // An empty argument is refused, because an empty file means a new network.
    if (!command.file.empty() || arg.empty()) return refuse(arg);
    command.file = arg;
  }
  if (help) {
    command.action = NetinCommand::Action::kHelp;
  } else if (version) {
    command.action = NetinCommand::Action::kVersion;
  } else if (command.recover && command.file.empty()) {
    return refuse("--recover");
  }
  return command;
}

std::string netinHelp() { return kHelp; }
std::string netinVersion() { return kVersion; }
std::string usageErrorText(const std::string& badArgument) {
  return withOne(kBadArgument, badArgument, "") + kUsage;
}

std::string dataFilePath(const std::string& given) {
  const std::size_t cut = given.find_last_of("/\\");
  // Only the last component counts: "a.b/net" becomes "a.b/net.dat", while "a.b/net.txt" stays.
  const std::string last = cut == std::string::npos ? given : given.substr(cut + 1);
  return last.find('.') == std::string::npos ? given + ".dat" : given;
}

std::string openNetwork(FileStore& files, const std::string& path, bool recover,
                        NetworkEntry& entry) {
  switch (files.kindOf(path)) {
    case PathKind::kMissing:
      return withOne(kMissingFile, path, "");
    case PathKind::kFolder:
      return withOne(kFolderGiven, path, "");
    case PathKind::kFile:
      break;
  }
  std::string bytes;
  if (const std::string failure = files.readWhole(path, bytes); !failure.empty()) {
    return withOne(kNotRead, path, failure);
  }
  // A recovery file may hold a half-entered network that the netcalc check would refuse. Its name
  // alone is enough to relax the check, even without --recover.
  const ReadCheck check =
      recover || isRecoveryPath(path) ? ReadCheck::kLayoutOnly : ReadCheck::kAsNetcalc;
  const ReadFault fault = readDataFile(bytes, entry, check);
  if (fault.failed()) return formatted(kRefused, path, fault.line, fault.reason);
  return "";
}

int netinMain(const std::vector<std::string>& args) {
  const NetinCommand command = parseNetinCommand(args);
  switch (command.action) {
    case NetinCommand::Action::kHelp:
      writeOut(netinHelp());
      return 0;
    case NetinCommand::Action::kVersion:
      writeOut(netinVersion());
      return 0;
    case NetinCommand::Action::kUsageError:
      writeError(usageErrorText(command.badArgument));
      return kUsageStatus;
    case NetinCommand::Action::kRun:
      break;
  }
  // The entry's tables are large for the stack.
  auto entry = std::make_unique<NetworkEntry>();
  const std::unique_ptr<FileStore> files = hostFileStore();
  std::string opened;
  if (!command.file.empty()) {
    // With --recover the name is used exactly as given, with no .dat added.
    opened = command.recover ? command.file : dataFilePath(command.file);
    if (const std::string refusal = openNetwork(*files, opened, command.recover, *entry);
        !refusal.empty()) {
      writeError(refusal);
      return 1;
    }
  }
  // The captures by reference hold because entry, files and opened outlive this call, which
  // returns only with the run's status.
  return runInTerminal([&](Screen& screen, std::string& lastWords) {
    EntryRun run{*entry, *files, opened, RunStage::kForm, ""};
    return runEntry(screen, run, lastWords);
  });
}

}  // namespace netin
