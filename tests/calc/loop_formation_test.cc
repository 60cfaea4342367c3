#include "calc/analysis/loop_formation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "calc/analysis/graph_analysis.h"
#include "tests/calc/analysis_fixture.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::AnalysisBench;
using testing::entries;
using testing::expectFatal;
using testing::loadBlock;
using testing::ReadNetwork;
using V = std::vector<double>;

// A model as graph analysis leaves it, given directly: parent[i - 2] is the parent of node
// i (i = 2..nodeCount, tree section i ends at node i), the chords follow in their order.
struct Analysed {
  std::vector<int16_t> parent;
  std::vector<std::pair<int16_t, int16_t>> chords;
  float totalLoad = 10;
  int16_t length = 1;
  std::vector<int16_t> givenPipe;  // per section from 2; 1 where not given
  std::vector<int16_t> flag;       // per section from 2; kNewFixed where not given
  float minPressure = 150;
};

void setAnalysed(AnalysisBench& bench, const Analysed& net) {
  NetworkModel& model = bench.model;
  model = NetworkModel{};
  model.minPressure = net.minPressure;
  model.nodeCount = static_cast<int16_t>(net.parent.size() + 1);
  model.lastSection = static_cast<int16_t>(model.nodeCount + net.chords.size());
  model.sectionEnd[1] = 1;
  model.sectionFlow[1] = net.totalLoad;
  SectionInts givenPipe{};
  SectionInts flag{};
  for (int i = 2; i <= model.lastSection; ++i) {
    if (i <= model.nodeCount) {
      model.sectionStart[i] = net.parent[i - 2];
      model.sectionEnd[i] = static_cast<int16_t>(i);
    } else {
      model.sectionStart[i] = net.chords[i - model.nodeCount - 1].first;
      model.sectionEnd[i] = net.chords[i - model.nodeCount - 1].second;
    }
    model.sectionLength[i] = net.length;
    model.sectionFlow[i] = 1e-6f;
    const std::size_t k = static_cast<std::size_t>(i - 2);
    givenPipe[i] = k < net.givenPipe.size() ? net.givenPipe[k] : 1;
    flag[i] = k < net.flag.size() ? net.flag[k] : int16_t{kNewFixed};
  }
  bench.store.save<kGivenPipeBlock>(givenPipe);
  bench.store.save<kDiameterFlagBlock>(flag);
  bench.store.save<kPipeMarkBlock>(PipeInts{});
}

// The ring 1-2-4-6-5-3-1 as a tree (parents 2:1 3:1 4:2 5:3 6:4) closed by chord 7 from
// node 5 to node 6. Its branches give 7, 6, 5, 4, 3, 2 (meeting at node 1), and the later
// chords that would shorten it run, for p = 1, 2, 3: 4->5, 3->4 and 2->3 (from the start
// node of the entry at p + 1 to that of the entry at p). Such states, with several
// candidates, ties or a chord running the other way, are given directly: the walk of graph
// analysis numbers chords so that a lower p always meets the lower chord.
TEST(LoopFormationTest, ShortcutTakesTheLowestPositionThenTheLowestChord) {
  struct Case {
    const char* what;
    std::vector<std::pair<int16_t, int16_t>> laterChords;  // chords 8 and 9
    V lists;
    V sizes;
  };
  const Case cases[] = {
      // p=1 with chord 9 beats p=2 with the lower chord 8. Chord 8 (3->4): 8, 4, 3, 2, with
      // p=1 wanting 2->3: none. Chord 9 (4->5): 9, 5, 4, 3, 2, the last chord.
      {"lowest position", {{3, 4}, {4, 5}}, {7, 6, 9, 8, 4, 3, 2, 9, 5, 4, 3, 2}, {3, 4, 5}},
      // Two chords 4->5 qualify at p=1: the lower, 8, wins. Chord 8: 8, 5, 4, 3, 2; p=1
      // wants 3->4, p=2 wants 2->3: none.
      {"lowest chord", {{4, 5}, {4, 5}}, {7, 6, 8, 8, 5, 4, 3, 2, 9, 5, 4, 3, 2}, {3, 5, 5}},
      // Chord 8 runs 5->4, the other way for p=1, and does not qualify; chord 9 (3->4) does
      // at p=2: 7, 6, 5, 9. Chord 8: 8, 4, 5, 2, 3 (p=1 wants 2->5, p=2 wants 3->2: none).
      // Chord 9: 9, 4, 3, 2.
      {"other way", {{5, 4}, {3, 4}}, {7, 6, 5, 9, 8, 4, 5, 2, 3, 9, 4, 3, 2}, {4, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnalysisBench bench;
    Analysed net;
    net.parent = {1, 1, 2, 3, 4};
    net.chords = {{5, 6}};
    net.chords.insert(net.chords.end(), c.laterChords.begin(), c.laterChords.end());
    setAnalysed(bench, net);
    formLoops(bench.model, bench.store);
    const int count = static_cast<int>(c.lists.size());
    EXPECT_EQ(bench.model.loopEntryCount, count);
    EXPECT_EQ(entries(loadBlock<kLoopSectionsBlock, LoopEntries>(bench.store), 1, count), c.lists);
    EXPECT_EQ(entries(loadBlock<kLoopSizeBlock, LoopSizes>(bench.store), 1, 3), c.sizes);
  }
}

// A tree has no loops; blocks 19 and 20 are still written, empty.
TEST(LoopFormationTest, TreeHasNoLoops) {
  AnalysisBench bench;
  Analysed tree;
  tree.parent = {1, 2, 2};
  setAnalysed(bench, tree);
  formLoops(bench.model, bench.store);
  EXPECT_EQ(bench.model.loopEntryCount, 0);
  EXPECT_EQ((loadBlock<kLoopSectionsBlock, LoopEntries>(bench.store)), LoopEntries{});
  EXPECT_EQ((loadBlock<kLoopSizeBlock, LoopSizes>(bench.store)), LoopSizes{});
}

// A section sized like a new one (flag 0, 4 or 10) without a size starts from size 1; all
// others keep theirs. chosenPipe starts as a copy. The result asks for initial sizing unless
// the minimum pressure is 0.
TEST(LoopFormationTest, StartingSizesAndResult) {
  const std::vector<int16_t> flags = {0, 4, 10, 0, 1, 2, 11, 3, 4};
  const std::vector<int16_t> given = {0, 0, 0, 3, 0, 0, 0, 2, 2};
  const V expected = {1, 1, 1, 3, 0, 0, 0, 2, 2};
  for (float minPressure : {150.0f, 0.0f}) {
    SCOPED_TRACE(minPressure);
    AnalysisBench bench;
    Analysed net;
    net.parent = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    net.flag = flags;
    net.givenPipe = given;
    net.minPressure = minPressure;
    setAnalysed(bench, net);
    EXPECT_EQ(formLoops(bench.model, bench.store), minPressure != 0 ? 1 : 0);
    EXPECT_EQ(entries(loadBlock<kGivenPipeBlock, SectionInts>(bench.store), 2, 10), expected);
    EXPECT_EQ(entries(loadBlock<kChosenPipeBlock, SectionInts>(bench.store), 2, 10), expected);
  }
}

// 1000 sections of 32767 m: the lengths add up in a float, which above 2^24 rounds every
// odd term, to 32767488 instead of 32767000. sqrt(5 x 1000 / 32767488) as a float is
// 0.0123527432 (tests/tools/load_scale.py; an exact sum would give 0.0123528354).
TEST(LoopFormationTest, LoadScaleSumsTheLengthsInAFloat) {
  Analysed net;
  for (int16_t i = 2; i <= 1001; ++i) net.parent.push_back(static_cast<int16_t>(i - 1));
  net.length = 32767;
  net.totalLoad = 1000;
  AnalysisBench bench;
  setAnalysed(bench, net);
  formLoops(bench.model, bench.store);
  EXPECT_EQ(bench.model.loadScale, 0.0123527432f);
}

// Every loop list, passed with the sign rule (odd positions along, even against), must be
// a closed ring: at every node as much enters as leaves.
void expectLoopsClose(const NetworkModel& model, const LoopEntries& lists, const LoopSizes& sizes) {
  int position = 1;
  for (int j = 1; j <= model.lastSection - model.nodeCount; ++j) {
    SCOPED_TRACE(j);
    ASSERT_GE(sizes[j], 3);
    EXPECT_EQ(lists[position], model.nodeCount + j);
    std::vector<int> balance(static_cast<std::size_t>(model.nodeCount) + 1, 0);
    for (int e = 0; e < sizes[j]; ++e) {
      const int section = lists[position + e];
      const int sign = e % 2 == 0 ? 1 : -1;
      balance[static_cast<std::size_t>(model.sectionStart[section])] -= sign;
      balance[static_cast<std::size_t>(model.sectionEnd[section])] += sign;
    }
    EXPECT_EQ(balance, std::vector<int>(balance.size(), 0));
    position += sizes[j];
  }
  EXPECT_EQ(position - 1, model.loopEntryCount);
}

// A 30 x 30 grid (1740 sections, 841 loops) fed at a corner, each section with path load 1
// and the file nodes numbered 100 r + c: the numbering holds, the total flow is the
// sum of the path loads and every loop closes.
TEST(LoopFormationTest, LargeGridLoopsCloseAroundTheirChords) {
  ReadNetwork net;
  net.sources = {{101}};
  for (int16_t r = 1; r <= 30; ++r) {
    for (int16_t c = 1; c <= 30; ++c) {
      const int16_t node = static_cast<int16_t>(100 * r + c);
      if (c < 30) net.sections.push_back({node, static_cast<int16_t>(node + 1), 1});
      if (r < 30) net.sections.push_back({node, static_cast<int16_t>(node + 100), 1});
    }
  }
  AnalysisBench bench;
  bench.read(net);
  analyseGraph(bench.model, bench.store);
  EXPECT_EQ(bench.model.nodeCount, 900);
  testing::expectTreeNumbering(bench.model);
  EXPECT_EQ(bench.model.sectionFlow[1], 1740);
  formLoops(bench.model, bench.store);
  ASSERT_EQ(bench.model.lastSection - bench.model.nodeCount, 841);
  expectLoopsClose(bench.model, loadBlock<kLoopSectionsBlock, LoopEntries>(bench.store),
                   loadBlock<kLoopSizeBlock, LoopSizes>(bench.store));
}

// The complete network on file nodes 1 to 44 (946 sections) less its first few sections
// between nodes other than 1: every node hangs from node 1 and every other section is a
// chord closing a triangle, so the network has 946 - removed - 43 loops.
ReadNetwork completeNetwork(int removed) {
  ReadNetwork net;
  int skipped = 0;
  for (int16_t i = 1; i <= 44; ++i) {
    for (int16_t j = static_cast<int16_t>(i + 1); j <= 44; ++j) {
      if (i > 1 && skipped < removed) {
        ++skipped;
        continue;
      }
      net.sections.push_back({i, j, 1});
    }
  }
  return net;
}

TEST(LoopFormationTest, RefusesMoreLoopsThanTheTablesHold) {
  AnalysisBench full;
  full.read(completeNetwork(4));
  analyseGraph(full.model, full.store);
  ASSERT_EQ(full.model.lastSection - full.model.nodeCount, 899);
  formLoops(full.model, full.store);
  EXPECT_EQ(full.model.loopEntryCount, 3 * 899);
  EXPECT_EQ((loadBlock<kLoopSizeBlock, LoopSizes>(full.store)[899]), 3);

  AnalysisBench over;
  over.read(completeNetwork(3));
  analyseGraph(over.model, over.store);
  ASSERT_EQ(over.model.lastSection - over.model.nodeCount, 900);
  expectFatal([&] { formLoops(over.model, over.store); }, 1, "Слишком много колец в сети\n");
}

// Two branches of 80 sections from node 1 (A at the even nodes 2, 4, .., 160, B at the odd
// nodes 3, 5, .., 161, node A_d = 2d, B_d = 2d + 1) and chords A_d -> B_d in increasing
// depth d: each loop runs up both branches to node 1, 2d + 1 entries, and no later chord
// shortens it. Depths 1..59 and 69..80 give 3599 + 1800 = 5399 entries, the most the list
// holds; one more chord (B_60 -> A_60, which shortens no earlier loop) is refused.
TEST(LoopFormationTest, RefusesLongerListsThanTheTableHolds) {
  Analysed net;
  for (int16_t d = 1; d <= 80; ++d) {
    net.parent.push_back(static_cast<int16_t>(d == 1 ? 1 : 2 * d - 2));
    net.parent.push_back(static_cast<int16_t>(d == 1 ? 1 : 2 * d - 1));
  }
  for (int16_t d = 1; d <= 80; ++d) {
    if (d < 60 || d > 68)
      net.chords.push_back({static_cast<int16_t>(2 * d), static_cast<int16_t>(2 * d + 1)});
  }
  AnalysisBench full;
  setAnalysed(full, net);
  formLoops(full.model, full.store);
  EXPECT_EQ(full.model.loopEntryCount, 5399);
  const LoopSizes sizes = loadBlock<kLoopSizeBlock, LoopSizes>(full.store);
  EXPECT_EQ(sizes[1], 3);
  EXPECT_EQ(sizes[71], 161);
  const LoopEntries lists = loadBlock<kLoopSectionsBlock, LoopEntries>(full.store);
  EXPECT_EQ(lists[5399 - 160], full.model.lastSection);  // the last loop starts with its chord
  EXPECT_EQ(lists[5399], 2);                             // and ends with A_1

  net.chords.push_back({121, 120});
  AnalysisBench over;
  setAnalysed(over, net);
  expectFatal([&] { formLoops(over.model, over.store); }, 1, "Слишком много колец в сети\n");
}

}  // namespace
}  // namespace netcalc
