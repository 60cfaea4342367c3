// The design of a large network where the refinement's walk ends at a section that may not
// grow: the sections that raise the lowest pressure are found by the steady state's
// linearisation, or, when none may grow, the design ends below its target.
#include "calc/precise/large_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "calc/input/reader.h"
#include "fakes.h"

namespace netcalc {
namespace {

// Supply point at node 1 (300 kgf/m2), minimum 200, 150 m3/h taken at node 2. Section 1-2
// (57 x 3, 100 m) is fixed; 1-3 and 3-2 (100 m each) have the flag `aroundFlag`. The
// size-free flows send 256/257 of the load along 1-2, so the walk from node 2 looks first at
// 1-2 (it comes first and carries the most), cannot enlarge it, and skips 3-2 for its
// smaller flow: the walk finds nothing. With every section at 57 x 3 the two ways share the
// load as q1^1.75 = 2 q2^1.75, q1 = 1.486 q2 = 89.7 m3/h, and 1-2 loses about
// 5.79 x 8.97^1.75 = 270 kgf/m2 (5.79 at 10 m3/h), far below the target of 196 at node 2;
// with 1-3 and 3-2 at 108 x 4 (10 cm) the way round carries most of it and loses less than
// 2 x 5.79 x 15^1.75 x (5.1 / 10)^4.75 = 54.
std::string network(int aroundFlag) {
  const std::string flag = std::to_string(aroundFlag);
  return "a\nb\nc\nd\ne\nf\ng\n"
         "3 0 .73 .0000145 1.1 200 1 1 1 4\n"
         "1 2 0 100 1 1\n"
         "1 3 0 100 1 " +
         flag + "\n3 2 0 100 1 " + flag +
         "\n"
         "1 300 1000\n"
         "2 150\n"
         "57 3\n76 3\n89 3\n108 4\n";
}

TEST(LargeCalculationTest, AWalkThatFindsNothingGivesWayToTheSectionsThatRaiseTheLowest) {
  struct Case {
    int aroundFlag;
    bool meets;
  };
  const Case cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    const LargeNetworkFile file = readNetworkFile(network(c.aroundFlag), kLargeLimits);
    testing::ScriptedConsole console;
    const LargeResult result = calculateLarge(file, console);
    const double lowest =
        *std::min_element(result.state.pressure.begin(), result.state.pressure.end());
    const double target = static_cast<float>(0.98 * 200.0f);
    EXPECT_EQ(result.meetsTarget, c.meets) << c.aroundFlag;
    EXPECT_EQ(lowest >= target, c.meets) << c.aroundFlag << " lowest " << lowest;
    EXPECT_EQ(result.network.sectionPipe[0], 1) << "the fixed section keeps its size";
    if (c.meets) {
      EXPECT_GT(result.passes, 0);
      EXPECT_GT(result.network.sectionPipe[1] + result.network.sectionPipe[2], 2);
    }
  }
}

}  // namespace
}  // namespace netcalc
