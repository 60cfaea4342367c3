#include <windows.h>
// After windows.h, which it needs:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "calc/host/console_win32.h"
#include "calc/host/files_win32.h"
#include "calc/host/real_host.h"
#include "calc/host/wide_text.h"

namespace netcalc {

// The wide command line, split as Windows splits it (CommandLineToArgvW), without wildcard
// expansion: a name is used as typed.
std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  for (int k = 1; k < count; ++k) {
    const std::wstring word(words[k]);
    arguments.push_back(utf16ToUtf8(std::u16string(word.begin(), word.end())));
  }
  LocalFree(words);
  return arguments;
}

struct RealHost::Parts {
  Win32Console console;
  Win32FileSystem files;
  std::unique_ptr<Win32Printer> printer;
};

RealHost::RealHost(const std::string& printerPath) {
  // Bytes in and out as they stand: no CR added before LF, no Ctrl-Z ending a piped answer.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  parts_ = std::make_unique<Parts>();
  parts_->printer = printerPath.empty() ? std::make_unique<Win32Printer>()
                                        : std::make_unique<Win32Printer>(printerPath);
}

RealHost::~RealHost() = default;

Console& RealHost::console() { return parts_->console; }
FileSystem& RealHost::files() { return parts_->files; }
Printer& RealHost::printer() { return *parts_->printer; }
std::ostream& RealHost::output() { return win32OutputStream(); }
std::ostream& RealHost::errors() { return win32ErrorStream(); }

bool RealHost::errorsOnTerminal() const {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
bool RealHost::consoleOnTerminal() const { return parts_->console.onConsole(); }

HelpPlaces RealHost::helpPlaces() {
  return {"корневой каталог диска X:", Win32Printer::kDefaultDevice, "по кругу"};
}

std::unique_ptr<SwapFileHost> RealHost::swapHostForDrive(char drive) {
  return Win32SwapFileHost::forDrive(drive);
}

}  // namespace netcalc
