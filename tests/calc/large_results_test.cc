// The results of --large gathered into the one results structure: a value that the 32-bit
// results cannot hold reaches no writer, in any mode of the calculation.
#include "calc/results/large_results.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "calc/driver/real_phases.h"
#include "calc/driver/run_driver.h"
#include "calc/model/fatal.h"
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
  const LargeNetworkFile file = readLargeNetworkText(kOverflowingLoad);
  testing::ScriptedConsole console;
  const LargeResult result = calculateLarge(file, console);
  try {
    gatherLargeResults(file, result);
    ADD_FAILURE() << "gathered";
  } catch (const FatalError& fault) {
    EXPECT_EQ(fault.status(), kStatusDataFault);
    EXPECT_EQ(fault.message(), "Ошибка в записи участка 1\n");
  }
}

// The whole run with every result file asked for: status 1 with a message, and no report,
// JSON, CSV, SVG or HTML written, whichever calculation runs.
TEST(LargeResultsTest, NoWriterRunsOnAResultThatCannotBeHeldInAnyMode) {
  struct Mode {
    const char* name;
    CalculationOptions calculation;
  };
  const Mode modes[] = {
      {"default", {}}, {"precise", {.precise = true}}, {"large", {.large = true}}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    testing::MemoryFileSystem files;
    files.files["net.dat"] = kOverflowingLoad;
    testing::ScriptedConsole console;
    testing::MemoryPrinter printer;
    std::ostringstream errors;
    NetcalcHost host{console, files, printer, errors, [](char) -> std::unique_ptr<SwapFileHost> {
                       return std::make_unique<testing::MemorySwapHost>();
                     }};
    RunOptions options;
    options.calculation = mode.calculation;
    options.results.json = true;
    options.results.csvPrefix = "net";
    options.results.svg = true;
    options.results.htmlPath = "net.html";
    RealPhases phases;
    EXPECT_EQ(runNetcalc({"net.dat"}, host, phases, options), kStatusDataFault);
    EXPECT_FALSE(errors.str().empty());
    EXPECT_EQ(files.files.size(), 1u) << "only the data file";
  }
}

}  // namespace
}  // namespace netcalc
