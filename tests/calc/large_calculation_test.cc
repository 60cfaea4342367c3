// The design of a large network where the refinement's walk ends at a section that may not
// grow: the sections that raise the lowest pressure are found by the steady state's
// linearisation, or, when none may grow, the design ends below its target.
#include "calc/precise/large_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/input/reader.h"
#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/model_design.h"
#include "calc/precise/model_steady_state.h"
#include "calc/solve/design_rules.h"
#include "calc/solve/initial_pipes.h"
#include "fakes.h"

namespace netcalc {
namespace {

// Supply point at node 1 (300 kgf/m2), minimum 200, 150 m3/h taken at node 2. Section 1-2
// (57 x 3, 100 m) is fixed; 1-3 and 3-2 (100 m each) have the flag `aroundFlag`. The
// size-free flows send 256/257 of the load along 1-2, so the walk from node 2 looks first at
// 1-2 (it comes first and carries the most), cannot enlarge it, and skips 3-2 for its
// smaller flow: the walk finds nothing. With every section at 57 x 3 the two ways share the
// load as q1^1.75 = 2 q2^1.75, q1 = 1.486 q2 = 89.7 m3/h, and 1-2 loses about
// 5.79 x 8.97^1.75 = 270 kgf/m2 (5.79 at 10 m3/h), far below the target of 196 at node 2;
// with 1-3 and 3-2 at 108 x 4 (10 cm) the way round carries most of it and loses less than
// 2 x 5.79 x 15^1.75 x (5.1 / 10)^4.75 = 54.
std::string network(int aroundFlag) {
  const std::string flag = std::to_string(aroundFlag);
  return "a\nb\nc\nd\ne\nf\ng\n"
         "3 0 .73 .0000145 1.1 200 1 1 1 4\n"
         "1 2 0 100 1 1\n"
         "1 3 0 100 1 " +
         flag + "\n3 2 0 100 1 " + flag +
         "\n"
         "1 300 1000\n"
         "2 150\n"
         "57 3\n76 3\n89 3\n108 4\n";
}

TEST(LargeCalculationTest, AWalkThatFindsNothingGivesWayToTheSectionsThatRaiseTheLowest) {
  struct Case {
    int aroundFlag;
    bool meets;
  };
  const Case cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    const LargeNetworkFile file = readLargeNetworkText(network(c.aroundFlag));
    testing::ScriptedConsole console;
    const LargeResult result = calculateLarge(file, console);
    const double lowest =
        *std::min_element(result.state.pressure.begin(), result.state.pressure.end());
    const double target = static_cast<float>(0.98 * 200.0f);
    EXPECT_EQ(result.meetsTarget, c.meets) << c.aroundFlag;
    EXPECT_EQ(lowest >= target, c.meets) << c.aroundFlag << " lowest " << lowest;
    EXPECT_EQ(result.network.sectionPipe[0], 1) << "the fixed section keeps its size";
    if (c.meets) {
      EXPECT_GT(result.passes, 0);
      EXPECT_GT(result.network.sectionPipe[1] + result.network.sectionPipe[2], 2);
    }
  }
}

// A rows x cols street grid, node r x cols + c + 1, lengths 60 to 390 m, consumers of
// `load` m3/h at every third node; supply point 1 at node 1 (300 kgf/m2, or 3 kgf/cm2 with
// `medium`), a second one at the far corner with a flow limit of `limit` m3/h when `second`;
// minimum 200 kgf/m2 (1.5 kgf/cm2). Some streets are existing pipes of size 2 (flag 2) or
// fixed at size 1 (flag 1).
std::string grid(int rows, int cols, bool second, bool medium, int load, int limit = 1000) {
  std::string sections;
  int count = 0;
  auto street = [&](int a, int b) {
    const int flag = count % 7 == 3 ? kExisting : count % 11 == 5 ? kNewFixed : kNewSection;
    const int size = flag == kNewSection ? 0 : flag == kExisting ? 2 : 1;
    sections += std::to_string(a) + " " + std::to_string(b) + " 0 " +
                std::to_string(60 + (count * 137) % 331) + " " + std::to_string(size) + " " +
                std::to_string(flag) + "\n";
    ++count;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int n = r * cols + c + 1;
      if (c + 1 < cols) street(n, n + 1);
      if (r + 1 < rows) street(n, n + cols);
    }
  }
  std::string consumers;
  int consumerCount = 0;
  for (int n = 2; n <= rows * cols; n += 3) {
    consumers += std::to_string(n) + " " + std::to_string(load) + "\n";
    ++consumerCount;
  }
  const int sources = second ? 2 : 1;
  std::string text = "a\nb\nc\nd\ne\nf\ng\n" + std::to_string(count) + (medium ? " 10" : " 0") +
                     " .73 .0000145 1.1 " + (medium ? "1.5 " : "200 ") + std::to_string(sources) +
                     " " + std::to_string(consumerCount) + " 1 6\n" + sections;
  text += medium ? "1 3 1000\n" : "1 300 1000\n";
  if (second) {
    text += std::to_string(rows * cols) + (medium ? " 3 " : " 300 ") + std::to_string(limit) + "\n";
  }
  return text + consumers + "57 3\n76 3\n89 3\n108 4\n133 4\n159 4.5\n";
}

// --precise: the model's reader, graph analysis and the exact method's steps before the
// design, as the run takes them; then the precise engine on the network of the records.
struct ModelDesigned {
  std::vector<int32_t> size;    // by file section
  std::vector<float> flow;      // by file section, start to end
  std::vector<float> pressure;  // by node, in the network's numbering
};

ModelDesigned designThroughModel(const std::string& text) {
  testing::MemoryFileSystem files;
  files.files["net.dat"] = text;
  testing::ScriptedConsole console;
  testing::MemorySwapHost host;
  SwapStore store(host);
  NetworkModel model;
  readNetwork(model, store, console, files, "net.dat");
  const NetworkRecords records = recordsAfterReading(model, store);
  analyseGraph(model, store);
  formLoops(model, store);
  distributeInitialFlows(model, store);
  chooseInitialPipes(model, store);
  designModel(records, model, store, console);
  LinkedNetwork linked = linkNetwork(records, model, store);
  SectionInts chosenPipe;
  SectionReals nodePressure;
  store.load<kChosenPipeBlock>(chosenPipe);
  store.load<kNodePressureBlock>(nodePressure);
  takeModelSizes(linked.link, model, chosenPipe, linked.network);
  ModelDesigned d;
  d.size = linked.network.sectionPipe;
  for (double q : modelFlows(linked.link, model, linked.network)) d.flow.push_back(float(q));
  for (double p : modelPressures(linked.link, model, nodePressure, linked.network)) {
    d.pressure.push_back(static_cast<float>(p));
  }
  return d;
}

TEST(LargeCalculationTest, PreciseAndLargeDesignsAreOneDesign) {
  const std::string texts[] = {network(0), grid(3, 4, false, false, 40),
                               grid(4, 5, true, false, 30), grid(5, 5, true, true, 400),
                               grid(6, 7, false, true, 25)};
  for (const std::string& text : texts) {
    const ModelDesigned precise = designThroughModel(text);
    testing::ScriptedConsole console;
    const LargeResult large = calculateLarge(readLargeNetworkText(text), console);
    EXPECT_EQ(precise.size, large.network.sectionPipe) << text;
    ASSERT_EQ(precise.flow.size(), large.state.flow.size());
    for (std::size_t s = 0; s < precise.flow.size(); ++s) {
      EXPECT_EQ(precise.flow[s], static_cast<float>(large.state.flow[s])) << s;
    }
    // Supply point 1's pressure is the model's as read; every other the solve's.
    for (std::size_t n = 0; n < precise.pressure.size(); ++n) {
      EXPECT_EQ(precise.pressure[n], static_cast<float>(large.state.pressure[n])) << n;
    }
  }
}

TEST(LargeCalculationTest, PreciseStartsFromTheExactSizesWhereTheSizeFreeFlowsCannotSettle) {
  // The second supply point's limit of 20 m3/h binds: the size-free flows' limit loop need
  // not settle. --large then ends the run; --precise designs from the exact method's
  // initial sizes and meets its target. Where they settle, the two are one design.
  const std::string text = grid(4, 5, true, false, 30, 20);
  const ModelDesigned precise = designThroughModel(text);
  const LargeNetworkFile file = readLargeNetworkText(text);
  NetworkFault fault;
  PipeNetwork net = buildPipeNetwork(file.records, fault);
  net.sectionPipe = precise.size;
  const SteadyState state = solveSteadyState(net);
  EXPECT_GE(*std::min_element(state.pressure.begin(), state.pressure.end()),
            designTarget(file.minPressure));
  testing::ScriptedConsole console;
  try {
    const LargeResult large = calculateLarge(file, console);
    EXPECT_EQ(precise.size, large.network.sectionPipe);
  } catch (const FatalError& fault) {
    EXPECT_EQ(fault.message(), msg::kInitialSizingDiverges);
  }
}

// The rules' view of a designed network, for the test's own step backs.
struct DesignedView {
  using Section = int32_t;
  const LargeNetworkFile& file;
  const PipeNetwork& net;
  int16_t base(Section s) const { return baseCode(file.diameterFlag[s]); }
  int32_t chosen(Section s) const { return net.sectionPipe[s]; }
  int32_t given(Section s) const { return file.givenPipe[s]; }
};

TEST(LargeCalculationTest, TrimLeavesNoSectionThatCouldStepBackAndKeepTheTarget) {
  // By an independent count: the design meets its target in a steady state solved from
  // scratch, and each section that the rules let step back, stepped back alone, takes some
  // node below the target, or so near it that the solve cannot tell (the trim tried it, or
  // its first-order drop ruled it out).
  for (const std::string& text :
       {grid(3, 4, false, false, 40), grid(4, 5, true, false, 30), grid(5, 5, true, true, 400)}) {
    const LargeNetworkFile file = readLargeNetworkText(text);
    testing::ScriptedConsole console;
    const LargeResult result = calculateLarge(file, console);
    ASSERT_TRUE(result.meetsTarget);
    const double target = designTarget(file.minPressure);
    PipeNetwork net = result.network;
    // The lowest pressure less what the solve resolves (its stop rule's pressure step).
    auto lowest = [&] {
      const SteadyState state = solveSteadyState(net);
      return *std::min_element(state.pressure.begin(), state.pressure.end()) -
             kStopShare * state.stats.largestDrop;
    };
    EXPECT_GE(lowest(), target);
    int tried = 0;
    for (int32_t s = 0; s < net.sectionCount(); ++s) {
      if (!mayStepBack(DesignedView{file, net}, s)) continue;
      --net.sectionPipe[s];
      EXPECT_LT(lowest(), target) << "section " << s + 1 << " could step back";
      ++net.sectionPipe[s];
      ++tried;
    }
    EXPECT_GT(tried, 0);
  }
}

}  // namespace
}  // namespace netcalc
