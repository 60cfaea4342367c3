// The results of one calculation, gathered once after the last phase: every section in file
// order and file node numbers, every node, every supply point, the total flow, the lowest
// node, the metal table and the figures of the run. The text report, the export copy and
// the JSON, CSV and SVG writers all read this one structure; none of them looks at the
// model's calculation order again.
#ifndef CALC_RESULTS_RESULTS_H_
#define CALC_RESULTS_RESULTS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/model/steady_state_check.h"
#include "calc/model/swap_store.h"
#include "calc/results/study_results.h"

namespace netcalc {

// The program and the version of the JSON results' layout that its result files name.
inline constexpr char kProgram[] = "netcalc 1.3";
inline constexpr int kSchemaVersion = 2;

// Labels of the seven header lines, 12 characters each, as the report prints them.
inline constexpr const char* kHeaderLabels[kHeaderLineCount] = {
    "Отдел:      ", "Исполнитель:", "Договор:    ", "Обьект:     ",
    "Вариант:    ", "Район:      ", "Дата заказа:"};

// One section, as the data file gives it (start and end node in file numbering and in the
// record's own orientation), with what the calculation made of it.
struct SectionResult {
  int32_t start = 0;    // file node number, as read
  int32_t end = 0;      // file node number, as read
  int32_t length = 0;   // m
  float flow = 0;       // m3/h, never negative
  bool forward = true;  // the gas flows from start to end (a flow of exactly 0 counts as forward)
  // Pressures at start and end in the user's unit (kgf/m2, or kgf/cm2 for medium/high
  // pressure), the values the report prints before they are rounded.
  float startPressure = 0;
  float endPressure = 0;
  int32_t pipe = 0;         // chosen pipe-size number
  float outerDiameter = 0;  // mm, of the chosen size
  float wall = 0;           // mm, of the chosen size
  int16_t flag = 0;         // DiameterFlag as read (10 and 11 kept)
  int32_t givenPipe = 0;    // the pipe-size number the data file gives (0: none)

  // The ends in the direction of flow.
  int32_t from() const { return forward ? start : end; }
  int32_t to() const { return forward ? end : start; }
  float pressureFrom() const { return forward ? startPressure : endPressure; }
  float pressureTo() const { return forward ? endPressure : startPressure; }
};

struct NodeResult {
  int32_t node = 0;    // file node number
  float pressure = 0;  // user's unit
};

struct SourceResult {
  int32_t node = 0;     // file node number
  float pressure = 0;   // user's unit: the pressure held at its node
  float flow = 0;       // m3/h delivered into the network
  float flowLimit = 0;  // m3/h, as the data file gives it
};

// A metal-table row: designed, first stage, existing kept, existing annulled, designed plus
// kept; each as a length (km) followed by its weight (t).
constexpr int kMetalValues = 10;
using MetalValues = std::array<float, kMetalValues>;

struct MetalRow {
  int16_t pipe = 0;         // size number
  float outerDiameter = 0;  // mm
  float wall = 0;           // mm
  MetalValues values{};
};

struct MetalTable {
  std::vector<MetalRow> rows;  // the used sizes, by increasing size number
  MetalValues totals{};
};

// Wall-clock time of one phase of the run.
struct PhaseTime {
  std::string
      phase;  // "read", "analyse", "loops", "initial_sizing", "refine", "verify", "results"; for
  // --large "read" and "calculate" (the calculation and the gathering of its results); a
  // --precise or --large design follows its "refine" or "calculate" by the parts of it:
  // "design_initial_flows", "design_initial_sizes", "design_enlargement", "design_trim",
  // "design_final_solve"
  double seconds = 0;
};

// What the run took: the counters of balancing and refinement, the correction tolerance and
// the time of each phase. The engine fills the counters, the driver the times.
struct RunFigures {
  int refinementPasses = 0;  // passes that enlarged a section
  int balancings = 0;
  long balancingSweeps = 0;  // over all balancings
  float loadScale = 0;       // m3/h
  std::vector<PhaseTime> phaseTimes;
  // The precise solver (--precise, --large): its solves, their Newton steps, and the
  // largest node imbalance (m3/h) and energy residual (held pressure) of the last solve.
  int preciseSolves = 0;
  long newtonSteps = 0;
  double preciseImbalance = 0;
  double preciseResidual = 0;
};

// Whether the result meets its minimum, judged on the node pressures in the user's unit. A
// design aims at the target (0.98 x the minimum as held), so a design meets its target when
// the lowest pressure reaches it; a check's minimum is 0, so it meets it when no node
// pressure is negative.
struct Verdict {
  bool meetsMinimum = true;           // the lowest pressure is the minimum or above
  bool meetsTarget = true;            // the lowest pressure is the target or above
  int32_t negativePressureNodes = 0;  // nodes whose pressure is below 0
  int32_t nodesBelowTarget = 0;       // nodes whose pressure is below the target
  // Something to warn of: a design below its target, or any pressure below zero.
  bool warns() const { return !meetsTarget || negativePressureNodes > 0; }
};

// The section table's columns: the model's (section numbers of four digits, node numbers
// of five, as the model holds them), or wide ones for a network beyond the model's
// capacities (seven and six digits, for the 32-bit numbers of --large).
enum class SectionColumns { kModel, kWide };

struct NetworkResults {
  // The network as the data file describes it.
  std::array<std::string, kHeaderLineCount> headerLines;  // CP866 bytes, each with its line end
  int16_t calcCode = 0;           // 10 x networkKind + calcVariant, as the file gives it
  int16_t districtCountRead = 0;  // the district count as the file gives it
  bool mediumHigh = false;        // pressures held as squares; the user's unit is kgf/cm2
  float minPressure = 0;          // user's unit; 0 for a check calculation
  bool design() const { return minPressure != 0; }
  // The gas of the parameter record (not known to a --large calculation: all 0).
  struct Gas {
    float density = 0;          // kg/m3
    float viscosity = 0;        // m2/s
    float localLossFactor = 0;  // allowance for local losses
  } gas;
  // When the calculation ran ("2027-01-04 15:35 UTC"), set by the driver; empty in tests.
  std::string calculatedAt;

  std::vector<SectionResult> sections;  // file order: entry k - 1 is file record k
  std::vector<NodeResult> nodes;        // by increasing file node number
  std::vector<SourceResult> sources;    // in the order of the file's supply point records
  float totalFlow = 0;                  // m3/h, the total load
  struct Lowest {
    int32_t node = 0;    // file node number
    float pressure = 0;  // user's unit
    // What refinement aims at, in the user's unit: 0.98 x the minimum as held (of its
    // square for medium/high pressure, so sqrt(0.98) x the minimum there).
    float target = 0;
  } lowest;
  Verdict verdict;  // from the nodes and lowest above (judgeResults)
  MetalTable metal;
  RunFigures figures;
  // How the results were calculated: with the precise solver (the report says so in a
  // closing line).
  bool precise = false;
  // The columns of the report's section table, and the range of the numbers that the
  // export copy reads again from the data file.
  SectionColumns columns = SectionColumns::kModel;
  // --verify: the result beside the precise steady state of its final sizes.
  std::optional<SteadyStateCheck> steadyState;
  // --outages, --reserve: what the studies after the calculation found.
  StudyResults studies;
};

// The user's unit of pressure: "kgf/cm2" for medium/high pressure, else "kgf/m2".
inline const char* pressureUnit(const NetworkResults& results) {
  return results.mediumHigh ? "kgf/cm2" : "kgf/m2";
}

// A held pressure in the user's unit: squared (medium/high pressure) is held as its square,
// so its signed square root, sign(p) x sqrt(|p|). A zero of either sign gives 0; a value
// that is not a number stays one, for refuseNonNumbers to refuse.
float userPressure(bool squared, float held);

// A value that overflowed is never written by any writer: it is the fault of the record
// whose data made it, and ends the run (FatalError, status 1) with that record's message. A
// section's flow or pressures are its record's ("Ошибка в записи участка %d\n", by file
// position); a metal row's weights, or totals that overflow at that row, its size's
// ("Ошибка в размере трубы %d\n"); the total flow, the sum of the loads, is that of the
// section with the largest flow (the first of equal ones), where they meet; a supply point's
// flow or pressure its record's ("Ошибка в записи источника %d\n"). The gathering
// (gather.h) ends with it.
void refuseNonNumbers(const NetworkResults& results);

// REQUIRES: refinement has run. Loads blocks 5, 6, 10, 11, 12, 15, 16, 17, 18, 21 and 7 (in
// that order) and gathers the results of the network model (gather.h), with the model's
// columns; saves nothing and leaves the store open. A section whose ends cannot be found
// again (never for a file the reader accepted) is gathered with length, flow and size 0.
// The figures are left empty: the engine fills them.
NetworkResults gatherResults(const NetworkModel& model, SwapStore& store);

// The verdict on gathered results (nodes, minPressure, lowest), which the gathering sets.
Verdict judgeResults(const NetworkResults& results);

// The verdict's console line (UTF-8, ending "\n\r"). suggestPrecise: the line of a design
// below its target names --precise (for the default method, whose balancing the precise
// solve replaces).
std::string verdictLine(const NetworkResults& results, bool suggestPrecise);

}  // namespace netcalc

#endif  // CALC_RESULTS_RESULTS_H_
