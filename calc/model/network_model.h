// The network model: everything netcalc knows about one network while it calculates one
// data file. Counts, constants and the four resident section arrays live here; the large
// arrays live as numbered blocks in the swap store (swap_store.h) and are brought into a
// phase's own working storage only for the length of that phase.
//
// Index conventions, for every array and every phase:
//  - arrays are 1-based; entry 0 exists and is never used (capacity 1800 = indices 1..1799);
//  - sections are stored at 2..lastSection; file record k is section k + 1, and messages and
//    report lines name a section by its file position (index - 1);
//  - section 1 is the root pseudo-section: start node 0, end node the node of source 1;
//  - after graph analysis tree section i (2..nodeCount) ends at node i and starts at a node
//    with a smaller number, chords are nodeCount + 1..lastSection, and loop j is closed by
//    chord nodeCount + j. An array indexed by section then doubles as one indexed by node.
#ifndef CALC_MODEL_NETWORK_MODEL_H_
#define CALC_MODEL_NETWORK_MODEL_H_

#include <array>
#include <cstdint>

namespace netcalc {

// Capacities (entries including the unused entry 0).
constexpr int kSectionCapacity = 1800;    // sections, nodes: at most 1798 records
constexpr int kSourceCapacity = 60;       // at most 59 sources
constexpr int kPipeSizeCapacity = 40;     // at most 39 pipe sizes
constexpr int kConsumerCapacity = 1400;   // at most 1399 concentrated consumers
constexpr int kDistrictCapacity = 100;    // at most 99 load districts
constexpr int kLoopCapacity = 900;        // at most 899 loops
constexpr int kLoopEntryCapacity = 5400;  // at most 5399 loop-list entries
constexpr int kHeaderLineCount = 7;
constexpr int kHeaderLineBytes = 40;  // a piece of at most 39 bytes and its terminating NUL

using SectionInts = std::array<int16_t, kSectionCapacity>;
using SectionReals = std::array<float, kSectionCapacity>;
using SourceInts = std::array<int16_t, kSourceCapacity>;
using SourceReals = std::array<float, kSourceCapacity>;
using PipeInts = std::array<int16_t, kPipeSizeCapacity>;
using PipeReals = std::array<float, kPipeSizeCapacity>;
using ConsumerInts = std::array<int16_t, kConsumerCapacity>;
using ConsumerReals = std::array<float, kConsumerCapacity>;
using LoopEntries = std::array<int16_t, kLoopEntryCapacity>;
using LoopSizes = std::array<int16_t, kLoopCapacity>;

// Inner diameters of the assortment, cm, as the loss law takes them: (outer - 2.0 x wall) x 0.1 for
// sizes 1..P.
inline void computeInnerDiameters(const PipeReals& outer, const PipeReals& wall, int16_t count,
                                  PipeReals& inner) {
  for (int p = 1; p <= count; ++p) {
    inner[p] = static_cast<float>(
        (static_cast<double>(outer[p]) - static_cast<double>(2.0f) * wall[p]) * 0.1);
  }
}

// How a section's pipe size is treated, as the data file codes it.
enum DiameterFlag : int16_t {
  kNewSection = 0,         // diameter chosen by the calculation
  kNewFixed = 1,           // new, the given size is fixed
  kExisting = 2,           // existing pipe
  kExistingFixed = 3,      // existing pipe, size fixed
  kExistingUnusable = 4,   // existing but unusable: sized like a new one
  kProspective = 10,       // new, beyond the first stage of construction
  kProspectiveFixed = 11,  // prospective with a fixed size
};

// The calculation treats a prospective flag (10, 11) like its first-stage code (0, 1).
constexpr int16_t baseCode(int16_t flag) {
  return flag > 9 ? static_cast<int16_t>(flag - 10) : flag;
}

// The tens digit of the calculation code.
enum NetworkKind : int16_t {
  kLowPressure = 0,   // also variant 3, a medium/high-pressure network in its own right
  kMediumOrHigh = 1,  // medium/high pressure with loads given as in variants 0 to 2
};

// The units digit of the calculation code: what a section record's load value is.
enum CalcVariant : int16_t {
  kPathLoads = 0,           // path load of the section, m3/h
  kReducedLengths = 1,      // weight of the section within its district
  kBuildingDensity = 2,     // building-density coefficient; weight = coefficient x length
  kMediumHighPressure = 3,  // flow of a consumer at the section's end node
};

struct NetworkModel {
  // Counts and switches (set by the reader unless noted).
  int16_t lastSection = 0;  // N + 1
  int16_t networkKind = 0;  // NetworkKind
  int16_t calcVariant = 0;  // CalcVariant; graph analysis sets 3 for networkKind 1
  int16_t calcCode = 0;     // 10 x networkKind + calcVariant as the file gives it; kept
  float minPressure = 0;    // kgf/m2, or the square of kgf/cm2 for medium/high pressure
  int16_t sourceCount = 0;
  int16_t consumerCount = 0;
  int16_t districtCount = 0;      // 1 unless calcVariant is 1 or 2
  int16_t districtCountRead = 0;  // as the file gives it
  int16_t pipeSizeCount = 0;
  int16_t nodeCount = 0;       // graph analysis
  int16_t loopEntryCount = 0;  // loop formation
  float loadScale = 0;         // loop formation: the correction tolerance, m3/h
  float roughnessFactor = 0;   // 0.01 x K^4 of the loss law
  float viscosityFactor = 0;   // 1922 x nu x K^4 of the loss law
  // The gas as the parameter record gives it, for the results to echo.
  float gasDensity = 0;               // kg/m3
  float gasViscosity = 0;             // m2/s
  float localLossFactor = 0;          // the allowance for local losses (1.1: 10 %)
  SourceReals sourceFlowLimitRead{};  // m3/h by source, as the data file gives them

  // The seven header lines as read: bytes (CP866), each with its line end when it fitted.
  std::array<std::array<char, kHeaderLineBytes>, kHeaderLineCount + 1> headerLines{};

  // Resident section arrays.
  SectionInts sectionStart{};
  SectionInts sectionEnd{};
  SectionInts sectionLength{};  // m
  SectionReals sectionFlow{};   // load as read, later node loads, then the flow in m3/h
};

}  // namespace netcalc

#endif  // CALC_MODEL_NETWORK_MODEL_H_
