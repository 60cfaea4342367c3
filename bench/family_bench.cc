// Design and check times over many members of the six-supply-point family, whose design
// time depends on the seed far more than on the size of the network: one figure from one
// network says little. For every seed it runs the whole calculation (reader to report and
// export, in memory) a few times and keeps the fastest run (processor time), timing the initial flow
// distribution inside it; then it gives the median and the worst over the seeds.
//
//   family_bench [SEEDS [RUNS]]     seeds 1..SEEDS (default 12), RUNS runs each (default 3)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/calculation.h"
#include "bench/network_generator.h"

namespace netcalc::bench {
namespace {

// Processor time of this (single-threaded) process: on a machine that other work shares,
// wall-clock time says more about the others than about the calculation.
struct Clock {
  using duration = std::chrono::duration<double>;
  using time_point = double;
  static double now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }
};

struct Timing {
  double whole = 0;  // s, reader to report
  double flows = 0;  // s, the initial flow distribution alone
  int flowSweeps = 0;
  long searchSteps = 0;
};

double seconds(double d) { return d; }

Timing runOnce(const std::string& name, const std::string& text) {
  Calc calc;
  calc.dataFileName = name + ".dat";
  calc.files.files[calc.dataFileName] = text;
  Timing timing;
  const Clock::time_point start = Clock::now();
  for (int p = 0; p < static_cast<int>(Phase::kEnd); ++p) {
    const Clock::time_point before = Clock::now();
    calc.runPhase(static_cast<Phase>(p), text);
    if (static_cast<Phase>(p) == Phase::kFlows) timing.flows = seconds(Clock::now() - before);
  }
  timing.whole = seconds(Clock::now() - start);
  timing.flowSweeps = calc.flowStats.sweeps;
  timing.searchSteps = calc.flowStats.searchSteps;
  return timing;
}

Timing fastest(const std::string& name, const std::string& text, int runs) {
  Timing best = runOnce(name, text);
  for (int r = 1; r < runs; ++r) {
    const Timing t = runOnce(name, text);
    if (t.whole < best.whole) best = t;
  }
  return best;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double worst(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

}  // namespace
}  // namespace netcalc::bench

int main(int argc, char** argv) {
  using namespace netcalc::bench;
  const int seeds = argc > 1 ? std::atoi(argv[1]) : 12;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (seeds < 1 || runs < 1) {
    std::fprintf(stderr, "usage: %s [SEEDS [RUNS]]\n", argv[0]);
    return 2;
  }
  std::vector<double> design, check, flows, sweeps, perSweep;
  std::printf("%-14s %10s %10s %8s %10s %10s %10s\n", "network", "design s", "flows s", "sweeps",
              "steps", "us/sweep", "check s");
  for (int seed = 1; seed <= seeds; ++seed) {
    const std::string name = std::string(kSixSourceFamily) + "-" + std::to_string(seed);
    const Timing d = fastest(name, generateNamed(name, Calculation::kDesign), runs);
    const Timing c = fastest(name, generateNamed(name, Calculation::kCheck), runs);
    const double cost = d.flowSweeps > 0 ? 1e6 * d.flows / d.flowSweeps : 0.0;
    std::printf("%-14s %10.4f %10.4f %8d %10ld %10.2f %10.4f\n", name.c_str(), d.whole, d.flows,
                d.flowSweeps, d.searchSteps, cost, c.whole);
    design.push_back(d.whole);
    check.push_back(c.whole);
    flows.push_back(d.flows);
    sweeps.push_back(d.flowSweeps);
    perSweep.push_back(cost);
  }
  std::printf("%-14s %10.4f %10.4f %8.0f %10s %10.2f %10.4f\n", "median", median(design),
              median(flows), median(sweeps), "", median(perSweep), median(check));
  std::printf("%-14s %10.4f %10.4f %8.0f %10s %10.2f %10.4f\n", "worst", worst(design),
              worst(flows), worst(sweeps), "", worst(perSweep), worst(check));
  return 0;
}
