/*
 * Collects what a calculation left in the model and the swap store, refuses values that are no
 * finite numbers, and words the outcome as a verdict. gatherResults loads the blocks, wraps them
 * with the model in a ModelView and hands that to gatherOver; the view finds file sections and
 * nodes again in the calculation's renumbered order. refuseNonNumbers ends the run at the first
 * bad value. judgeResults counts the nodes that fall short, and verdictLine reads the verdict
 * stored in the results, so that must be filled in first.
 */
#include "calc/results/results.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/host/console.h"
#include "calc/model/fatal.h"
#include "calc/model/first_position.h"
#include "calc/model/messages.h"
#include "calc/results/gather.h"
#include "calc/results/metal_table.h"

namespace netcalc {
namespace {

// The blocks the results are gathered from.
struct ResultBlocks {
  // Read at the calculation's section number, like diameterFlag and chosenPipe, and not at the
  // file record.
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  PipeReals pipeOuterDiameter{};
  PipeReals pipeWall{};
  PipeInts pipeMark{};
  // Ends of the sections in file order, as file node numbers; the first record is at entry 2.
  SectionInts fileSectionStart{};
  SectionInts fileSectionEnd{};
  SectionInts nodeNumber{};
  SectionInts chosenPipe{};
  SectionReals nodePressure{};
  SourceInts sourceNode{};
};

void loadBlocks(SwapStore& store, ResultBlocks& b) {
  store.load<kGivenPipeBlock>(b.givenPipe);
  store.load<kDiameterFlagBlock>(b.diameterFlag);
  store.load<kPipeOuterDiameterBlock>(b.pipeOuterDiameter);
  store.load<kPipeWallBlock>(b.pipeWall);
  store.load<kPipeMarkBlock>(b.pipeMark);
  store.load<kFileSectionStartBlock>(b.fileSectionStart);
  store.load<kFileSectionEndBlock>(b.fileSectionEnd);
  store.load<kNodeNumberBlock>(b.nodeNumber);
  store.load<kChosenPipeBlock>(b.chosenPipe);
  store.load<kNodePressureBlock>(b.nodePressure);
  store.load<kSourceNodeBlock>(b.sourceNode);
}

// The metal table's view of the model's blocks.
struct ModelSections {
  const NetworkModel& model;
  const ResultBlocks& b;
  // Sections start at 2; the flow at entry 1 is the network's total (totalFlow).
  int32_t first() const { return 2; }
  int32_t last() const { return model.lastSection; }
  int16_t flag(int32_t i) const { return b.diameterFlag[i]; }
  int32_t given(int32_t i) const { return b.givenPipe[i]; }
  int32_t chosen(int32_t i) const { return b.chosenPipe[i]; }
  float length(int32_t i) const { return model.sectionLength[i]; }
  int32_t sizeCount() const { return model.pipeSizeCount; }
  float outer(int32_t p) const { return b.pipeOuterDiameter[p]; }
  float wall(int32_t p) const { return b.pipeWall[p]; }
};

// The network model's blocks after refinement, as the gathering reads them: sections in file
// order, nodes and the search for the lowest in the calculation's order (from node 1).
class ModelView {
 public:
  // The blocks must be loaded by now, since both indexes are filled here. Node numbers are added
  // with the same cast that section() uses to look them up, so that the keys agree.
  ModelView(const NetworkModel& model, const ResultBlocks& b) : model_(model), b_(b) {
    for (int j = 1; j <= model.nodeCount; ++j) {
      nodeOf_.add(static_cast<uint16_t>(b.nodeNumber[j]), static_cast<int16_t>(j));
    }
    for (int j = 2; j <= model.lastSection; ++j) {
      sectionOf_.add(pairKey(model.sectionStart[j], model.sectionEnd[j]), static_cast<int16_t>(j));
    }
  }

  std::string headerLine(int i) const {
    const auto& line = model_.headerLines[i + 1];
    // A line that fills its array has no NUL, so the search is bounded by the array's size.
    const void* nul = std::memchr(line.data(), '\0', line.size());
    const std::size_t size =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()) : line.size();
    return std::string(line.data(), size);
  }
  int16_t calcCode() const { return model_.calcCode; }
  int16_t districtCountRead() const { return model_.districtCountRead; }
  bool squared() const { return model_.calcVariant == kMediumHighPressure; }
  float heldMinimum() const { return model_.minPressure; }
  NetworkResults::Gas gas() const {
    return {model_.gasDensity, model_.gasViscosity, model_.localLossFactor};
  }
  SectionColumns columns() const { return SectionColumns::kModel; }

  int32_t sectionCount() const { return std::max(0, model_.lastSection - 1); }
  // File record k + 1 (section k + 2 of the blocks read in file order): its ends found again
  // among the renumbered nodes (the first j in 1..nodeCount with nodeNumber[j] equal to the
  // file number) and its section in the calculation order (the first j in 2..lastSection
  // joining the two, either way round; entry 0, all zeros, if none does).
  HeldSection section(int32_t k) const {
    HeldSection row;
    const int i = k + 2;
    row.start = b_.fileSectionStart[i];
    row.end = b_.fileSectionEnd[i];
    // New numbers of the two ends; 0 (never used) if a number is missing.
    const int16_t s = nodeOf_.find(static_cast<uint16_t>(row.start));
    const int16_t e = nodeOf_.find(static_cast<uint16_t>(row.end));
    row.startHeld = b_.nodePressure[s];
    row.endHeld = b_.nodePressure[e];
    const int16_t j = sectionOf_.find(pairKey(s, e));
    row.length = model_.sectionLength[j];
    // A positive flow runs from the calculation's start node to its end node.
    const float held = model_.sectionFlow[j];
    // For a file record from node 5 to 9 that the calculation runs from 9 to 5 with a flow of 40,
    // s is node 5's new number and not the section's start, so the row gets -40.
    row.flow = model_.sectionStart[j] == s ? held : -held;
    row.pipe = b_.chosenPipe[j];
    row.flag = b_.diameterFlag[j];
    row.givenPipe = b_.givenPipe[j];
    return row;
  }
  float outer(int32_t pipe) const { return b_.pipeOuterDiameter[sizeIndex(pipe)]; }
  float wall(int32_t pipe) const { return b_.pipeWall[sizeIndex(pipe)]; }

  int32_t nodeCount() const { return model_.nodeCount; }
  int32_t nodeNumber(int32_t n) const { return b_.nodeNumber[n + 1]; }
  double nodeHeld(int32_t n) const { return b_.nodePressure[n + 1]; }
  int32_t lowestStart() const { return 0; }

  // Secondary source s at node n delivers the net flow out of n (its own load was replaced
  // by a negligible one); source 1 delivers the rest of the total load, its own node's load
  // included.
  std::vector<HeldSource> sources() const {
    // A negative count must not become a huge unsigned size.
    std::vector<HeldSource> r(static_cast<std::size_t>(std::max<int>(0, model_.sourceCount)));
    double secondary = 0;
    for (int s = 2; s <= model_.sourceCount && s < kSourceCapacity; ++s) {
      const int16_t n = b_.sourceNode[s];
      double out = 0;
      for (int i = 2; i <= model_.lastSection; ++i) {
        // With 30 and 12 leaving n and 5 arriving, out is 37.
        if (model_.sectionStart[i] == n) out += static_cast<double>(model_.sectionFlow[i]);
        if (model_.sectionEnd[i] == n) out -= static_cast<double>(model_.sectionFlow[i]);
      }
      // A node number outside the blocks is passed on as it stands with pressure 0, and is not
      // used as an index.
      const bool known = n >= 1 && n < kSectionCapacity;
      r[static_cast<std::size_t>(s - 1)] = {
          known ? b_.nodeNumber[n] : n, known ? b_.nodePressure[n] : 0.0f, static_cast<float>(out)};
      // Sums the flows as rounded for the rows, so that source 1 gets what those leave of the
      // total: 100 less 30 and 20 is 50.
      secondary += static_cast<double>(static_cast<float>(out));
    }
    if (!r.empty()) {
      r[0] = {b_.sourceNode[1], b_.nodePressure[1],
              static_cast<float>(static_cast<double>(model_.sectionFlow[1]) - secondary)};
    }
    // Runs after the rows are assigned, since those assignments replace whole rows and would undo
    // the limit.
    for (std::size_t s = 0; s < r.size() && s + 1 < kSourceCapacity; ++s) {
      r[s].flowLimit = model_.sourceFlowLimitRead[s + 1];
    }
    return r;
  }
  float totalFlow() const { return model_.sectionFlow[1]; }
  ModelSections metalSections() const { return {model_, b_}; }

 private:
  // A pipe number outside the table falls back to entry 0, which keeps outer() and wall() within
  // their arrays.
  static int32_t sizeIndex(int32_t pipe) {
    return pipe >= 0 && pipe < kPipeSizeCapacity ? pipe : 0;
  }

  const NetworkModel& model_;
  const ResultBlocks& b_;
  FirstPositions nodeOf_;
  FirstPositions sectionOf_;
};

// Ends the run through fatalText; callers count on not coming back and have no return after it.
[[noreturn]] void fault(const char* pattern, int32_t number) {
  fatalText(kStatusDataFault, formatText(pattern, static_cast<int>(number)));
}

bool allFinite(const MetalValues& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

float userPressure(bool squared, float held) {
  if (!squared) return held;
  // The sign is carried over, so that 4 gives 2 and -4 gives -2, and a negative pressure stays
  // recognizable.
  if (held > 0) return static_cast<float>(std::sqrt(static_cast<double>(held)));
  if (held < 0) return static_cast<float>(-std::sqrt(-static_cast<double>(held)));
  // A negative zero comes out as plain 0. A NaN fails the comparisons and is returned, where a
  // finiteness test can still catch it.
  return held == 0 ? 0.0f : held;
}

void refuseNonNumbers(const NetworkResults& r) {
  // The numbers run past 16 bits for a network read by --large.
  int32_t record = 0, largest = 0;
  float largestFlow = -1;
  for (const SectionResult& row : r.sections) {
    ++record;
    if (!std::isfinite(row.flow) || !std::isfinite(row.startPressure) ||
        !std::isfinite(row.endPressure)) {
      fault(msg::kBadSection, record);
    }
    if (row.flow > largestFlow) {
      largestFlow = row.flow;
      largest = record;
    }
  }
  // The total belongs to no record, so the fault names the one with the largest flow, the first
  // among equals: flows of 3, 8 and 8 give record 2.
  if (!std::isfinite(r.totalFlow)) fault(msg::kBadSection, largest);
  MetalValues totals{};
  for (const MetalRow& row : r.metal.rows) {
    // Rows that are finite one by one can still overflow when added, so the running totals are
    // tested too and the row that tips them is named.
    for (int v = 0; v < kMetalValues; ++v) totals[v] += row.values[v];
    if (!allFinite(row.values) || !allFinite(totals)) fault(msg::kBadPipe, row.pipe);
  }
  int32_t source = 0;
  for (const SourceResult& s : r.sources) {
    ++source;
    if (!std::isfinite(s.flow) || !std::isfinite(s.pressure)) fault(msg::kBadSource, source);
  }
}

Verdict judgeResults(const NetworkResults& r) {
  Verdict v;
  for (const NodeResult& n : r.nodes) {
    if (n.pressure < 0) ++v.negativePressureNodes;
    if (n.pressure < r.lowest.target) ++v.nodesBelowTarget;
  }
  // Without nodes there is nothing to fall short, so the minimum counts as met.
  v.meetsMinimum = !r.nodes.empty() ? !(r.lowest.pressure < r.minPressure) : true;
  v.meetsTarget = v.nodesBelowTarget == 0;
  return v;
}

std::string verdictLine(const NetworkResults& r, bool suggestPrecise) {
  const Verdict& v = r.verdict;
  const double lowest = r.lowest.pressure, target = r.lowest.target, minimum = r.minPressure;
  const int node = r.lowest.node;
  const bool sq = r.mediumHigh;
  // Outside design, negative pressures alone decide the wording; target and minimum are not
  // mentioned.
  if (!r.design()) {
    if (v.negativePressureNodes == 0) {
      return formatText(sq ? msg::kVerdictCheckSquared : msg::kVerdictCheck, lowest, node);
    }
    return formatText(sq ? msg::kVerdictNegativeSquared : msg::kVerdictNegative,
                      v.negativePressureNodes, lowest, node);
  }
  if (v.meetsTarget) {
    return formatText(sq ? msg::kVerdictDesignSquared : msg::kVerdictDesign, lowest, node, minimum,
                      target);
  }
  std::string line = formatText(sq ? msg::kVerdictBelowTargetSquared : msg::kVerdictBelowTarget,
                                lowest, node, target, minimum, v.nodesBelowTarget);
  if (v.negativePressureNodes > 0) {
    line += formatText(msg::kVerdictNegativeInDesign, v.negativePressureNodes);
  }
  if (suggestPrecise) line += msg::kVerdictTryPrecise;
  return line + msg::kLineEnd;
}

NetworkResults gatherResults(const NetworkModel& model, SwapStore& store) {
  ResultBlocks blocks;
  loadBlocks(store, blocks);
  // The view refers to blocks, which ends with this function, so the results must not keep
  // references into it.
  return gatherOver(ModelView(model, blocks));
}

}  // namespace netcalc
