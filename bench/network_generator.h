// Network data files for the benchmarks: a town grid of streets with dead-end service
// branches and several supply points, and a branching tree with one supply point. Each
// comes as a design (minimum pressure above 0, sizes chosen by the calculation) or as a
// check (every size given, minimum pressure 0). The text is what a data file holds on the
// disk: CP866 bytes, lines ending CR LF.
#ifndef BENCH_NETWORK_GENERATOR_H_
#define BENCH_NETWORK_GENERATOR_H_

#include <cstdint>
#include <string>

namespace netcalc::bench {

enum class Calculation { kDesign, kCheck };

// rows x cols street crossings joined along the streets (rows (cols - 1) + cols (rows - 1)
// sections, (rows - 1)(cols - 1) loops), plus `branches` dead ends hung on crossings.
struct GridSpec {
  int rows = 26;
  int cols = 27;
  int branches = 447;
  int sources = 3;  // supply points spread over the grid, source 1 near a corner
  int consumers = 20;
  uint32_t seed = 1;
};

struct TreeSpec {
  int sections = 1798;
  int consumers = 20;
  uint32_t seed = 2;
};

std::string generateGrid(const GridSpec& layout, Calculation calculation);
std::string generateTree(const TreeSpec& layout, Calculation calculation);

// The family of six-supply-point grids whose design times spread widest with the seed:
// 1798 sections (26 x 26 streets, 498 dead ends), ten consumers.
GridSpec sixSourceGrid(uint32_t seed);
inline constexpr const char* kSixSourceFamily = "six1798";

// The networks the benchmarks time, by name: grid100, grid400, grid1798, tree1798,
// six1798-SEED for a member of the six-supply-point family, and grid20x20 (20 x 20 streets,
// three supply points) for netcalc --verify.
// Returns an empty string for an unknown name.
std::string generateNamed(const std::string& name, Calculation calculation);

}  // namespace netcalc::bench

#endif  // BENCH_NETWORK_GENERATOR_H_
