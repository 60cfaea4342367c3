// The balancing runs the corrections of a sweep level by level and four side by side; these
// tests hold it, to the bit, to the sweep as written (each source path, then each loop from
// the last chord down, every correction with the flows the one before it left) on town
// grids that go through graph analysis and loop formation as in a real calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/loop_formation.h"
#include "calc/model/fatal.h"
#include "calc/model/source_path.h"
#include "calc/solve/balancing.h"
#include "calc/solve/loss_law.h"
#include "tests/calc/analysis_fixture.h"
#include "tests/calc/solve_networks.h"

namespace netcalc {
namespace {

using testing::AnalysisBench;
using testing::ReadNetwork;

// The sweep as written. Returns the number of sweeps.
int balanceAsWritten(NetworkModel& model, const BalanceInputs& in) {
  auto law = [&](int16_t s) {
    return lossAndSlope(pipeLaw(model, in.innerDiameter[in.chosenPipe[s]]),
                        static_cast<double>(model.sectionLength[s]), model.sectionFlow[s]);
  };
  auto correction = [](float r, float g) { return r == 0.0f && g == 0.0f ? 0.0f : r / g; };
  std::vector<int16_t> path(kSectionCapacity);
  for (int sweeps = 1;; ++sweeps) {
    float largest = 0.0f;
    for (int j = 2; j <= model.sourceCount; ++j) {
      const int count = sourcePath(model, in.sourceNode[j], path.data());
      float r = in.sourcePressure[j] - in.supplyPressure;
      float g = 0.0f;
      for (int k = 0; k < count; ++k) {
        const LossAndSlope value = law(path[k]);
        r += value.loss;
        g += value.slope;
      }
      const float dq = correction(r, g);
      for (int k = 0; k < count; ++k) model.sectionFlow[path[k]] -= dq;
      largest = std::max(largest, std::fabs(dq));
    }
    int last = model.loopEntryCount;
    for (int c = model.lastSection; c > model.nodeCount; --c) {
      const int first = last - in.loopSize[c - model.nodeCount] + 1;
      float r = 0.0f;
      float g = 0.0f;
      float sigma = 1.0f;
      for (int k = last; k >= first; --k) {
        const LossAndSlope value = law(in.loopSections[k]);
        r += sigma * value.loss;
        g += value.slope;
        sigma = -sigma;
      }
      const float dq = correction(r, g);
      sigma = 1.0f;
      for (int k = last; k >= first; --k) {
        model.sectionFlow[in.loopSections[k]] -= sigma * dq;
        sigma = -sigma;
      }
      largest = std::max(largest, std::fabs(dq));
      last = first - 1;
    }
    if (!(largest > model.loadScale)) return sweeps;
  }
}

// A rows x columns street grid with some streets missing (it stays connected), a few dead
// ends, shuffled node numbers, section order and directions, and `sources` supply points.
ReadNetwork townGrid(std::mt19937& random, int rows, int columns, int sources) {
  std::uniform_int_distribution<int> length(20, 400);
  std::uniform_real_distribution<float> load(0.5f, 6.0f);
  std::uniform_int_distribution<int> percent(0, 99);
  const int corners = rows * columns;
  std::vector<std::pair<int, int>> streets;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (c + 1 < columns) streets.emplace_back(r * columns + c, r * columns + c + 1);
      if (r + 1 < rows) streets.emplace_back(r * columns + c, (r + 1) * columns + c);
    }
  }
  std::shuffle(streets.begin(), streets.end(), random);
  std::vector<int> root(corners);
  std::iota(root.begin(), root.end(), 0);
  auto find = [&](int n) {
    while (root[n] != n) n = root[n];
    return n;
  };
  std::vector<std::pair<int, int>> kept;
  for (const auto& [a, b] : streets) {
    const bool joins = find(a) != find(b);
    if (joins) root[find(a)] = find(b);
    if (joins || percent(random) < 80) kept.emplace_back(a, b);
  }
  int nodes = corners;
  for (int d = 0; d < corners / 8; ++d) kept.emplace_back(percent(random) % corners, nodes++);

  std::vector<int16_t> number(nodes);
  std::iota(number.begin(), number.end(), 1);
  std::shuffle(number.begin(), number.end(), random);
  std::shuffle(kept.begin(), kept.end(), random);
  ReadNetwork net;
  net.minPressure = 0;
  for (auto [a, b] : kept) {
    if (percent(random) < 50) std::swap(a, b);
    net.sections.push_back(
        {number[a], number[b], load(random), static_cast<int16_t>(length(random)), 1, kNewFixed});
  }
  net.sources.clear();
  for (int s = 0; s < sources; ++s) {
    net.sources.push_back(
        {number[percent(random) * corners / 100], 300.0f - static_cast<float>(s) * 7.5f, 1000.0f});
  }
  return net;
}

TEST(BalancingOrderTest, LevelsAndLanesGiveTheFlowsOfTheSweepAsWritten) {
  std::mt19937 random(4242);
  const struct {
    int rows, columns, sources;
  } grids[] = {{2, 2, 1}, {3, 4, 2},   {5, 5, 1},   {6, 7, 3},
               {9, 8, 2}, {12, 13, 4}, {16, 15, 3}, {26, 27, 3}};
  int compared = 0;
  long totalSweeps = 0;
  for (const auto& grid : grids) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(::testing::Message()
                   << grid.rows << " x " << grid.columns << ", attempt " << attempt);
      AnalysisBench bench;
      bench.read(townGrid(random, grid.rows, grid.columns, grid.sources));
      try {
        analyseGraph(bench.model, bench.store);
        formLoops(bench.model, bench.store);
      } catch (const FatalError&) {
        continue;  // a supply point among the first nodes reached: no calculation to compare
      }
      SourceInts sourceNode{};
      SourceReals sourcePressure{};
      LoopEntries loopSections{};
      LoopSizes loopSize{};
      SectionReals nodePressure{};
      bench.store.load<kSourceNodeBlock>(sourceNode);
      bench.store.load<kSourcePressureBlock>(sourcePressure);
      bench.store.load<kLoopSectionsBlock>(loopSections);
      bench.store.load<kLoopSizeBlock>(loopSize);
      bench.store.load<kNodePressureBlock>(nodePressure);
      // Sizes of an assortment at random, so that the laws differ from section to section.
      NetworkModel& model = bench.model;
      testing::setWorkedExampleGas(model);
      model.pipeSizeCount = 4;
      PipeReals inner{};
      inner[1] = 5.1f, inner[2] = 7.0f, inner[3] = 8.3f, inner[4] = 10.0f;
      SectionInts chosenPipe{};
      std::uniform_int_distribution<int> size(1, 4);
      for (int s = 2; s <= model.lastSection; ++s)
        chosenPipe[s] = static_cast<int16_t>(size(random));
      const BalanceInputs inputs{inner,        chosenPipe, sourceNode,     sourcePressure,
                                 loopSections, loopSize,   nodePressure[1]};

      NetworkModel written = model;
      const int sweepsAsWritten = balanceAsWritten(written, inputs);
      BalanceStats stats;
      balanceFlows(model, inputs, &stats);
      EXPECT_EQ(stats.balancings, 1);
      EXPECT_EQ(stats.sweeps, sweepsAsWritten);
      totalSweeps += sweepsAsWritten;
      for (int s = 2; s <= model.lastSection; ++s) {
        ASSERT_EQ(std::bit_cast<uint32_t>(model.sectionFlow[s]),
                  std::bit_cast<uint32_t>(written.sectionFlow[s]))
            << "section " << s << ": " << model.sectionFlow[s] << " against "
            << written.sectionFlow[s];
      }
      ++compared;
    }
  }
  EXPECT_GE(compared, 16);                 // most grids can be calculated
  EXPECT_GT(totalSweeps, 10L * compared);  // and take many sweeps to settle
}

}  // namespace
}  // namespace netcalc
