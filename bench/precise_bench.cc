// The precise solver on town networks of 10^3, 10^4 and 10^5 sections: building the network
// structure, the symbolic analysis of the matrix, and one steady-state solve from a
// size-free start; and reading the town's data file. Counters: Newton steps and nodes.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/town_network.h"
#include "calc/host/dos_text.h"
#include "calc/input/reader.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"

namespace netcalc::bench {
namespace {

const NetworkRecords& town(int sections) {
  static std::map<int, NetworkRecords> towns;
  auto it = towns.find(sections);
  if (it == towns.end()) it = towns.emplace(sections, generateTown(sections, 4, 14)).first;
  return it->second;
}

// The data file of a check of the town read as netcalc --large reads it.
void readTown(benchmark::State& state) {
  const std::string text = townDataFile(town(static_cast<int>(state.range(0))), false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(readNetworkFile(decodeDosText(text), kLargeLimits));
  }
}

void buildNetwork(benchmark::State& state) {
  const NetworkRecords& records = town(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NetworkFault fault;
    benchmark::DoNotOptimize(buildPipeNetwork(records, fault));
  }
}

void analyseMatrix(benchmark::State& state) {
  NetworkFault fault;
  const PipeNetwork net = buildPipeNetwork(town(static_cast<int>(state.range(0))), fault);
  for (auto _ : state) {
    SteadyStateSolver solver(net);
    benchmark::DoNotOptimize(&solver);
  }
}

void solve(benchmark::State& state) {
  NetworkFault fault;
  const PipeNetwork net = buildPipeNetwork(town(static_cast<int>(state.range(0))), fault);
  SteadyStateSolver solver(net);
  int steps = 0;
  for (auto _ : state) {
    SteadyState s;
    solver.solve(s);
    steps = s.stats.iterations;
  }
  state.counters["newtonSteps"] = steps;
  state.counters["nodes"] = net.nodeCount();
}

BENCHMARK(readTown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(buildNetwork)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(analyseMatrix)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(solve)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace netcalc::bench
