#include "calc/analysis/loop_formation.h"

#include <cmath>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"

namespace netcalc {
namespace {

// Starting flow of every chord, m3/h.
constexpr float kChordStartFlow = 1e-18f;
// loadScale = sqrt(kLoadScaleFactor x total load / total length).
constexpr float kLoadScaleFactor = 5.0f;

// The loop lists being written into the phase's copies of blocks 19 and 20: loopSections
// positions 1..last.
struct LoopLists {
  LoopEntries& sections;
  LoopSizes& sizes;
  int last = 0;

  void append(int entry) {
    if (last + 1 >= kLoopEntryCapacity) fatalMessage(msg::kTooManyLoops);
    sections[++last] = static_cast<int16_t>(entry);
  }
};

// Walks up the two tree branches from the ends of chord c in turn, end side first, until
// they meet; the common node is not appended. Because the walk of graph analysis is
// breadth-first, the chord's end lies as deep as its start or one level deeper, so the
// branches meet at a comparison.
void appendBranches(const NetworkModel& model, int c, LoopLists& lists) {
  const SectionInts& start = model.sectionStart;
  int a = c;  // the first step yields the chord's start node
  int x = model.sectionEnd[c];
  for (;;) {
    a = start[a];
    if (x == a) return;
    lists.append(x);
    x = start[x];
    if (x == a) return;
    lists.append(a);
  }
}

// Shortcut of the loop of chord c written at first..lists.last: the first position p (in
// increasing order) and for it the first later chord d running from the start node of the
// entry at p + 1 to the start node of the entry at p closes the loop at p + 2.
void shortenThroughLaterChord(const NetworkModel& model, int c, int first, LoopLists& lists) {
  const SectionInts& start = model.sectionStart;
  for (int p = first; p <= lists.last - 3; ++p) {
    const int16_t from = start[lists.sections[p + 1]];
    const int16_t to = start[lists.sections[p]];
    for (int d = c + 1; d <= model.lastSection; ++d) {
      if (start[d] == from && model.sectionEnd[d] == to) {
        lists.sections[p + 2] = static_cast<int16_t>(d);
        lists.last = p + 2;
        return;
      }
    }
  }
}

void formLoopLists(NetworkModel& model, LoopLists& lists) {
  if (model.lastSection - model.nodeCount > kLoopCapacity - 1) fatalMessage(msg::kTooManyLoops);
  for (int c = model.nodeCount + 1; c <= model.lastSection; ++c) {
    model.sectionFlow[c] = kChordStartFlow;
    const int first = lists.last + 1;
    lists.append(c);
    appendBranches(model, c, lists);
    if (lists.last - first + 1 > 3 && c < model.lastSection) {
      shortenThroughLaterChord(model, c, first, lists);
    }
    lists.sizes[c - model.nodeCount] = static_cast<int16_t>(lists.last - first + 1);
  }
  model.loopEntryCount = static_cast<int16_t>(lists.last);
}

// sqrt(5 x total load / total length): the lengths summed in a float, the rest in double.
float loadScaleOf(const NetworkModel& model) {
  float lengthSum = 0;
  for (int i = 2; i <= model.lastSection; ++i) {
    lengthSum = static_cast<float>(static_cast<double>(lengthSum) + model.sectionLength[i]);
  }
  return static_cast<float>(
      std::sqrt(static_cast<double>(kLoadScaleFactor) * model.sectionFlow[1] / lengthSum));
}

// A section sized like a new one (base code 0 or 4) starts from size 1 at least.
void setStartingSizes(const NetworkModel& model, const SectionInts& diameterFlag,
                      SectionInts& givenPipe, SectionInts& chosenPipe) {
  for (int i = 2; i <= model.lastSection; ++i) {
    const int16_t f = baseCode(diameterFlag[i]);
    if ((f == kNewSection || f == kExistingUnusable) && givenPipe[i] < 1) givenPipe[i] = 1;
    chosenPipe[i] = givenPipe[i];
  }
}

}  // namespace

int16_t formLoops(NetworkModel& model, SwapStore& store) {
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  PipeInts pipeMark{};
  store.load<kGivenPipeBlock>(givenPipe);
  store.load<kDiameterFlagBlock>(diameterFlag);
  store.load<kPipeMarkBlock>(pipeMark);

  LoopEntries loopSections{};
  LoopSizes loopSize{};
  LoopLists lists{loopSections, loopSize};
  formLoopLists(model, lists);
  model.loadScale = loadScaleOf(model);
  SectionInts chosenPipe{};
  setStartingSizes(model, diameterFlag, givenPipe, chosenPipe);

  store.save<kGivenPipeBlock>(givenPipe);
  store.save<kChosenPipeBlock>(chosenPipe);
  store.save<kLoopSectionsBlock>(loopSections);
  store.save<kLoopSizeBlock>(loopSize);
  return model.minPressure != 0 ? 1 : 0;
}

}  // namespace netcalc
