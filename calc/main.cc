// netcalc: the calculation program. Turns the command line into options, builds the real
// host and runs the driver.
#include <memory>
#include <string>
#include <vector>

#include "calc/driver/options.h"
#include "calc/driver/real_phases.h"
#include "calc/driver/run_driver.h"
#include "calc/host/process.h"
#include "calc/host/real_host.h"
#include "calc/model/messages.h"

int main(int argc, char** argv) {
  using namespace netcalc;
  openMissingStandardDescriptors();
  installInterruptHandlers(msg::kInterrupted);
  const CommandLine line = parseCommandLine(programArguments(argc, argv));
  RealHost real(line.printer);
  if (line.action != CommandLine::Action::kRun)
    return answerCommandLine(line, real.output(), real.errors(), RealHost::helpPlaces());

  NetcalcHost host{real.console(), real.files(), real.printer(), real.errors(),
                   [&real](char drive) { return real.swapHostForDrive(drive); }};
  RealPhases phases;
  // Where in the data file a fault lies is told to a person at a terminal; a program that
  // keeps the standard error stream gets the system's message alone.
  return runNetcalc(line.operands, host, phases,
                    RunOptions{.quiet = line.quiet,
                               .utf8Report = line.utf8Report,
                               .results = line.results,
                               .faultDetails = real.errorsOnTerminal(),
                               .consoleOnTerminal = real.consoleOnTerminal(),
                               .calculation = line.calculation,
                               .strict = line.strict});
}
