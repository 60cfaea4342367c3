#include "calc/analysis/graph_analysis.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "calc/model/fatal.h"
#include "calc/model/first_position.h"
#include "calc/model/messages.h"
#include "calc/model/vector_lanes.h"

namespace netcalc {
namespace {

// Share of a section's path load that goes to each of its two end nodes.
constexpr float kEndNodeShare = 0.5f;
// Load left at the node of a secondary source in place of what was gathered there, m3/h.
constexpr float kSecondarySourceLoad = 1e-18f;
// Factor on the flow limit of a secondary source.
constexpr double kSecondaryLimitFactor = 0.9;
// Smallest flow magnitude a section keeps, m3/h: tested in double, stored as a float.
constexpr double kSmallestFlowTest = 1e-6;
constexpr float kSmallestFlow = 1e-6f;

// The phase's working storage: the blocks it loads and the two it builds.
struct GraphStorage {
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  SourceInts sourceNode{};
  SourceReals sourcePressure{};
  SourceReals sourceFlowLimit{};
  ConsumerInts consumerNode{};
  ConsumerReals consumerFlow{};
  SectionInts nodeNumber{};
  SectionReals nodePressure{};
  // The first j in 2..nodeCount with nodeNumber[j] = x, once the node numbers are set.
  FirstPositions nodeFromTwo;
};

// The first position j in from..to whose section starts or ends at node v, or to + 1.
int nextTouching(const SectionInts& start, const SectionInts& end, int from, int to, int16_t v) {
  int j = from;
#if NETCALC_X86_LANES
  // Eight positions at a time while a whole eight lies within from..to.
  const __m128i node = _mm_set1_epi16(v);
  for (; j + 7 <= to; j += 8) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start.data() + j));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end.data() + j));
    const int touching =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(starts, node), _mm_cmpeq_epi16(ends, node)));
    if (touching != 0) return j + __builtin_ctz(static_cast<unsigned>(touching)) / 2;
  }
#endif
  for (; j <= to; ++j) {
    if (start[j] == v || end[j] == v) return j;
  }
  return to + 1;
}

// Breadth-first walk over the section positions. k is the tree section whose end node is
// expanded, positions 2..m-1 hold the tree sections found so far, m..n the open ones and
// n+1..lastSection the chords. A section touching the expanded node v joins the tree
// unless its other end w is the end of a tree section found but not yet expanded
// (positions k+1..m-1): then it is a chord from v to w. When every tree section found has
// been expanded, k reaches the first open section and the walk expands its end node all
// the same; such sections are not connected to source 1, which the renumbering refuses.
// Returns the node count.
int growSpanningTree(NetworkModel& model, GraphStorage& work) {
  SectionInts& start = model.sectionStart;
  SectionInts& end = model.sectionEnd;
  int k = 1;
  int m = 2;
  int n = model.lastSection;
  do {
    const int16_t v = end[k];
    int j = m;
    while ((j = nextTouching(start, end, j, n, v)) <= n) {
      const int16_t w = start[j] == v ? end[j] : start[j];
      int d = m - 1;
      while (d > k && end[d] != w) --d;
      if (d > k) {  // closes a loop; position j now holds a section not looked at yet
        swapSections(model, work.givenPipe, work.diameterFlag, j, n);
        start[n] = v;
        end[n] = w;
        --n;
      } else {
        swapSections(model, work.givenPipe, work.diameterFlag, j, m);
        start[m] = v;
        end[m] = w;
        ++m;
        ++j;
      }
    }
    ++k;
  } while (k < n);
  // k ends equal to n; only a network without sections steps past n, the root alone.
  return std::min(k, n);
}

// First j in from..to with nodeNumber[j] = fileNode, or 0.
int findNode(const SectionInts& nodeNumber, int from, int to, int16_t fileNode) {
  for (int j = from; j <= to; ++j) {
    if (nodeNumber[j] == fileNode) return j;
  }
  return 0;
}

// First j in 2..nodeCount with nodeNumber[j] = fileNode, or 0.
int findNodeFromTwo(const GraphStorage& work, int16_t fileNode) {
  return work.nodeFromTwo.find(static_cast<uint16_t>(fileNode));
}

// First j in 1..nodeCount with nodeNumber[j] = fileNode, or 0.
int findNodeFromOne(const GraphStorage& work, int16_t fileNode) {
  return work.nodeNumber[1] == fileNode ? 1 : findNodeFromTwo(work, fileNode);
}

// Node i becomes the end of tree section i; every start node and every chord end is
// renumbered, the chord ends among nodes 2 on only.
void renumberNodes(NetworkModel& model, GraphStorage& work) {
  const int nodeCount = model.nodeCount;
  for (int i = 1; i <= nodeCount; ++i) {
    work.nodeNumber[i] = model.sectionEnd[i];
    model.sectionEnd[i] = static_cast<int16_t>(i);
  }
  for (int j = 2; j <= nodeCount; ++j) {
    work.nodeFromTwo.add(static_cast<uint16_t>(work.nodeNumber[j]), static_cast<int16_t>(j));
  }
  for (int i = 2; i <= model.lastSection; ++i) {
    const int j = findNodeFromOne(work, model.sectionStart[i]);
    if (j == 0) fatalMessage(msg::kUnconnected, model.sectionStart[i]);
    model.sectionStart[i] = static_cast<int16_t>(j);
  }
  for (int i = nodeCount + 1; i <= model.lastSection; ++i) {
    const int j = findNodeFromTwo(work, model.sectionEnd[i]);
    if (j == 0) fatalMessage(msg::kUnconnected, model.sectionEnd[i]);
    model.sectionEnd[i] = static_cast<int16_t>(j);
  }
}

void addLoad(SectionReals& flow, int node, float load) {
  flow[node] = static_cast<float>(static_cast<double>(flow[node]) + load);
}

// Turns sectionFlow from section loads into node loads in place: half of each path load to
// each end node (variants 0 to 2 as read), then the concentrated consumers, then the
// secondary sources, whose nodes keep only a token load.
void gatherNodeLoads(NetworkModel& model, GraphStorage& work) {
  SectionReals& flow = model.sectionFlow;
  if (model.calcVariant < kMediumHighPressure) {
    for (int i = 2; i <= model.lastSection; ++i) {
      const float h = static_cast<float>(static_cast<double>(flow[i]) * kEndNodeShare);
      flow[i] = 0;
      addLoad(flow, model.sectionStart[i], h);
      addLoad(flow, model.sectionEnd[i], h);
    }
  }
  for (int c = 1; c <= model.consumerCount; ++c) {
    const int j = findNodeFromTwo(work, work.consumerNode[c]);
    if (j == 0) fatalMessage(msg::kConsumerNotFound, work.consumerNode[c]);
    addLoad(flow, j, work.consumerFlow[c]);
  }
  for (int s = 2; s <= model.sourceCount; ++s) {
    const int j = findNode(work.nodeNumber, 4, model.nodeCount, work.sourceNode[s]);
    if (j == 0) fatalMessage(msg::kSourceNotFound, work.sourceNode[s]);
    work.sourceNode[s] = static_cast<int16_t>(j);
    flow[j] = kSecondarySourceLoad;
    work.sourceFlowLimit[s] =
        static_cast<float>(static_cast<double>(work.sourceFlowLimit[s]) * kSecondaryLimitFactor);
  }
}

// Sums the node loads down the tree (a parent has the smaller number, so each total is
// complete before it is passed on) and gives every section at least the smallest flow.
void sumFlows(NetworkModel& model) {
  SectionReals& flow = model.sectionFlow;
  for (int i = model.nodeCount; i >= 2; --i) addLoad(flow, model.sectionStart[i], flow[i]);
  for (int i = 2; i <= model.lastSection; ++i) {
    if (std::fabs(static_cast<double>(flow[i])) < kSmallestFlowTest) flow[i] = kSmallestFlow;
  }
}

}  // namespace

void swapSections(NetworkModel& model, SectionInts& givenPipe, SectionInts& diameterFlag, int i,
                  int j) {
  std::swap(model.sectionStart[i], model.sectionStart[j]);
  std::swap(model.sectionEnd[i], model.sectionEnd[j]);
  std::swap(model.sectionFlow[i], model.sectionFlow[j]);
  std::swap(model.sectionLength[i], model.sectionLength[j]);
  std::swap(givenPipe[i], givenPipe[j]);
  std::swap(diameterFlag[i], diameterFlag[j]);
}

void analyseGraph(NetworkModel& model, SwapStore& store) {
  GraphStorage work;
  store.load<kGivenPipeBlock>(work.givenPipe);
  store.load<kDiameterFlagBlock>(work.diameterFlag);
  store.load<kSourceNodeBlock>(work.sourceNode);
  store.load<kSourcePressureBlock>(work.sourcePressure);
  store.load<kSourceFlowLimitBlock>(work.sourceFlowLimit);
  store.load<kConsumerNodeBlock>(work.consumerNode);
  store.load<kConsumerFlowBlock>(work.consumerFlow);
  store.save<kFileSectionStartBlock>(model.sectionStart);
  store.save<kFileSectionEndBlock>(model.sectionEnd);

  model.nodeCount = static_cast<int16_t>(growSpanningTree(model, work));
  renumberNodes(model, work);
  gatherNodeLoads(model, work);
  sumFlows(model);

  work.nodePressure[1] = work.sourcePressure[1];
  for (int i = 2; i <= model.nodeCount; ++i) work.nodePressure[i] = 0;

  store.save<kGivenPipeBlock>(work.givenPipe);
  store.save<kDiameterFlagBlock>(work.diameterFlag);
  store.save<kSourceNodeBlock>(work.sourceNode);
  store.save<kSourcePressureBlock>(work.sourcePressure);
  store.save<kSourceFlowLimitBlock>(work.sourceFlowLimit);
  store.save<kNodeNumberBlock>(work.nodeNumber);
  store.save<kNodePressureBlock>(work.nodePressure);
  if (model.networkKind == kMediumOrHigh) model.calcVariant = kMediumHighPressure;
}

}  // namespace netcalc
