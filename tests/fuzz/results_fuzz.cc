// libFuzzer target for the whole run with every result file: the run driver with the real
// phases goes from reading to the report, the export copy, the JSON, the two CSV tables, the
// SVG schematic and the HTML page, all in memory (files, swap file, console and printer).
// One source, three targets by GASNET_FUZZ_MODE: results_fuzz (0, the default
// calculation), results_precise_fuzz (1, --precise --verify) and results_large_fuzz (2,
// --large), so that each mode has a corpus and figures of its own.
//
// The input is the data file; a side file of node positions NAME.xy follows it when the
// input holds kSideFileMark (the bytes after its first occurrence). Any input must end in a
// fault with its message and status 1, or in status 0 with every file written, none of them
// holding a value that is not a number ("inf", "nan"), the JSON valid and without null (no
// field of its schema may be null), the SVG and HTML valid UTF-8 without C0 control bytes
// other than tab, CR and LF. Before the run every "inf" and "nan" of the data file (in any
// case) is broken up, so that the header lines, which the results repeat, cannot hold one:
// neither is a number the reader takes, so the file reads as it did. A calculation that still
// moves after kSecondsPerInput is left unfinished: its time is not a fault, only its end is.
// Build with -DGASNET_FUZZ=ON under clang; tests/fuzz/run.sh runs it.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "calc/driver/real_phases.h"
#include "calc/driver/run_driver.h"
#include "calc/model/fatal.h"
#include "calc/model/sweep_guard.h"
#include "tests/calc/fakes.h"
#include "tests/fuzz/budget_watch.h"

#ifndef GASNET_FUZZ_MODE
#define GASNET_FUZZ_MODE 0
#endif

namespace {

using namespace netcalc;

constexpr std::string_view kSideFileMark = "\n@xy\n";

using fuzz::BudgetWatch;
using fuzz::OverBudget;

CalculationOptions modeOptions() {
  CalculationOptions c;
  c.precise = GASNET_FUZZ_MODE == 1;
  c.verify = GASNET_FUZZ_MODE == 1;
  c.large = GASNET_FUZZ_MODE == 2;
  return c;
}

char lower(char c) { return static_cast<char>(c | 0x20); }

// Where "inf" or "nan" (in any case) begins in text, or npos.
std::size_t nonNumberAt(std::string_view text) {
  for (std::size_t k = 0; k + 3 <= text.size(); ++k) {
    const char a = lower(text[k]), b = lower(text[k + 1]), c = lower(text[k + 2]);
    if ((a == 'i' && b == 'n' && c == 'f') || (a == 'n' && b == 'a' && c == 'n')) return k;
  }
  return std::string_view::npos;
}

void breakNonNumbers(std::string& text) {
  for (std::size_t at = nonNumberAt(text); at != std::string::npos; at = nonNumberAt(text)) {
    text[at + 1] = '_';
  }
}

bool validUtf8(std::string_view s) {
  std::size_t k = 0;
  while (k < s.size()) {
    const auto b = static_cast<unsigned char>(s[k]);
    std::size_t length = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++k;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, code = b & 0x07u;
    } else {
      return false;
    }
    if (k + length > s.size()) return false;
    for (std::size_t j = 1; j < length; ++j) {
      const auto c = static_cast<unsigned char>(s[k + j]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    k += length;
  }
  return true;
}

bool controlFree(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
  }
  return true;
}

// No null and no number that is not finite anywhere in the document.
bool onlyFiniteValues(const nlohmann::json& j) {
  if (j.is_null()) return false;
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_structured()) {
    for (const nlohmann::json& item : j) {
      if (!onlyFiniteValues(item)) return false;
    }
  }
  return true;
}

// Says which check failed (the finding's kind, in the log), then ends as a crash.
// context: the bytes where it lies, when there is a place to show.
[[noreturn]] void finding(const char* what, const std::string& file,
                          std::string_view context = {}) {
  std::fprintf(stderr, "results_fuzz: %s: %s\n", file.c_str(), what);
  if (!context.empty()) {
    std::fprintf(stderr, "results_fuzz: at '%.*s'\n", static_cast<int>(context.size()),
                 context.data());
  }
  __builtin_trap();
}

// The file's bytes; a finding when the run did not write it.
const std::string& written(const netcalc::testing::MemoryFileSystem& files,
                           const std::string& name) {
  const auto it = files.files.find(name);
  if (it == files.files.end()) finding("not written", name);
  return it->second;
}

void checkResults(const netcalc::testing::MemoryFileSystem& files) {
  const std::string& report = written(files, "net.out");
  if (report.empty()) finding("empty", "net.out");
  for (const auto& [name, bytes] : files.files) {
    if (name == "net.dat" || name == "net.xy") continue;
    if (const std::size_t at = nonNumberAt(bytes); at != std::string::npos) {
      const std::size_t from = at < 60 ? 0 : at - 60;
      finding("inf or nan", name, std::string_view(bytes).substr(from, 120));
    }
  }
  const nlohmann::json json = nlohmann::json::parse(written(files, "net.json"), nullptr, false);
  if (json.is_discarded()) finding("not JSON", "net.json");
  if (!onlyFiniteValues(json)) finding("null or a number not finite", "net.json");
  written(files, "net.sections.csv");
  written(files, "net.nodes.csv");
  for (const char* markup : {"net.svg", "net.html"}) {
    const std::string& text = written(files, markup);
    if (!validUtf8(text)) finding("not UTF-8", markup);
    if (!controlFree(text)) finding("a C0 control byte", markup);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  netcalc::testing::MemoryFileSystem files;
  if (const std::size_t mark = raw.find(kSideFileMark); mark != std::string::npos) {
    files.files["net.xy"] = raw.substr(mark + kSideFileMark.size());
    raw.resize(mark);
  }
  breakNonNumbers(raw);
  files.files["net.dat"] = raw;
  netcalc::testing::ScriptedConsole console;
  netcalc::testing::MemoryPrinter printer;
  std::ostringstream errors;
  NetcalcHost host{console, files, printer, errors, [](char) -> std::unique_ptr<SwapFileHost> {
                     return std::make_unique<netcalc::testing::MemorySwapHost>();
                   }};
  RunOptions options;
  options.quiet = true;
  options.calculation = modeOptions();
  options.results.json = true;
  options.results.csvPrefix = "net";
  options.results.svg = true;
  options.results.htmlPath = "net.html";
  RealPhases phases;
  BudgetWatch watch;
  setSweepWatch(&watch);
  int status = -1;
  try {
    status = runNetcalc({"net.dat"}, host, phases, options);
  } catch (const OverBudget&) {
    setSweepWatch(nullptr);
    return 0;
  }
  setSweepWatch(nullptr);
  if (status == kStatusDataFault) {
    if (errors.str().empty()) finding("a fault without its message", "standard error");
    return 0;
  }
  if (status != kStatusOk) finding("an exit status other than 0 and 1", "run");
  checkResults(files);
  return 0;
}
