// libFuzzer target for the whole calculation: on every input that the reader accepts, the
// run driver with the real phases goes from reading to the report and the export, all in
// memory (files, swap file, console and printer). Any bytes must end in a report or in a
// fault with its message and status 1, never in a crash, an overrun, a hang or a report
// with a value that is not a number ("inf", "nan"). A calculation that still moves after
// kSecondsPerInput is left unfinished: its time is not a fault, only its end is.
// Build with -DGASNET_FUZZ=ON under clang; tests/fuzz/run.sh runs it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "calc/driver/real_phases.h"
#include "calc/driver/run_driver.h"
#include "calc/host/dos_text.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/sweep_guard.h"
#include "tests/calc/fakes.h"
#include "tests/fuzz/budget_watch.h"

namespace {

using namespace netcalc;

using fuzz::BudgetWatch;
using fuzz::OverBudget;

bool acceptedByReader(const std::string& raw) {
  static NetworkModel model;
  netcalc::testing::MemorySwapHost host;
  SwapStore store(host);
  try {
    readNetworkText(model, store, decodeDosText(raw));
  } catch (const FatalError&) {
    return false;
  }
  return true;
}

// "inf" or "nan" in any case, as printf writes a value that is not a number.
bool holdsNonNumber(std::string_view text) {
  for (std::size_t k = 0; k + 3 <= text.size(); ++k) {
    char a = static_cast<char>(text[k] | 0x20), b = static_cast<char>(text[k + 1] | 0x20),
         c = static_cast<char>(text[k + 2] | 0x20);
    if ((a == 'i' && b == 'n' && c == 'f') || (a == 'n' && b == 'a' && c == 'n')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  if (!acceptedByReader(raw)) return 0;

  netcalc::testing::MemoryFileSystem files;
  files.files["net.dat"] = raw;
  netcalc::testing::ScriptedConsole console;
  netcalc::testing::MemoryPrinter printer;
  std::ostringstream errors;
  NetcalcHost host{console, files, printer, errors, [](char) -> std::unique_ptr<SwapFileHost> {
                     return std::make_unique<netcalc::testing::MemorySwapHost>();
                   }};
  RealPhases phases;
  BudgetWatch watch;
  setSweepWatch(&watch);
  int status = -1;
  try {
    status = runNetcalc({"net.dat"}, host, phases);
  } catch (const OverBudget&) {
    setSweepWatch(nullptr);
    return 0;
  }
  setSweepWatch(nullptr);
  if (status == kStatusDataFault) {
    if (errors.str().empty()) __builtin_trap();  // a fault without its message
    return 0;
  }
  if (status != kStatusOk) __builtin_trap();
  const auto report = files.files.find("net.out");
  if (report == files.files.end() || report->second.empty()) __builtin_trap();
  // The values follow the section heading (ESC M, line end, "N"); the header lines before
  // it are the data file's own text.
  const std::size_t values = report->second.rfind("\033M\r\nN");
  if (values == std::string::npos) __builtin_trap();
  if (holdsNonNumber(std::string_view(report->second).substr(values))) __builtin_trap();
  return 0;
}
