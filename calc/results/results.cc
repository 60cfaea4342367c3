#include "calc/results/results.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/host/console.h"
#include "calc/model/fatal.h"
#include "calc/model/first_position.h"
#include "calc/model/messages.h"
#include "calc/results/metal_table.h"
#include "calc/solve/design_rules.h"

namespace netcalc {
namespace {

// Refinement ends when the lowest node pressure reaches this share of the minimum.

// The blocks the results are gathered from.
struct ResultBlocks {
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  PipeReals pipeOuterDiameter{};
  PipeReals pipeWall{};
  PipeInts pipeMark{};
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

void gatherHeader(const NetworkModel& model, NetworkResults& r) {
  for (int i = 0; i < kHeaderLineCount; ++i) {
    const auto& line = model.headerLines[i + 1];
    const void* nul = std::memchr(line.data(), '\0', line.size());
    const std::size_t size =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()) : line.size();
    r.headerLines[i].assign(line.data(), size);
  }
}

// Every file record: its ends found again among the renumbered nodes (the first j in
// 1..nodeCount with nodeNumber[j] equal to the file number) and its section in the
// calculation order (the first j in 2..lastSection joining the two, either way round).
void gatherSections(const NetworkModel& model, const ResultBlocks& b, NetworkResults& r) {
  FirstPositions nodeOf;
  for (int j = 1; j <= model.nodeCount; ++j) {
    nodeOf.add(static_cast<uint16_t>(b.nodeNumber[j]), static_cast<int16_t>(j));
  }
  FirstPositions sectionOf;
  for (int j = 2; j <= model.lastSection; ++j) {
    sectionOf.add(pairKey(model.sectionStart[j], model.sectionEnd[j]), static_cast<int16_t>(j));
  }
  r.sections.resize(static_cast<std::size_t>(std::max(0, model.lastSection - 1)));
  for (int i = 2; i <= model.lastSection; ++i) {
    SectionResult& row = r.sections[static_cast<std::size_t>(i - 2)];
    row.start = b.fileSectionStart[i];
    row.end = b.fileSectionEnd[i];
    // New numbers of the two ends; 0 (never used) if a number is missing.
    const int16_t s = nodeOf.find(static_cast<uint16_t>(row.start));
    const int16_t e = nodeOf.find(static_cast<uint16_t>(row.end));
    row.startPressure = userPressure(model, b.nodePressure[s]);
    row.endPressure = userPressure(model, b.nodePressure[e]);
    // The section in calculation order (entry 0, all zeros, if none matches).
    const int16_t j = sectionOf.find(pairKey(s, e));
    row.length = model.sectionLength[j];
    const float held = model.sectionFlow[j];
    row.flow = std::fabs(held);
    // A positive flow runs from the calculation's start node to its end node.
    const bool heldForward = model.sectionStart[j] == s;
    row.forward = heldForward ? !(held < 0) : !(held > 0);
    row.pipe = b.chosenPipe[j];
    const int16_t pipe = row.pipe >= 0 && row.pipe < kPipeSizeCapacity ? row.pipe : 0;
    row.outerDiameter = b.pipeOuterDiameter[pipe];
    row.wall = b.pipeWall[pipe];
    row.flag = b.diameterFlag[j];
    row.givenPipe = b.givenPipe[j];
  }
}

void gatherNodes(const NetworkModel& model, const ResultBlocks& b, NetworkResults& r) {
  for (int j = 1; j <= model.nodeCount; ++j) {
    r.nodes.push_back({b.nodeNumber[j], userPressure(model, b.nodePressure[j])});
  }
  std::sort(r.nodes.begin(), r.nodes.end(),
            [](const NodeResult& a, const NodeResult& c) { return a.node < c.node; });
  // The lowest node as refinement finds it: node 1 unless one is strictly lower, the first
  // of equal lowest ones.
  int16_t lowest = 1;
  for (int j = 2; j <= model.nodeCount; ++j) {
    if (b.nodePressure[j] < b.nodePressure[lowest]) lowest = static_cast<int16_t>(j);
  }
  if (model.nodeCount >= 1) {
    r.lowest.node = b.nodeNumber[lowest];
    r.lowest.pressure = userPressure(model, b.nodePressure[lowest]);
  }
  r.lowest.target = userPressure(model, static_cast<float>(kTargetShare * model.minPressure));
}

// Secondary source s at node n delivers the net flow out of n (its own load was replaced
// by a negligible one); source 1 delivers the rest of the total load, its own node's load
// included.
void gatherSources(const NetworkModel& model, const ResultBlocks& b, NetworkResults& r) {
  double secondary = 0;
  r.sources.resize(static_cast<std::size_t>(std::max<int>(0, model.sourceCount)));
  for (int s = 2; s <= model.sourceCount && s < kSourceCapacity; ++s) {
    const int16_t n = b.sourceNode[s];
    double out = 0;
    for (int i = 2; i <= model.lastSection; ++i) {
      if (model.sectionStart[i] == n) out += static_cast<double>(model.sectionFlow[i]);
      if (model.sectionEnd[i] == n) out -= static_cast<double>(model.sectionFlow[i]);
    }
    const bool known = n >= 1 && n < kSectionCapacity;
    r.sources[static_cast<std::size_t>(s - 1)] = {
        known ? b.nodeNumber[n] : n, known ? userPressure(model, b.nodePressure[n]) : 0.0f,
        static_cast<float>(out)};
    secondary += static_cast<double>(static_cast<float>(out));
  }
  if (!r.sources.empty()) {
    r.sources[0] = {b.sourceNode[1], userPressure(model, b.nodePressure[1]),
                    static_cast<float>(static_cast<double>(model.sectionFlow[1]) - secondary)};
  }
  for (std::size_t s = 0; s < r.sources.size() && s + 1 < kSourceCapacity; ++s) {
    r.sources[s].flowLimit = model.sourceFlowLimitRead[s + 1];
  }
}

// The metal table's view of the model's blocks.
struct ModelSections {
  const NetworkModel& model;
  const ResultBlocks& b;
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

[[noreturn]] void fault(const char* pattern, int32_t number) {
  fatalText(kStatusDataFault, formatText(pattern, static_cast<int>(number)));
}

bool allFinite(const MetalValues& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

float userPressure(const NetworkModel& model, float held) {
  if (model.calcVariant != kMediumHighPressure) return held;
  if (held > 0) return static_cast<float>(std::sqrt(static_cast<double>(held)));
  if (held < 0) return static_cast<float>(-std::sqrt(-static_cast<double>(held)));
  return 0;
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
  if (!std::isfinite(r.totalFlow)) fault(msg::kBadSection, largest);
  MetalValues totals{};
  for (const MetalRow& row : r.metal.rows) {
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
  v.meetsMinimum = !r.nodes.empty() ? !(r.lowest.pressure < r.minPressure) : true;
  v.meetsTarget = v.nodesBelowTarget == 0;
  return v;
}

std::string verdictLine(const NetworkResults& r, bool suggestPrecise) {
  const Verdict& v = r.verdict;
  const double lowest = r.lowest.pressure, target = r.lowest.target, minimum = r.minPressure;
  const int node = r.lowest.node;
  const bool sq = r.mediumHigh;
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
  NetworkResults r;
  gatherHeader(model, r);
  r.calcCode = model.calcCode;
  r.districtCountRead = model.districtCountRead;
  r.mediumHigh = model.calcVariant == kMediumHighPressure;
  r.minPressure = userPressure(model, model.minPressure);
  r.gas = {model.gasDensity, model.gasViscosity, model.localLossFactor};
  gatherSections(model, blocks, r);
  gatherNodes(model, blocks, r);
  gatherSources(model, blocks, r);
  r.totalFlow = model.sectionFlow[1];
  r.metal = metalTable(ModelSections{model, blocks});
  r.figures.loadScale = model.loadScale;
  refuseNonNumbers(r);
  r.verdict = judgeResults(r);
  return r;
}

}  // namespace netcalc
