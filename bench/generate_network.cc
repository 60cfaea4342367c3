// Writes one of the benchmark networks as a network data file:
//   generate_network grid100|grid400|grid1798|tree1798|six1798-SEED|grid20x20 design|check FILE
//   generate_network town1000|town10000|town100000 design|check FILE   (netcalc --large)
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/network_generator.h"
#include "bench/town_network.h"

// Turns a network name and a calculation kind into data file text and writes it to FILE. The name
// is resolved before FILE is opened, so a bad call exits with 2 and leaves an existing file
// untouched; a failed write exits with 1.
int main(int argc, char** argv) {
  using netcalc::bench::Calculation;
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: %s grid100|grid400|grid1798|tree1798|six1798-SEED|grid20x20|town1000|"
                 "town10000|town100000 design|check FILE\n",
                 argv[0]);
    return 2;
  }
  std::string kind = argv[2];
  if (kind != "design" && kind != "check") {
    std::fprintf(stderr, "%s: the calculation is design or check, not '%s'\n", argv[0], argv[2]);
    return 2;
  }
  std::string text = netcalc::bench::generateNamed(
      argv[1], kind == "design" ? Calculation::kDesign : Calculation::kCheck);
  // Empty text means generateNamed did not know the name, as with town1000.
  if (text.empty()) text = netcalc::bench::generateNamedTown(argv[1], kind == "design");
  if (text.empty()) {
    std::fprintf(stderr, "%s: unknown network '%s'\n", argv[0], argv[1]);
    return 2;
  }
  // Binary, since writeDataFile has already encoded the line ends.
  std::ofstream out(argv[3], std::ios::binary);
  out << text;
  // Closing flushes the buffer, so the test below also catches a late error such as a full disk.
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
