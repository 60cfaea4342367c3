// The fuzz targets' bound on one input's calculation: an iteration that still moves after
// kSecondsPerInput is left unfinished (its time is not a fault, only its end is).
#ifndef TESTS_FUZZ_BUDGET_WATCH_H_
#define TESTS_FUZZ_BUDGET_WATCH_H_

#include <chrono>
#include <string_view>

#include "calc/model/sweep_guard.h"

namespace netcalc::fuzz {

constexpr double kSecondsPerInput = 2.0;

// Thrown through the calculation when the input's time is up.
struct OverBudget {};

// Ends an iteration (by throwing OverBudget) once the input has had its time.
class BudgetWatch : public SweepWatch {
 public:
  double seconds() override {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (start_ < 0) start_ = now;
    if (now - start_ > kSecondsPerInput) throw OverBudget{};
    return now;
  }
  void show(std::string_view) override {}

 private:
  double start_ = -1;
};

}  // namespace netcalc::fuzz

#endif  // TESTS_FUZZ_BUDGET_WATCH_H_
