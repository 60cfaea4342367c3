// The precise engine's design of a network of the model (--precise): every enlargement is
// the section whose next size raises the pressures below the target most for its steel
// (here those of the dead end, which only the first section can raise), so the passes
// go on where the exact method's upstream walk ends, and end below the target only when no
// section may grow or none would help.
#include <gtest/gtest.h>

#include <string>

#include "calc/model/network_model.h"
#include "tests/calc/design_networks.h"

namespace netcalc {
namespace {

// Supply point 1 at 300 kgf/m2 -> 2 (1000 m, pipe size 1, flag `flag`) -> 3 (100 m, the
// smallest size, fixed), a consumer of `flow` m3/h at node 3; minimum 150 kgf/m2, so the
// target is 147. The dead end 2 -> 3 is fixed: the walk from node 3 looks at nothing else.
std::string chain(int flag, int flow) {
  return " a\r\n b\r\n c\r\n d\r\nн/д\r\n 1 \r\n 01.01.2024\r\n"
         " 2  0  .73  .0000145  1.1  150  1  1  1  4 \r\n"
         " 1  2  0  1000  1  " +
         std::to_string(flag) +
         " \r\n"
         " 2  3  0  100  1  1 \r\n"
         " 1  300  1000 \r\n"
         " 3  " +
         std::to_string(flow) +
         " \r\n"
         " 57  3 \r\n 76  3 \r\n 89  3 \r\n 108  4 \r\n";
}

TEST(PreciseDesignTest, EnlargesWhereTheWalkWouldEndBelowTheTarget) {
  // Losses by size at 1000 m (refinement_test.cc: 57.92, 12.68, 5.62 kgf/m2 for 10 m3/h,
  // sizes 1 to 3), about 6.8 times as much at 30 m3/h (flow to the power 1.75): size 1
  // loses about 396, size 2 about 87; the fixed 100 m of size 1 about 40 at 30 m3/h and 325
  // at 100 m3/h, more than the 153 that the target leaves.
  struct Case {
    int flag;
    int flow;
    int sizeFirst;  // the final size of 1 -> 2
    bool meets;
  };
  const Case cases[] = {
      {kNewSection, 30, 2, true},   // 300 - 87 - 40 = 173 >= 147
      {kExisting, 30, 2, true},     // an existing pipe still grows (weight 0.43)
      {kNewFixed, 30, 1, false},    // nothing may grow
      {kNewSection, 100, 4, false}  // grown to the largest size, still below
  };
  for (const Case& c : cases) {
    const testing::ModelDesign d = testing::designOfModel(chain(c.flag, c.flow), true);
    EXPECT_EQ(d.size[0], c.sizeFirst) << "flag " << c.flag << " flow " << c.flow;
    EXPECT_EQ(d.size[1], 1) << "the fixed section never grows";
    EXPECT_EQ(d.lowest >= 147.0, c.meets) << d.lowest;
    EXPECT_EQ(d.belowTarget, !c.meets);
  }
  // The loop balancing's passes end at the walk's end as they always have.
  const testing::ModelDesign exact = testing::designOfModel(chain(kNewSection, 30), false);
  EXPECT_EQ(exact.size[0], 1);
  EXPECT_LT(exact.lowest, 147.0);
  EXPECT_TRUE(exact.belowTarget);
}

}  // namespace
}  // namespace netcalc
