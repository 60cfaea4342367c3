// The iteration guard: exact cycles refused as soon as Brent's method can see them, moving
// states let through up to the bound, and the progress line on long runs.
#include "calc/model/sweep_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calc/model/fatal.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

constexpr char kFault[] = "не сходится\n";

// Runs a guard over the states x(n) = step(x(n - 1)) from x(0) = 0 until it refuses, and
// returns the sweep at which it did (0 when it let `sweeps` of them through).
template <typename Step>
long refusedAt(long bound, long sweeps, Step step) {
  SweepGuard guard(kFault, bound, nullptr);
  int64_t x = 0;
  try {
    for (long n = 1; n <= sweeps; ++n) {
      x = step(x);
      guard.afterSweep({stateBytes(x)}, 1.0);
    }
  } catch (const FatalError& fault) {
    EXPECT_EQ(fault.status(), kStatusDataFault);
    EXPECT_EQ(fault.message(), kFault);
    return guard.sweeps();
  }
  return 0;
}

TEST(SweepGuardTest, ACycleIsRefusedWithinTwiceItsStartAndLengthOverFewSweeps) {
  // States 0, 1, ..., M - 1 once, then M, ..., M + L - 1 for ever. Brent's method keeps the
  // state at sweeps 1, 2, 4, ... and sees the cycle once a state kept within it is met
  // again: by sweep 2 max(M, L) + L at the latest.
  struct Case {
    int64_t start, length;
  };
  for (const Case c :
       {Case{1, 1}, Case{0, 2}, Case{5, 3}, Case{1000, 1}, Case{3, 700}, Case{40000, 25000}}) {
    SCOPED_TRACE(::testing::Message() << "M " << c.start << ", L " << c.length);
    const long at = refusedAt(10000000, 10000000, [&](int64_t x) {
      const int64_t next = x + 1;
      return next < c.start + c.length ? next : c.start;
    });
    ASSERT_GT(at, 0);
    EXPECT_GE(at, c.start + c.length);  // no state has repeated before
    EXPECT_LE(at, 2 * std::max(c.start, c.length) + c.length);
  }
}

TEST(SweepGuardTest, StatesThatKeepMovingGoOnUpToTheBound) {
  EXPECT_EQ(refusedAt(100000, 99999, [](int64_t x) { return x + 1; }), 0);
  EXPECT_EQ(refusedAt(100000, 200000, [](int64_t x) { return x + 1; }), 100000);
}

TEST(SweepGuardTest, StatesOfSeveralPartsAreComparedWhole) {
  // The first part cycles with length 2, the second keeps moving: no cycle of the whole.
  SweepGuard guard(kFault, 1000000, nullptr);
  std::vector<float> flows = {1.0f, 2.0f};
  int32_t count = 0;
  for (int n = 0; n < 5000; ++n) {
    std::swap(flows[0], flows[1]);
    ++count;
    guard.afterSweep({stateBytes(flows.data(), flows.size()), stateBytes(count)}, 0.5);
  }
  // Once the second part stops as well, the cycle of the first is found.
  testing::expectFatal(
      [&] {
        for (int n = 0; n < 5000; ++n) {
          std::swap(flows[0], flows[1]);
          guard.afterSweep({stateBytes(flows.data(), flows.size()), stateBytes(count)}, 0.5);
        }
      },
      kStatusDataFault, kFault);
}

// A clock that the test moves, and the progress text as shown.
class FakeWatch : public SweepWatch {
 public:
  double now = 100.0;
  std::string shown;
  double seconds() override { return now; }
  void show(std::string_view utf8) override { shown.append(utf8); }
};

TEST(SweepGuardTest, LongRunsShowTheirProgressInPlaceAboutOnceASecondAndWipeItAtTheEnd) {
  FakeWatch watch;
  setSweepWatch(&watch);
  {
    SweepGuard guard(kFault, 1000000, "итерация %ld, поправка %.3g");
    int32_t x = 0;
    // 1/8 s a sweep: nothing in the first second, then one line a second.
    for (int n = 1; n <= 20; ++n) {
      ++x;
      watch.now += 0.125;
      guard.afterSweep({stateBytes(x)}, n == 8 ? 0.25 : 12.5);
    }
    EXPECT_EQ(watch.shown, "\rитерация 8, поправка 0.25\rитерация 16, поправка 12.5");
    watch.shown.clear();
  }
  // The longest line shown (26 characters) is wiped.
  EXPECT_EQ(watch.shown, "\r" + std::string(26, ' ') + "\r");
  watch.shown.clear();
  {
    // A short iteration shows nothing at all.
    SweepGuard guard(kFault, 1000000, "итерация %ld, поправка %.3g");
    int32_t x = 1;
    guard.afterSweep({stateBytes(x)}, 1.0);
  }
  EXPECT_EQ(watch.shown, "");
  setSweepWatch(nullptr);
}

// After 10 s the line also says what to do instead of waiting; before, it does not.
TEST(SweepGuardTest, AfterTenSecondsTheProgressLineAddsItsHint) {
  FakeWatch watch;
  setSweepWatch(&watch);
  {
    SweepGuard guard(kFault, 1000000, "итерация %ld", " - долго");
    for (int32_t x = 1; x <= 11; ++x) {
      watch.now += 1.0;  // a second a sweep: a line after every one from the first second on
      guard.afterSweep({stateBytes(x)}, 1.0);
    }
    EXPECT_EQ(watch.shown.find("итерация 9 - долго"), std::string::npos);
    EXPECT_NE(watch.shown.find("\rитерация 9\rитерация 10 - долго\rитерация 11 - долго"),
              std::string::npos)
        << watch.shown;
  }
  setSweepWatch(nullptr);
}

}  // namespace
}  // namespace netcalc
