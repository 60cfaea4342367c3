#include "calc/analysis/graph_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/analysis/loop_formation.h"
#include "tests/calc/analysis_fixture.h"
#include "tests/calc/fakes.h"

namespace netcalc {
namespace {

using testing::AnalysisBench;
using testing::entries;
using testing::expectFatal;
using testing::expectTreeNumbering;
using testing::loadBlock;
using testing::ReadNetwork;
using V = std::vector<double>;

// A tree fed at file node 7, its sections out of walk order and one written towards the
// source:
//
//   file   section   load  length  pipe flag      7 ── 3 ── 9 ── 8
//   1      3 - 9     4     100     1    2         │
//   2      7 - 3     2     200     2    3         5
//   3      5 - 7     6     300     0    10
//   4      9 - 8     10    400     3    1       consumers: 3 at node 8, 1 at node 5
//
// The walk from 7 finds 7-3 (position 2) and 5-7 (position 3, turned to 7-5), then 3-9 and
// 9-8: nodes 7, 3, 5, 9, 8 become 1 to 5. Node loads (half of each path load per end):
// 1: 1+3 = 4, 2: 1+2 = 3, 3: 3 + consumer 1 = 4, 4: 2+5 = 7, 5: 5 + consumer 3 = 8.
// Summed down the tree: 5: 8, 4: 7+8 = 15, 3: 4, 2: 3+15 = 18, 1: 4+4+18 = 26 = 22 of path
// loads + 4 of consumers.
ReadNetwork treeNetwork(int16_t code) {
  ReadNetwork net;
  net.code = code;
  net.sections = {
      {3, 9, 4, 100, 1, 2}, {7, 3, 2, 200, 2, 3}, {5, 7, 6, 300, 0, 10}, {9, 8, 10, 400, 3, 1}};
  net.sources = {{7, 300, 1000}};
  net.consumers = {{8, 3}, {5, 1}};
  return net;
}

TEST(GraphAnalysisTest, TreeFlowsAreTheLoadsBelowEachSection) {
  struct Case {
    int16_t code;
    int16_t variantAfter;
  };
  // Path loads are halved to the nodes for every variant as read below 3; networkKind 1
  // then leaves as variant 3.
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{10, 3}, Case{12, 3}}) {
    SCOPED_TRACE(c.code);
    AnalysisBench bench;
    bench.read(treeNetwork(c.code));
    const NetworkModel& model = bench.model;
    analyseGraph(bench.model, bench.store);

    EXPECT_EQ(model.nodeCount, 5);
    EXPECT_EQ(model.nodeCount, model.lastSection);
    EXPECT_EQ(model.calcVariant, c.variantAfter);
    expectTreeNumbering(model);
    EXPECT_EQ(entries(model.sectionStart, 2, 5), (V{1, 1, 2, 4}));
    EXPECT_EQ(entries(model.sectionFlow, 1, 5), (V{26, 18, 4, 15, 8}));
    // Length, size and flag travel with their section.
    EXPECT_EQ(entries(model.sectionLength, 2, 5), (V{200, 300, 100, 400}));
    EXPECT_EQ(entries(loadBlock<kGivenPipeBlock, SectionInts>(bench.store), 2, 5), (V{2, 0, 1, 3}));
    EXPECT_EQ(entries(loadBlock<kDiameterFlagBlock, SectionInts>(bench.store), 2, 5),
              (V{3, 10, 2, 1}));
    EXPECT_EQ(entries(loadBlock<kNodeNumberBlock, SectionInts>(bench.store), 1, 5),
              (V{7, 3, 5, 9, 8}));
    // The file's own order and numbering, root pseudo-section included.
    EXPECT_EQ(entries(loadBlock<kFileSectionStartBlock, SectionInts>(bench.store), 1, 5),
              (V{0, 3, 7, 5, 9}));
    EXPECT_EQ(entries(loadBlock<kFileSectionEndBlock, SectionInts>(bench.store), 1, 5),
              (V{7, 9, 3, 7, 8}));
    EXPECT_EQ(entries(loadBlock<kNodePressureBlock, SectionReals>(bench.store), 1, 6),
              (V{300, 0, 0, 0, 0, 0}));
    EXPECT_EQ((loadBlock<kSourceNodeBlock, SourceInts>(bench.store)[1]), 7);
    EXPECT_EQ((loadBlock<kSourceFlowLimitBlock, SourceReals>(bench.store)[1]), 1000);
  }
}

// Variant 3: the reader has turned the section values into consumers and left zeros, so the
// consumers alone carry load. Consumers 2 at node 3 (new 2), 4 at node 9 (new 4), 10 at
// node 8 (new 5): flows 5: 10, 4: 4+10 = 14, 3: nothing (raised to 1e-6), 2: 2+14 = 16,
// total 16.
TEST(GraphAnalysisTest, VariantThreeCarriesOnlyTheConsumers) {
  ReadNetwork net = treeNetwork(3);
  for (auto& s : net.sections) s.load = 0;
  net.consumers = {{3, 2}, {9, 4}, {8, 10}};
  AnalysisBench bench;
  bench.read(net);
  analyseGraph(bench.model, bench.store);
  EXPECT_EQ(entries(bench.model.sectionFlow, 1, 5), (V{16, 16, 1e-6f, 14, 10}));
  EXPECT_EQ(bench.model.calcVariant, 3);
}

// The triangle fed at one corner, its third section written either way round: the walk
// from node 10 takes 10-20 and 10-30 as tree sections 2 and 3; at node 20 the third section
// reaches 30, already found, so it becomes chord 4 from node 2 to node 3. Loads 2, 4, 6:
// node 1: 1+2 = 3, node 2: 1+3 = 4, node 3: 2+3 = 5; total 12. Loop formation then gives
// the list 4, 3, 2.
TEST(GraphAnalysisTest, TriangleOfTheWorkedExample) {
  for (bool chordReversed : {false, true}) {
    SCOPED_TRACE(chordReversed);
    ReadNetwork net;
    net.sources = {{10}};
    net.sections = {{10, 20, 2, 100}, {10, 30, 4, 200}, {20, 30, 6, 300}};
    if (chordReversed) net.sections[2] = {30, 20, 6, 300};
    AnalysisBench bench;
    bench.read(net);
    const NetworkModel& model = bench.model;
    analyseGraph(bench.model, bench.store);
    EXPECT_EQ(model.nodeCount, 3);
    expectTreeNumbering(model);
    EXPECT_EQ(entries(model.sectionStart, 2, 4), (V{1, 1, 2}));
    EXPECT_EQ(entries(model.sectionEnd, 2, 4), (V{2, 3, 3}));
    EXPECT_EQ(entries(model.sectionFlow, 1, 4), (V{12, 4, 5, 1e-6f}));

    EXPECT_EQ(formLoops(bench.model, bench.store), 1);
    EXPECT_EQ(entries(loadBlock<kLoopSectionsBlock, LoopEntries>(bench.store), 1, 4),
              (V{4, 3, 2, 0}));
    EXPECT_EQ((loadBlock<kLoopSizeBlock, LoopSizes>(bench.store)[1]), 3);
    EXPECT_EQ(model.loopEntryCount, 3);
    EXPECT_EQ(model.sectionFlow[4], 1e-18f);
    EXPECT_EQ(model.sectionFlow[1], 12);
    EXPECT_EQ(model.loadScale, static_cast<float>(std::sqrt(0.1)));  // 5 x 12 / 600
  }
}

// A ring 10-20-40-60-50-30-10 with the spokes 20-30, 30-40 and 40-50, in this file order:
//   1: 60-40  2: 30-50  3: 40-50  4: 10-30  5: 20-30  6: 50-60  7: 20-10  8: 30-40  9: 40-20
// Walk (positions hold the sections as they are moved):
//   k=1, node 10: 10-30 joins as 2, 20-10 as 3 (turned to 10-20).
//   k=2, node 30: 20-30 reaches 20 (found, position 3): chord 10 = 30-20; 30-50 joins as 4,
//        30-40 as 5.
//   k=3, node 20: 40-20 reaches 40 (position 5): chord 9 = 20-40.
//   k=4, node 50: 50-60 joins as 6; 40-50 reaches 40 (position 5): chord 8 = 50-40.
//   k=5, node 40: 60-40 reaches 60 (position 6): chord 7 = 40-60. nodeCount = 6.
// New nodes 1..6 = 10, 30, 20, 50, 40, 60; parents 2:1 3:1 4:2 5:2 6:4; chords 7: 5-6,
// 8: 4-5, 9: 3-5, 10: 2-3.
// Loops:
//   7: branches give 7, 6, 5, 4 (meeting at node 2). Shortcut p=1: u=7 (start 5), v=6
//      (start 4) wants a later chord 4->5: chord 8. List 7, 6, 8.
//   8: 8, 5, 4 (meeting at node 2), 3 entries.
//   9: 9, 5, 3, 2 (meeting at node 1). p=1: u=9 (start 3), v=5 (start 2) wants 2->3:
//      chord 10. List 9, 5, 10.
//  10: 10, 3, 2.
TEST(GraphAnalysisTest, RingWithSpokesShortensThroughLaterChords) {
  ReadNetwork net;
  net.sources = {{10}};
  const int16_t ends[9][2] = {{60, 40}, {30, 50}, {40, 50}, {10, 30}, {20, 30},
                              {50, 60}, {20, 10}, {30, 40}, {40, 20}};
  for (int k = 0; k < 9; ++k) {
    net.sections.push_back({ends[k][0], ends[k][1], 0, static_cast<int16_t>(10 * (k + 1))});
  }
  AnalysisBench bench;
  bench.read(net);
  const NetworkModel& model = bench.model;
  analyseGraph(bench.model, bench.store);
  EXPECT_EQ(model.nodeCount, 6);
  expectTreeNumbering(model);
  EXPECT_EQ(entries(loadBlock<kNodeNumberBlock, SectionInts>(bench.store), 1, 6),
            (V{10, 30, 20, 50, 40, 60}));
  EXPECT_EQ(entries(model.sectionStart, 2, 10), (V{1, 1, 2, 2, 4, 5, 4, 3, 2}));
  EXPECT_EQ(entries(model.sectionEnd, 2, 10), (V{2, 3, 4, 5, 6, 6, 5, 5, 3}));
  // File positions 4, 7, 2, 8, 6, 1, 3, 9, 5.
  EXPECT_EQ(entries(model.sectionLength, 2, 10), (V{40, 70, 20, 80, 60, 10, 30, 90, 50}));

  formLoops(bench.model, bench.store);
  EXPECT_EQ(model.loopEntryCount, 12);
  EXPECT_EQ(entries(loadBlock<kLoopSectionsBlock, LoopEntries>(bench.store), 1, 12),
            (V{7, 6, 8, 8, 5, 4, 9, 5, 10, 10, 3, 2}));
  EXPECT_EQ(entries(loadBlock<kLoopSizeBlock, LoopSizes>(bench.store), 1, 4), (V{3, 3, 3, 3}));
  EXPECT_EQ(entries(model.sectionFlow, 7, 10), (V{1e-18f, 1e-18f, 1e-18f, 1e-18f}));
}

// A 3 x 3 grid fed at its corner 11 (nodes rc, row r, column c), sections in the file
// order 11-12, 12-13, 21-22, 22-23, 31-32, 32-33 (rows), 11-21, 12-22, 13-23, 21-31, 22-32,
// 23-33 (columns). Walk:
//   k=1 node 11: 11-12 -> 2, 11-21 -> 3.     k=2 node 12: 12-13 -> 4, 12-22 -> 5.
//   k=3 node 21: 21-22 reaches 22 (position 5): chord 13; 21-31 -> 6.
//   k=4 node 13: 13-23 -> 7.                  k=5 node 22: 22-23 reaches 23: chord 12;
//        22-32 -> 8.
//   k=6 node 31: 31-32 reaches 32: chord 11.  k=7 node 23: 23-33 -> 9.
//   k=8 node 32: 32-33 reaches 33: chord 10. nodeCount = 9.
// New nodes 1..9 = 11, 12, 21, 13, 22, 31, 23, 32, 33; parents 2:1 3:1 4:2 5:2 6:3 7:4 8:5
// 9:7; chords 10: 8-9, 11: 6-8, 12: 5-7, 13: 3-5.
// Loops:
//  10: 10, 9, 8, 7, 5, 4 (meeting at node 2). p=1: u=10 (start 8), v=9 (start 7) wants 7->8:
//      none. p=2: u=9 (start 7), v=8 (start 5) wants 5->7: chord 12. List 10, 9, 8, 12
//      (the square 22-23-33-32).
//  11: 11, 8, 6, 5, 3, 2. p=5: wants 5->6, none; p=6: u=8 (start 5), v=6 (start 3) wants
//      3->5: chord 13. List 11, 8, 6, 13.
//  12: 12, 7, 5, 4; p=9 wants 4->5: none. 13: 13, 5, 3, 2 (the last chord).
TEST(GraphAnalysisTest, GridShortensThroughLaterChords) {
  ReadNetwork net;
  net.sources = {{11}};
  const int16_t ends[12][2] = {{11, 12}, {12, 13}, {21, 22}, {22, 23}, {31, 32}, {32, 33},
                               {11, 21}, {12, 22}, {13, 23}, {21, 31}, {22, 32}, {23, 33}};
  for (int k = 0; k < 12; ++k) {
    net.sections.push_back({ends[k][0], ends[k][1], 0, static_cast<int16_t>(10 * (k + 1))});
  }
  AnalysisBench bench;
  bench.read(net);
  const NetworkModel& model = bench.model;
  analyseGraph(bench.model, bench.store);
  EXPECT_EQ(model.nodeCount, 9);
  expectTreeNumbering(model);
  EXPECT_EQ(entries(loadBlock<kNodeNumberBlock, SectionInts>(bench.store), 1, 9),
            (V{11, 12, 21, 13, 22, 31, 23, 32, 33}));
  EXPECT_EQ(entries(model.sectionStart, 2, 13), (V{1, 1, 2, 2, 3, 4, 5, 7, 8, 6, 5, 3}));
  EXPECT_EQ(entries(model.sectionEnd, 10, 13), (V{9, 8, 7, 5}));
  EXPECT_EQ(entries(model.sectionLength, 2, 13),
            (V{10, 70, 20, 80, 100, 90, 110, 120, 60, 50, 40, 30}));

  formLoops(bench.model, bench.store);
  EXPECT_EQ(model.loopEntryCount, 16);
  EXPECT_EQ(entries(loadBlock<kLoopSectionsBlock, LoopEntries>(bench.store), 1, 16),
            (V{10, 9, 8, 12, 11, 8, 6, 13, 12, 7, 5, 4, 13, 5, 3, 2}));
  EXPECT_EQ(entries(loadBlock<kLoopSizeBlock, LoopSizes>(bench.store), 1, 4), (V{4, 4, 4, 4}));
}

// A chain 5-9-2-7-3-8 (new nodes 1 to 6) with path loads 2, 4, 6, 8, 10, consumers 5 at 7,
// 3 at 3 and 7 at 8, and secondary sources at 7 (node 4) and 8 (node 6, a leaf).
// Node loads: 1: 1, 2: 1+2 = 3, 3: 2+3 = 5, 4: 3+4+5 = 12, 5: 4+5+3 = 12, 6: 5+7 = 12;
// the source nodes 4 and 6 keep 1e-18 instead. Sums: 5: 12 (+1e-18), 4: 12, 3: 5+12 = 17,
// 2: 3+17 = 20, 1: 1+20 = 21; node 6 is raised to 1e-6. The limits are multiplied by the
// double 0.9: 333 x 0.9 = 299.7 rounds to the float 299.700012 and 7 x 0.9 = 6.3 to
// 6.30000019 (with 0.9f they would be 299.699982 and 6.29999971).
TEST(GraphAnalysisTest, SecondarySourcesDropTheLoadsAtTheirNodes) {
  ReadNetwork net;
  net.sections = {{5, 9, 2}, {9, 2, 4}, {2, 7, 6}, {7, 3, 8}, {3, 8, 10}};
  net.sources = {{5, 300, 1000}, {7, 280, 333}, {8, 290, 7}};
  net.consumers = {{7, 5}, {3, 3}, {8, 7}};
  AnalysisBench bench;
  bench.read(net);
  analyseGraph(bench.model, bench.store);
  EXPECT_EQ(entries(bench.model.sectionFlow, 1, 6), (V{21, 20, 17, 12, 12, 1e-6f}));
  EXPECT_EQ(entries(loadBlock<kSourceNodeBlock, SourceInts>(bench.store), 1, 3), (V{5, 4, 6}));
  EXPECT_EQ(entries(loadBlock<kSourceFlowLimitBlock, SourceReals>(bench.store), 1, 3),
            (V{1000, 299.700012f, 6.30000019f}));
  EXPECT_EQ(entries(loadBlock<kSourcePressureBlock, SourceReals>(bench.store), 1, 3),
            (V{300, 280, 290}));
  EXPECT_EQ((loadBlock<kNodePressureBlock, SectionReals>(bench.store)[1]), 300);
}

TEST(GraphAnalysisTest, RefusesMisplacedNodesWithTheFileNumber) {
  struct Case {
    const char* what;
    ReadNetwork net;
    std::string message;
  };
  ReadNetwork twoParts;  // the walk ends before it looks at 50-60
  twoParts.sources = {{10}};
  twoParts.sections = {{10, 20}, {50, 60}};
  ReadNetwork expanded = twoParts;  // the walk goes on at 50-60, turned to 60-50
  expanded.sections.push_back({60, 70});
  ReadNetwork outside = twoParts;  // source 1 on no section
  outside.sources = {{99}};
  outside.sections = {{1, 2}};
  ReadNetwork chain;
  chain.sources = {{10}};
  chain.sections = {{10, 20}, {20, 30}, {30, 40}};
  ReadNetwork atSource = chain;
  atSource.consumers = {{20, 4}, {10, 5}};
  ReadNetwork nowhere = chain;
  nowhere.consumers = {{77, 5}};
  ReadNetwork secondAtNode2 = chain;
  secondAtNode2.sources = {{10}, {40}, {20}};
  ReadNetwork secondAtNode3 = chain;
  secondAtNode3.sources = {{10}, {30}};
  ReadNetwork secondNowhere = chain;
  secondNowhere.sources = {{10}, {77}};
  const Case cases[] = {
      {"unreached section", twoParts, "Несвязный граф: точка 50\n"},
      {"unreached part expanded", expanded, "Несвязный граф: точка 60\n"},
      {"source outside", outside, "Несвязный граф: точка 1\n"},
      {"consumer at source 1", atSource, "Не найден потребитель 10\n"},
      {"consumer nowhere", nowhere, "Не найден потребитель 77\n"},
      {"secondary source at node 2", secondAtNode2, "Не найден источник 20\n"},
      {"secondary source at node 3", secondAtNode3, "Не найден источник 30\n"},
      {"secondary source nowhere", secondNowhere, "Не найден источник 77\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnalysisBench bench;
    bench.read(c.net);
    expectFatal([&] { analyseGraph(bench.model, bench.store); }, 1, c.message);
    // Blocks 15 and 16 are written before the walk, nothing after the failure.
    EXPECT_EQ(bench.host.bytes.size(), SwapStore::blockOffset(kNodeNumberBlock));
  }
}

// The reader refuses a file without sections; should such a model reach the phase, it
// keeps to the root alone.
TEST(GraphAnalysisTest, NetworkWithoutSectionsStaysWithinTheRoot) {
  ReadNetwork net;
  net.sources = {{10}};
  AnalysisBench bench;
  bench.read(net);
  analyseGraph(bench.model, bench.store);
  EXPECT_EQ(bench.model.nodeCount, 1);
  EXPECT_EQ(bench.model.sectionFlow[1], 0);
  EXPECT_EQ((loadBlock<kNodeNumberBlock, SectionInts>(bench.store)[1]), 10);
}

}  // namespace
}  // namespace netcalc
