// The results of --large gathered into the one results structure: a value that the 32-bit
// results cannot hold reaches no writer, in any mode of the calculation.
#include "calc/results/large_results.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "calc/driver/real_phases.h"
#include "calc/driver/run_driver.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/precise/large_calculation.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

// A check of the chain 1-2-3 fed at node 1; section 2-3 carries a path load of 1e25 m3/h,
// a number for the reader and a total flow within the range of float. Section 1-2 carries
// all of it: q^1.75 alone is 10^43.75, so the loss of 1-2 (and the pressure at node 2) lies
// far beyond the 3.4e38 of a float: section 1 is the first record whose pressure cannot be
// held.
const std::string kOverflowingLoad =
    "a\nb\nc\nd\ne\nf\ng\n"
    "2 0 .73 .0000145 1.1 0 1 0 1 2\n"
    "1 2 0 100 2 2\n"
    "2 3 1e25 100 2 2\n"
    "1 300 1000\n"
    "57 3\n76 3\n";

TEST(LargeResultsTest, AValueBeyondTheRangeOfFloatIsTheFaultOfItsSection) {
  const LargeNetworkFile file = readNetworkFile(kOverflowingLoad, kLargeLimits);
  testing::ScriptedConsole console;
  const LargeResult result = calculateLarge(file, console);
  try {
    gatherLargeResults(file, result.network, result.state.flow, result.state.pressure);
    ADD_FAILURE() << "gathered";
  } catch (const FatalError& fault) {
    EXPECT_EQ(fault.status(), kStatusDataFault);
    EXPECT_EQ(fault.message(), "Ошибка в записи участка 1\n");
  }
}

struct Outcome {
  int status = -1;
  std::string errors;
  testing::MemoryFileSystem files;
};

// The whole run of net.dat in memory, with every result file asked for.
Outcome runWithResults(const std::string& data, const CalculationOptions& calculation) {
  Outcome run;
  run.files.files["net.dat"] = data;
  testing::ScriptedConsole console;
  testing::MemoryPrinter printer;
  std::ostringstream errors;
  NetcalcHost host{console, run.files, printer, errors, [](char) -> std::unique_ptr<SwapFileHost> {
                     return std::make_unique<testing::MemorySwapHost>();
                   }};
  RunOptions options;
  options.quiet = true;
  options.calculation = calculation;
  options.results.json = true;
  options.results.csvPrefix = "net";
  options.results.svg = true;
  options.results.htmlPath = "net.html";
  RealPhases phases;
  run.status = runNetcalc({"net.dat"}, host, phases, options);
  run.errors = errors.str();
  return run;
}

struct Mode {
  const char* name;
  CalculationOptions calculation;
};
const Mode kModes[] = {{"default", {}}, {"precise", {.precise = true}}, {"large", {.large = true}}};

// Status 1 with a message, and no report, JSON, CSV, SVG or HTML written, whichever
// calculation runs.
TEST(LargeResultsTest, NoWriterRunsOnAResultThatCannotBeHeldInAnyMode) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Outcome run = runWithResults(kOverflowingLoad, mode.calculation);
    EXPECT_EQ(run.status, kStatusDataFault);
    EXPECT_FALSE(run.errors.empty());
    EXPECT_EQ(run.files.files.size(), 1u) << "only the data file";
  }
}

// A NUL byte ends its header line in every mode: the JSON gives the same header (its lines
// without their line ends), and no written file holds the NUL.
TEST(LargeResultsTest, AHeaderLineWithANulByteIsTheSameLineInEveryMode) {
  using namespace std::string_literals;
  const std::string data = "Gor\0gaz\nb\nc\nd\ne\nf\ng\n"s +
                           "2 0 .73 .0000145 1.1 0 1 0 1 2\n1 2 10 100 2 2\n2 3 10 100 2 2\n" +
                           "1 300 1000\n57 3\n76 3\n";
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Outcome run = runWithResults(data, mode.calculation);
    ASSERT_EQ(run.status, kStatusOk) << run.errors;
    for (const auto& [name, bytes] : run.files.files) {
      if (name != "net.dat") {
        EXPECT_EQ(bytes.find('\0'), std::string::npos) << name;
      }
    }
    const nlohmann::json json = nlohmann::json::parse(run.files.files.at("net.json"));
    EXPECT_EQ(json["network"]["header"],
              nlohmann::json::array({"Gor", "b", "c", "d", "e", "f", "g"}));
  }
}

}  // namespace
}  // namespace netcalc
