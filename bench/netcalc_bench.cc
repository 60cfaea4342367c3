// Timings of whole design and check calculations on generated networks, and of each heavy
// phase alone. A calculation runs the phases in the run driver's order, from the data
// file's text to the report, with the swap file, the files and the console in memory.
// A phase alone starts each iteration from the state the phases before it left.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>

#include "bench/calculation.h"
#include "bench/network_generator.h"
#include "calc/results/node_positions.h"
#include "calc/results/schematic.h"

namespace netcalc::bench {
namespace {

const char* const kNetworks[] = {"grid100", "grid400", "grid1798", "tree1798"};

const std::string& dataText(const std::string& name, Calculation calculation) {
  static std::map<std::pair<std::string, Calculation>, std::string> texts;
  auto key = std::make_pair(name, calculation);
  auto it = texts.find(key);
  if (it == texts.end()) it = texts.emplace(key, generateNamed(name, calculation)).first;
  return it->second;
}

// A whole calculation, from the text of the data file to the report and the export.
void wholeCalculation(benchmark::State& state, std::string name, Calculation calculation) {
  const std::string& text = dataText(name, calculation);
  Calc calc;
  calc.dataFileName = name + ".dat";
  calc.files.files[calc.dataFileName] = text;
  for (auto _ : state) {
    for (int p = 0; p < static_cast<int>(Phase::kEnd); ++p) {
      calc.runPhase(static_cast<Phase>(p), text);
    }
    benchmark::DoNotOptimize(calc.model.sectionFlow.data());
  }
  state.counters["refinementPasses"] = calc.refinementStats.passes;
  state.counters["balancings"] = calc.refinementStats.balancing.balancings;
  state.counters["balancingSweeps"] = static_cast<double>(calc.refinementStats.balancing.sweeps);
  state.counters["flowSweeps"] = calc.flowStats.sweeps;
  state.counters["sizingSweeps"] = calc.pipeStats.sweeps;
  state.counters["sections"] = calc.model.lastSection - 1;
  state.counters["loops"] = calc.model.lastSection - calc.model.nodeCount;
}

// One phase alone: the phases before it run once, and every iteration starts again from
// the model and swap file they left.
void onePhase(benchmark::State& state, std::string name, Calculation calculation, Phase phase) {
  const std::string& text = dataText(name, calculation);
  Calc calc;
  calc.dataFileName = name + ".dat";
  calc.files.files[calc.dataFileName] = text;
  Phase before = phase == Phase::kBalance ? Phase::kRefine : phase;
  for (int p = 0; p < static_cast<int>(before); ++p) calc.runPhase(static_cast<Phase>(p), text);
  if (phase == Phase::kBalance) calc.loadBalanceInputs();
  NetworkModel model = calc.model;
  std::string bytes = calc.host.bytes;
  for (auto _ : state) {
    state.PauseTiming();
    calc.model = model;
    if (!calc.store.isOpen()) {
      int16_t unused = 0;
      calc.store.swapBlock(&unused, -1);  // opens the file, as the first transfer does
    }
    calc.host.bytes = bytes;
    state.ResumeTiming();
    if (phase == Phase::kBalance) {
      calc.balanceAlone();
    } else {
      calc.runPhase(phase, text);
    }
    benchmark::DoNotOptimize(calc.model.sectionFlow.data());
  }
  if (phase == Phase::kRefine) {
    state.counters["refinementPasses"] = calc.refinementStats.passes;
    state.counters["balancings"] = calc.refinementStats.balancing.balancings;
    state.counters["balancingSweeps"] = static_cast<double>(calc.refinementStats.balancing.sweeps);
  }
  if (phase == Phase::kBalance) {
    // Sweeps of one balancing: the counter runs over every iteration.
    state.counters["balancingSweeps"] =
        static_cast<double>(calc.balanceStats.sweeps) / std::max(calc.balanceStats.balancings, 1);
  }
  if (phase == Phase::kFlows) state.counters["flowSweeps"] = calc.flowStats.sweeps;
  if (phase == Phase::kPipes) state.counters["sizingSweeps"] = calc.pipeStats.sweeps;
}

// The schematic of a calculated design: the layout by neato alone, the drawing alone from
// its positions, and both, as --svg runs them for a data file without a side file.
enum class SchematicStep { kLayout, kDraw, kBoth };

void schematic(benchmark::State& state, std::string name, SchematicStep step) {
  const std::string& text = dataText(name, Calculation::kDesign);
  Calc calc;
  calc.dataFileName = name + ".dat";
  calc.files.files[calc.dataFileName] = text;
  for (int p = 0; p <= static_cast<int>(Phase::kRefine); ++p) {
    calc.runPhase(static_cast<Phase>(p), text);
  }
  const NetworkResults results = gatherResults(calc.model, calc.store);
  const NodePositions laidOut = layoutNodes(results, {});
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (step == SchematicStep::kDraw) {
      bytes = schematicSvg(results, laidOut).size();
    } else {
      const NodePositions positions = layoutNodes(results, {});
      if (step == SchematicStep::kBoth) bytes = schematicSvg(results, positions).size();
      benchmark::DoNotOptimize(positions.size());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["sections"] = static_cast<double>(results.sections.size());
  state.counters["nodes"] = static_cast<double>(results.nodes.size());
  if (bytes != 0) state.counters["svgBytes"] = static_cast<double>(bytes);
}

void registerAll() {
  for (const char* name : kNetworks) {
    const std::pair<const char*, SchematicStep> steps[] = {{"layout", SchematicStep::kLayout},
                                                           {"draw", SchematicStep::kDraw},
                                                           {"svg", SchematicStep::kBoth}};
    for (const auto& [label, step] : steps) {
      benchmark::RegisterBenchmark((std::string("schematic/") + label + "/" + name).c_str(),
                                   schematic, name, step)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const char* name : kNetworks) {
    for (Calculation calculation : {Calculation::kDesign, Calculation::kCheck}) {
      std::string label =
          std::string(calculation == Calculation::kDesign ? "design/" : "check/") + name;
      benchmark::RegisterBenchmark(("whole/" + label).c_str(), wholeCalculation, name, calculation)
          ->Unit(benchmark::kMillisecond);
      for (Phase phase : {Phase::kRead, Phase::kAnalyse, Phase::kLoops, Phase::kFlows,
                          Phase::kPipes, Phase::kBalance, Phase::kRefine, Phase::kReport}) {
        bool sizingPhase = phase == Phase::kFlows || phase == Phase::kPipes;
        if (sizingPhase && calculation == Calculation::kCheck) continue;
        benchmark::RegisterBenchmark((std::string(phaseName(phase)) + "/" + label).c_str(),
                                     onePhase, name, calculation, phase)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace
}  // namespace netcalc::bench

int main(int argc, char** argv) {
  netcalc::bench::registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
