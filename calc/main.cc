// netcalc: the calculation program. Turns the command line into options, builds the real
// host and runs the driver.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "calc/driver/options.h"
#include "calc/driver/real_phases.h"
#include "calc/driver/run_driver.h"
#include "calc/host/console_posix.h"
#include "calc/host/files_posix.h"
#include "calc/host/process_posix.h"
#include "calc/model/messages.h"

int main(int argc, char** argv) {
  using namespace netcalc;
  openMissingStandardDescriptors();
  installInterruptHandlers(msg::kInterrupted);
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.action != CommandLine::Action::kRun)
    return answerCommandLine(line, std::cout, std::cerr);

  PosixConsole console;
  PosixFileSystem files;
  std::unique_ptr<PosixPrinter> printer = line.printer.empty()
                                              ? std::make_unique<PosixPrinter>()
                                              : std::make_unique<PosixPrinter>(line.printer);
  NetcalcHost host{console, files, *printer, std::cerr,
                   [](char drive) -> std::unique_ptr<SwapFileHost> {
                     return PosixSwapFileHost::forDrive(drive);
                   }};
  RealPhases phases;
  // Where in the data file a fault lies is told to a person at a terminal; a program that
  // keeps the standard error stream gets the system's message alone.
  return runNetcalc(line.operands, host, phases,
                    RunOptions{.quiet = line.quiet,
                               .utf8Report = line.utf8Report,
                               .results = line.results,
                               .faultDetails = PosixConsole::errorsOnTerminal(),
                               .consoleOnTerminal = console.onTerminal(),
                               .calculation = line.calculation});
}
