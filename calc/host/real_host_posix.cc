/*
 * Builds the POSIX console, file services and printer as one Parts object owned by RealHost and
 * hands out references to them, valid only while that RealHost lives. The output and error streams
 * are the process-wide std::cout and std::cerr instead.
 */
#include <iostream>

#include "calc/host/console_posix.h"
#include "calc/host/files_posix.h"
#include "calc/host/real_host.h"

namespace netcalc {

std::vector<std::string> programArguments(int argc, char** argv) {
  // Needs argc of at least 1: with 0 the range would run backwards.
  return std::vector<std::string>(argv + 1, argv + argc);
}

struct RealHost::Parts {
  PosixConsole console;
  PosixFileSystem files;
  std::unique_ptr<PosixPrinter> printer;
};

RealHost::RealHost(const std::string& printerPath) : parts_(std::make_unique<Parts>()) {
  parts_->printer = printerPath.empty() ? std::make_unique<PosixPrinter>()
                                        : std::make_unique<PosixPrinter>(printerPath);
}

// Defined here because unique_ptr can delete Parts only where the type is complete.
RealHost::~RealHost() = default;

Console& RealHost::console() { return parts_->console; }
FileSystem& RealHost::files() { return parts_->files; }
Printer& RealHost::printer() { return *parts_->printer; }
std::ostream& RealHost::output() { return std::cout; }
std::ostream& RealHost::errors() { return std::cerr; }

bool RealHost::errorsOnTerminal() const { return PosixConsole::errorsOnTerminal(); }
bool RealHost::consoleOnTerminal() const { return parts_->console.onTerminal(); }

HelpPlaces RealHost::helpPlaces() {
  return {"каталог /mnt/x", PosixPrinter::kDefaultDevice, "раскладка Graphviz"};
}

std::unique_ptr<SwapFileHost> RealHost::swapHostForDrive(char drive) {
  return PosixSwapFileHost::forDrive(drive);
}

}  // namespace netcalc
