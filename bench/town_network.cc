/*
 * Builds reproducible street-grid towns and writes them out as data files. Shuffled grid streets
 * pass through a union-find: those that join two separate parts form a spanning tree, and those
 * that would close a loop are held back and added until the grid has its share. Dead ends fill up
 * the rest. The same pipe table supplies the inner diameters of the records and the closing lines
 * of the file, so a section's pipe number means the same in both.
 */
#include "bench/town_network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace netcalc::bench {
namespace {

// The assortment of the other benchmarks, outer diameter and wall in mm.
constexpr float kPipes[][2] = {{57, 3},  {76, 3},  {89, 3},  {108, 4}, {133, 4}, {159, 4.5f},
                               {219, 6}, {273, 7}, {325, 8}, {426, 9}, {530, 10}};
constexpr int kPipeCount = sizeof kPipes / sizeof kPipes[0];

// Returns the root of n's set. Each step points n at its grandparent, which shortens later walks;
// a root is its own parent, so the table must start as the identity.
int find(std::vector<int>& parent, int n) {
  while (parent[n] != n) n = parent[n] = parent[parent[n]];
  return n;
}

}  // namespace

NetworkRecords generateTown(int sections, int sources, uint32_t seed) {
  // Every random choice draws from this one generator, so adding, removing or reordering a draw
  // changes the town that a seed gives.
  std::mt19937 random(seed);
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // A square grid of streets (2 n (n - 1) of them) holds about 85 % of the sections, a
  // tenth of its streets left out; the rest are dead-end branches.
  const int side = std::max(3, static_cast<int>(std::sqrt(0.85 * sections / 2.0 / 0.9)) + 1);
  // Crossings are numbered from 1 to side x side, row by row; higher numbers are the ends of
  // branches.
  auto crossing = [&](int r, int c) { return 1 + r * side + c; };
  std::vector<std::pair<int, int>> streets;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      if (c + 1 < side) streets.emplace_back(crossing(r, c), crossing(r, c + 1));
      if (r + 1 < side) streets.emplace_back(crossing(r, c), crossing(r + 1, c));
    }
  }
  std::shuffle(streets.begin(), streets.end(), random);
  std::vector<int> parent(static_cast<std::size_t>(side * side) + 1);
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<std::pair<int, int>> kept, spare;
  for (auto [a, b] : streets) {
    const int ra = find(parent, a), rb = find(parent, b);
    if (ra != rb) {
      parent[ra] = rb;
      kept.push_back({a, b});
    } else {
      spare.push_back({a, b});
    }
  }
  // For 1000 sections side is 22: 924 streets, of which 483 form the tree, so 850 - 483 = 367
  // spare ones are added and 150 branches follow. The comparison keeps the unsigned difference
  // from wrapping when the tree alone exceeds the share.
  const std::size_t gridStreets = std::min<std::size_t>(
      spare.size(), static_cast<std::size_t>(0.85 * sections) > kept.size()
                        ? static_cast<std::size_t>(0.85 * sections) - kept.size()
                        : 0);
  kept.insert(kept.end(), spare.begin(), spare.begin() + static_cast<std::ptrdiff_t>(gridStreets));
  int next = side * side + 1;
  // Each branch ends at a new node, so it can't close a loop. A tiny request whose tree is already
  // larger gets no branches and keeps the extra sections.
  while (static_cast<int>(kept.size()) < sections) {
    kept.push_back({crossing(between(0, side - 1), between(0, side - 1)), next++});
  }

  NetworkRecords r;
  const int bigPipe = kPipeCount - 1;
  for (auto [a, b] : kept) {
    const bool branch = b > side * side;
    r.sectionStart.push_back(a);
    r.sectionEnd.push_back(b);
    r.sectionLength.push_back(between(60, 250));
    r.sectionLoad.push_back(static_cast<float>(between(1, 20)));
    // Branches take pipes 1 to 3 (57 to 89 mm outside), streets 7 to 10 (219 to 426 mm).
    r.sectionPipe.push_back(branch ? between(1, 3) : between(bigPipe - 3, bigPipe));
  }
  const int corners[][2] = {{1, 1},        {side - 2, side - 2}, {1, side - 2},
                            {side - 2, 1}, {side / 2, side / 2}, {side / 4, side / 4}};
  for (int j = 0; j < sources && j < 6; ++j) {
    r.sourceNode.push_back(crossing(corners[j][0], corners[j][1]));
    r.sourcePressure.push_back(j == 0 ? 300.0f : 295.0f);
  }
  // Entry 0 is a placeholder that makes pipe numbers start at 1: pipe 1 gives (57 - 2 x 3) x 0.1 =
  // 5.1 cm.
  r.innerDiameter.push_back(0);
  for (const auto& pipe : kPipes) {
    r.innerDiameter.push_back(
        static_cast<float>((static_cast<double>(pipe[0]) - 2.0 * pipe[1]) * 0.1));
  }
  // The factors of density 0.73, viscosity 1.45e-5 and local-loss factor 1.1 at low
  // pressure, as the reader derives them.
  const float x = static_cast<float>(std::pow(0.73 * 1.1 * 7.0, 4));
  r.roughnessFactor = static_cast<float>(x * 0.01);
  r.viscosityFactor = static_cast<float>(1922.0f * x * 1.45e-5f);
  return r;
}

std::string townDataFile(const NetworkRecords& town, bool design) {
  std::string text;
  auto line = [&](const std::string& l) { text += l + "\r\n"; };
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "Town of %zu sections", town.sectionStart.size());
  line(buffer);
  for (const char* l : {"bench", "T-1", "town", "n/d", " 1", "30.12.2026"}) line(l);
  const int pipes = static_cast<int>(sizeof kPipes / sizeof kPipes[0]);
  // The counts here must match the section, source and pipe lines written below, and the gas
  // figures must agree with the factors set in generateTown.
  std::snprintf(buffer, sizeof buffer, "%zu 0 .73 .0000145 1.1 %s %zu 0 1 %d",
                town.sectionStart.size(), design ? "150" : "0", town.sourceNode.size(), pipes);
  line(buffer);
  for (std::size_t s = 0; s < town.sectionStart.size(); ++s) {
    std::snprintf(buffer, sizeof buffer, "%d %d %g %d %d %d", town.sectionStart[s],
                  town.sectionEnd[s], static_cast<double>(town.sectionLoad[s]),
                  town.sectionLength[s], design ? 0 : town.sectionPipe[s], design ? 0 : 2);
    line(buffer);
  }
  for (std::size_t j = 0; j < town.sourceNode.size(); ++j) {
    std::snprintf(buffer, sizeof buffer, "%d %g 5000", town.sourceNode[j],
                  static_cast<double>(town.sourcePressure[j]));
    line(buffer);
  }
  // Written in table order without the placeholder, since section lines refer to pipes by
  // position.
  for (const auto& pipe : kPipes) {
    std::snprintf(buffer, sizeof buffer, "%g %g", static_cast<double>(pipe[0]),
                  static_cast<double>(pipe[1]));
    line(buffer);
  }
  return text;
}

std::string generateNamedTown(const std::string& name, bool design) {
  for (int sections : {1000, 10000, 100000, 1000000}) {
    if (name == "town" + std::to_string(sections)) {
      // Same source count and seed as the precise solver's benchmark, so the file describes the
      // network timed there.
      return townDataFile(generateTown(sections, 4, 14), design);
    }
  }
  return std::string();
}

}  // namespace netcalc::bench
