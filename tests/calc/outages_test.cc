// The emergency regimes and the node reserves held to independent computations: every
// outage against a separate precise solve of a data file that the test writes with that
// section removed (read by the data file reader, solved from a size-free start), and the
// reserve checked by its definition on data files with the reserve added at the node.
#include "calc/precise/outages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc/input/reader.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/reserve.h"
#include "calc/precise/steady_state.h"

namespace netcalc {
namespace {

// A low-pressure check calculation (variant 0) as a data file's text: sections with their
// path loads and given sizes (flag 2, existing), supply points, consumers, the sizes
// 57 x 3, 76 x 3, 89 x 3.
struct TestNetwork {
  struct Section {
    int a, b;
    double load;
    int length, pipe;
  };
  std::vector<Section> sections;
  std::vector<std::pair<int, double>> sources;  // node, pressure
  std::map<int, double> consumers;              // node, flow

  std::string text() const {
    std::ostringstream t;
    for (int k = 0; k < 7; ++k) t << "x\r\n";
    t << sections.size() << " 0 .73 .0000145 1.1 0 " << sources.size() << " " << consumers.size()
      << " 1 3\r\n";
    for (const Section& s : sections) {
      t << s.a << " " << s.b << " " << s.load << " " << s.length << " " << s.pipe << " 2\r\n";
    }
    for (const auto& [node, pressure] : sources) t << node << " " << pressure << " 10000\r\n";
    for (const auto& [node, flow] : consumers) t << node << " " << flow << "\r\n";
    t << "57 3\r\n76 3\r\n89 3\r\n";
    return t.str();
  }

  // The network the reader makes of the text.
  PipeNetwork network() const {
    const NetworkFile file = readNetworkFile(text(), kLargeLimits);
    NetworkFault fault;
    PipeNetwork net = buildPipeNetwork(file.records, fault);
    EXPECT_EQ(fault.kind, NetworkFault::Kind::kNone);
    return net;
  }

  // The nodes that still reach a supply point with section `out` (0-based) removed, found
  // by a search of the test's own over the records.
  std::set<int> supplied(std::size_t out) const {
    std::set<int> reached;
    for (const auto& [node, pressure] : sources) reached.insert(node);
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t k = 0; k < sections.size(); ++k) {
        if (k == out) continue;
        const Section& s = sections[k];
        if (reached.count(s.a) != reached.count(s.b)) {
          reached.insert(reached.count(s.a) ? s.b : s.a);
          grew = true;
        }
      }
    }
    return reached;
  }

  // The data file of the network with section `out` out of service: the sections and
  // consumers of the nodes still supplied, and the path load of the section taken out left
  // at its two ends (fed from either side of the cut) as consumers.
  TestNetwork without(std::size_t out) const {
    const std::set<int> keep = supplied(out);
    TestNetwork rest;
    rest.sources = sources;
    for (std::size_t k = 0; k < sections.size(); ++k) {
      if (k != out && keep.count(sections[k].a)) rest.sections.push_back(sections[k]);
    }
    for (const auto& [node, flow] : consumers) {
      if (keep.count(node)) rest.consumers[node] += flow;
    }
    for (int end : {sections[out].a, sections[out].b}) {
      if (keep.count(end) && end != sources[0].first && sections[out].load > 0) {
        rest.consumers[end] += sections[out].load / 2;
      }
    }
    return rest;
  }
};

// A ring of six with a tail of two (the tail's sections are bridges).
TestNetwork ringWithTail() {
  TestNetwork n;
  n.sections = {{1, 2, 8, 120, 3}, {2, 3, 6, 150, 3},  {3, 4, 0, 100, 2}, {4, 5, 4, 140, 2},
                {5, 6, 0, 130, 2}, {6, 1, 10, 110, 3}, {4, 7, 0, 90, 1},  {7, 8, 0, 80, 1}};
  n.sources = {{1, 300}};
  n.consumers = {{3, 20}, {4, 15}, {5, 12}, {7, 6}, {8, 4}};
  return n;
}

// A 3 x 3 grid, nodes 11..33 by row and column, fed at a corner.
TestNetwork grid() {
  TestNetwork n;
  auto node = [](int r, int c) { return 10 * r + c; };
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      if (c < 3) n.sections.push_back({node(r, c), node(r, c + 1), 4, 100 + 10 * r, 2});
      if (r < 3) n.sections.push_back({node(r, c), node(r + 1, c), 0, 120, r == 1 ? 3 : 2});
      if (r + c > 2) n.consumers[node(r, c)] = 5 + r + c;
    }
  }
  n.sources = {{11, 280}};
  return n;
}

// Two rings joined by one section (a bridge between loops).
TestNetwork twoRings() {
  TestNetwork n;
  n.sections = {{1, 2, 0, 100, 3}, {2, 3, 0, 100, 3}, {3, 1, 0, 100, 3}, {3, 4, 6, 200, 3},
                {4, 5, 0, 90, 2},  {5, 6, 0, 90, 2},  {6, 4, 0, 90, 2}};
  n.sources = {{1, 250}};
  n.consumers = {{2, 10}, {5, 14}, {6, 9}};
  return n;
}

// A 3 x 4 grid fed at two corners, with a tail from the second supply point's corner: taking
// out the tail's first section leaves its far part cut off, taking out the sections around
// the second supply point shows a network still fed from both sides.
TestNetwork twoSupplies() {
  TestNetwork n;
  auto node = [](int r, int c) { return 10 * r + c; };
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) {
      if (c < 4) n.sections.push_back({node(r, c), node(r, c + 1), 3, 110, 2});
      if (r < 3) n.sections.push_back({node(r, c), node(r + 1, c), 0, 130, 2});
      if (r + c > 2 && node(r, c) != 34) n.consumers[node(r, c)] = 4 + c;
    }
  }
  n.sections.push_back({34, 35, 0, 70, 1});
  n.sections.push_back({35, 36, 0, 70, 1});
  n.consumers[35] = 3;
  n.consumers[36] = 2;
  n.sources = {{11, 290}, {34, 285}};
  return n;
}

struct Case {
  const char* name;
  TestNetwork network;
};

std::vector<Case> cases() {
  return {{"ring with tail", ringWithTail()},
          {"grid", grid()},
          {"two rings", twoRings()},
          {"two supply points", twoSupplies()}};
}

// The lowest pressure among nodes supplied, and its node (file numbers).
std::pair<int, double> lowestOf(const PipeNetwork& net, const SteadyState& s) {
  int32_t lowest = 0;
  for (int32_t n = 1; n < net.nodeCount(); ++n) {
    if (s.pressure[n] < s.pressure[lowest]) lowest = n;
  }
  return {net.nodeNumber[lowest], s.pressure[lowest]};
}

TEST(OutagesTest, EveryOutageMatchesASeparateSolveOfTheFileWithoutIt) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PipeNetwork net = c.network.network();
    const SteadyState base = solveSteadyState(net);
    const std::vector<int32_t> all = chooseOutages(net, base, {.kind = OutageChoice::Kind::kAll});
    ASSERT_EQ(all.size(), c.network.sections.size());
    const std::vector<Outage> outages = studyOutages(net, base, all, 0.0, 2);
    ASSERT_EQ(outages.size(), all.size());
    int cutting = 0;
    for (const Outage& o : outages) {
      SCOPED_TRACE("section " + std::to_string(o.section + 1));
      ASSERT_TRUE(o.settled);
      const std::set<int> supplied = c.network.supplied(o.section);
      std::set<int> cut;
      for (int32_t n : o.cutOff) cut.insert(net.nodeNumber[n]);
      for (int32_t n = 0; n < net.nodeCount(); ++n) {
        EXPECT_NE(supplied.count(net.nodeNumber[n]), cut.count(net.nodeNumber[n]))
            << "node " << net.nodeNumber[n];
      }
      cutting += !cut.empty();
      const PipeNetwork rest = c.network.without(o.section).network();
      const SteadyState truth = solveSteadyState(rest);
      const auto [node, pressure] = lowestOf(rest, truth);
      EXPECT_NEAR(o.lowestPressure, pressure, 1e-3);
      // The same node, unless another lies within the tolerance of it.
      if (net.nodeNumber[o.lowestNode] != node) {
        for (int32_t n = 0; n < rest.nodeCount(); ++n) {
          if (rest.nodeNumber[n] == net.nodeNumber[o.lowestNode]) {
            EXPECT_NEAR(truth.pressure[n], pressure, 1e-3);
          }
        }
      }
    }
    // Every case but the grid has sections whose outage cuts nodes off.
    EXPECT_EQ(cutting > 0, std::string(c.name) != "grid");
  }
}

TEST(OutagesTest, LoopsAreTheSectionsWhoseOutageCutsNothingOff) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PipeNetwork net = c.network.network();
    const std::vector<char> onLoop = loopSections(net);
    for (std::size_t k = 0; k < c.network.sections.size(); ++k) {
      const bool cutsOff = c.network.supplied(k).size() < static_cast<std::size_t>(net.nodeCount());
      EXPECT_EQ(onLoop[k] != 0, !cutsOff) << "section " << k + 1;
    }
  }
  // The tail of the second supply point: its far section cuts node 36 off; the section
  // from 34 to 35 cuts off 35 and 36; the grid's sections at supply point 2 cut nothing.
  const TestNetwork two = twoSupplies();
  const std::vector<char> onLoop = loopSections(two.network());
  EXPECT_FALSE(onLoop[two.sections.size() - 1]);
  EXPECT_FALSE(onLoop[two.sections.size() - 2]);
}

TEST(OutagesTest, ResultsDoNotDependOnTheThreadCount) {
  const PipeNetwork net = twoSupplies().network();
  const SteadyState base = solveSteadyState(net);
  const std::vector<int32_t> all = chooseOutages(net, base, {.kind = OutageChoice::Kind::kAll});
  const std::vector<Outage> one = studyOutages(net, base, all, 150.0, 1);
  const std::vector<Outage> many = studyOutages(net, base, all, 150.0, 7);
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    EXPECT_EQ(one[k].section, many[k].section);
    EXPECT_EQ(std::memcmp(&one[k].lowestPressure, &many[k].lowestPressure, sizeof(double)), 0);
    EXPECT_EQ(one[k].lowestNode, many[k].lowestNode);
    EXPECT_EQ(one[k].cutOff, many[k].cutOff);
    EXPECT_EQ(one[k].belowTarget, many[k].belowTarget);
  }
  const std::vector<double> r1 = studyReserves(net, base, 150.0, 1);
  const std::vector<double> r7 = studyReserves(net, base, 150.0, 7);
  ASSERT_EQ(r1.size(), r7.size());
  EXPECT_EQ(std::memcmp(r1.data(), r7.data(), r1.size() * sizeof(double)), 0);
}

TEST(OutagesTest, RankedWorstFirst) {
  const PipeNetwork net = ringWithTail().network();
  const SteadyState base = solveSteadyState(net);
  const std::vector<Outage> outages =
      studyOutages(net, base, chooseOutages(net, base, {.kind = OutageChoice::Kind::kAll}), 0.0, 3);
  // The tail's first section cuts off nodes 7 and 8 (10 m3/h), its second node 8 (4 m3/h);
  // the ring's sections cut nothing off and follow by their lowest pressure.
  ASSERT_EQ(outages.size(), 8u);
  EXPECT_EQ(outages[0].section, 6);
  EXPECT_DOUBLE_EQ(outages[0].cutOffLoad, 10.0);
  EXPECT_EQ(outages[1].section, 7);
  EXPECT_DOUBLE_EQ(outages[1].cutOffLoad, 4.0);
  for (std::size_t k = 3; k < outages.size(); ++k) {
    EXPECT_LE(outages[k - 1].lowestPressure, outages[k].lowestPressure);
  }
}

TEST(OutagesTest, ChoiceOfSections) {
  struct Parse {
    const char* value;
    bool ok;
    OutageChoice::Kind kind;
    int32_t top;
  };
  for (const Parse& p :
       {Parse{"", true, OutageChoice::Kind::kLoops, 0},
        Parse{"loops", true, OutageChoice::Kind::kLoops, 0},
        Parse{"all", true, OutageChoice::Kind::kAll, 0},
        Parse{"top=3", true, OutageChoice::Kind::kTop, 3},
        Parse{"@list.txt", true, OutageChoice::Kind::kList, 0}, Parse{"top=0", false, {}, 0},
        Parse{"top=", false, {}, 0}, Parse{"top=2x", false, {}, 0}, Parse{"@", false, {}, 0},
        Parse{"some", false, {}, 0}}) {
    SCOPED_TRACE(p.value);
    OutageChoice choice;
    ASSERT_EQ(parseOutageChoice(p.value, choice), p.ok);
    if (!p.ok) continue;
    EXPECT_EQ(choice.kind, p.kind);
    EXPECT_EQ(choice.top, p.top);
  }
  std::vector<int32_t> list;
  int badLine = 0;
  EXPECT_TRUE(readOutageList("3\r\n 1 \n\n8\n", 8, list, badLine));
  EXPECT_EQ(list, (std::vector<int32_t>{3, 1, 8}));
  for (const char* text : {"1\n9\n", "1\n0\n", "1\n2.5\n", "1\nx\n"}) {
    EXPECT_FALSE(readOutageList(text, 8, list, badLine)) << text;
    EXPECT_EQ(badLine, 2) << text;
  }

  // top=N: the most flow; a list: its sections once each, in order.
  const PipeNetwork net = ringWithTail().network();
  const SteadyState base = solveSteadyState(net);
  const std::vector<int32_t> top =
      chooseOutages(net, base, {.kind = OutageChoice::Kind::kTop, .top = 2});
  ASSERT_EQ(top.size(), 2u);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    if (s == top[0] || s == top[1]) continue;
    EXPECT_LE(std::fabs(base.flow[s]), std::fabs(base.flow[top[0]]));
    EXPECT_LE(std::fabs(base.flow[s]), std::fabs(base.flow[top[1]]));
  }
  EXPECT_EQ(chooseOutages(net, base, {.kind = OutageChoice::Kind::kList, .list = {5, 2, 5}}),
            (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(chooseOutages(net, base, {}), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(ReserveTest, TheReserveHoldsAndTwoPercentMoreFallsBelowTheTarget) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const PipeNetwork net = c.network.network();
    const SteadyState base = solveSteadyState(net);
    const double baseLowest = lowestOf(net, base).second;
    // A target some way below the lowest pressure, as a design leaves it.
    const double target = baseLowest - 40.0;
    const std::vector<double> reserve = studyReserves(net, base, target, 3);
    int checked = 0;
    for (int32_t n = 0; n < net.nodeCount(); ++n) {
      if (std::isnan(reserve[n])) continue;
      SCOPED_TRACE("node " + std::to_string(net.nodeNumber[n]));
      ASSERT_GT(reserve[n], kReserveFlow);
      auto lowestWith = [&](double extra) {
        TestNetwork more = c.network;
        more.consumers[net.nodeNumber[n]] += extra;
        const PipeNetwork moreNet = more.network();
        return lowestOf(moreNet, solveSteadyState(moreNet)).second;
      };
      const double tolerance = std::max(kReserveShare * reserve[n], kReserveFlow);
      // At the reserve the target holds, but barely: within the tolerance of the load, more
      // would break it.
      EXPECT_GE(lowestWith(reserve[n]), target - 1e-3);
      EXPECT_LT(lowestWith(reserve[n] + tolerance), target);
      EXPECT_LT(lowestWith(std::max(1.02 * reserve[n], reserve[n] + kReserveFlow)), target);
      ++checked;
    }
    EXPECT_GT(checked, 3);
  }
}

TEST(ReserveTest, NoReserveWhenTheBaseIsBelowTheTarget) {
  const PipeNetwork net = grid().network();
  const SteadyState base = solveSteadyState(net);
  const std::vector<double> reserve = studyReserves(net, base, lowestOf(net, base).second + 1, 2);
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (n == net.fixedNode[0]) {
      EXPECT_TRUE(std::isnan(reserve[n]));
    } else {
      EXPECT_EQ(reserve[n], 0.0);
    }
  }
}

}  // namespace
}  // namespace netcalc
