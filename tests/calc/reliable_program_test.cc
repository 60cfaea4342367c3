// The reliable design (netcalc --reliable) of the bundled quarter and of the 20 x 20 grid
// with three supply points, held to an independent computation: the export copy of the
// design (its sizes fixed) is read back, and for every section whose removal leaves every
// node supplied a data file without that section is written and solved from a size-free
// start; every node must stay at the target. The plain --precise design must fail some of
// them, or the test would show nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "calc/input/reader.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"
#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

namespace fs = std::filesystem;

const std::string kBinaryDir = GASNET_BINARY_DIR;

// The records without section `out` (0-based), whose path load is left at its two ends as
// consumers, as the outages take it.
NetworkRecords withoutSection(const NetworkRecords& r, std::size_t out) {
  std::map<int32_t, double> consumers;
  for (std::size_t c = 0; c < r.consumerNode.size(); ++c) {
    consumers[r.consumerNode[c]] += r.consumerFlow[c];
  }
  for (int32_t end : {r.sectionStart[out], r.sectionEnd[out]}) {
    if (end != r.sourceNode[0] && r.sectionLoad[out] > 0) consumers[end] += r.sectionLoad[out] / 2;
  }
  NetworkRecords rest = r;
  for (auto* v : {&rest.sectionStart, &rest.sectionEnd, &rest.sectionLength, &rest.sectionPipe}) {
    v->erase(v->begin() + static_cast<std::ptrdiff_t>(out));
  }
  rest.sectionLoad.erase(rest.sectionLoad.begin() + static_cast<std::ptrdiff_t>(out));
  rest.consumerNode.clear();
  rest.consumerFlow.clear();
  for (const auto& [node, flow] : consumers) {
    rest.consumerNode.push_back(node);
    rest.consumerFlow.push_back(static_cast<float>(flow));
  }
  return rest;
}

// The records as a check calculation's data file (variant 0: every section's path load as
// read, sizes fixed), or "" when a consumer is below the 1 m3/h a data file allows.
std::string checkFileText(const NetworkRecords& r, const NetworkFile& file) {
  for (float flow : r.consumerFlow) {
    if (flow < 1) return "";
  }
  std::ostringstream t;
  t.precision(9);
  for (int k = 0; k < 7; ++k) t << "x\r\n";
  t << r.sectionStart.size() << (r.squaredPressures ? " 10" : " 0") << " .73 .0000145 1.1 0 "
    << r.sourceNode.size() << " " << r.consumerNode.size() << " 1 "
    << file.pipeOuterDiameter.size() - 1 << "\r\n";
  for (std::size_t s = 0; s < r.sectionStart.size(); ++s) {
    t << r.sectionStart[s] << " " << r.sectionEnd[s] << " " << r.sectionLoad[s] << " "
      << r.sectionLength[s] << " " << r.sectionPipe[s] << " 3\r\n";
  }
  for (std::size_t j = 0; j < r.sourceNode.size(); ++j) {
    t << r.sourceNode[j] << " " << r.sourcePressure[j] << " 100000\r\n";
  }
  for (std::size_t c = 0; c < r.consumerNode.size(); ++c) {
    t << r.consumerNode[c] << " " << r.consumerFlow[c] << "\r\n";
  }
  for (std::size_t p = 1; p < file.pipeOuterDiameter.size(); ++p) {
    t << file.pipeOuterDiameter[p] << " " << file.pipeWall[p] << "\r\n";
  }
  return t.str();
}

struct Count {
  int regimes = 0, failing = 0;
  int written = 0;  // regimes checked through a data file written for them
  double lowest = 1e300;
};

// Every outage of `loops` of the design in `exportCopy` against the target (held).
Count checkOutages(const std::string& exportCopy, double target) {
  const NetworkFile file = readNetworkFile(testing::readBytes(exportCopy), kLargeLimits);
  NetworkFault fault;
  const PipeNetwork net = buildPipeNetwork(file.records, fault);
  EXPECT_EQ(fault.kind, NetworkFault::Kind::kNone);
  Count count;
  for (std::size_t out = 0; out < file.records.sectionStart.size(); ++out) {
    // The gas factors come from the file's records; a data file written with the worked
    // example's gas must give the same ones, or the records are built directly.
    NetworkRecords records = withoutSection(file.records, out);
    const std::string text = checkFileText(records, file);
    bool throughFile = false;
    if (!text.empty()) {
      const NetworkFile written = readNetworkFile(text, kLargeLimits);
      if (written.records.roughnessFactor == records.roughnessFactor &&
          written.records.viscosityFactor == records.viscosityFactor) {
        records = written.records;
        throughFile = true;
      }
    }
    NetworkFault restFault;
    const PipeNetwork restNet = buildPipeNetwork(records, restFault);
    // A bridge: nodes or a supply point no longer reached from supply point 1.
    if (restFault.kind != NetworkFault::Kind::kNone) continue;
    const SteadyState state = solveSteadyState(restNet);
    double lowest = 1e300;
    for (double p : state.pressure) lowest = std::min(lowest, p);
    ++count.regimes;
    count.written += throughFile;
    count.failing += lowest < target - 1e-3;
    count.lowest = std::min(count.lowest, lowest);
  }
  return count;
}

class ReliableDesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/netcalc-reliable-test-XXXXXX";
    work_ = mkdtemp(pattern);
    fs::create_directories(work_ / "out.dat");
  }
  void TearDown() override { fs::remove_all(work_); }

  // The design's export copy and its target, with the options given.
  std::pair<std::string, double> design(const std::string& name, const std::string& options) {
    const std::string command = "cd " + work_.string() + " && " + kBinaryDir + "/netcalc -q " +
                                options + " --json=" + name + ".json " + name +
                                ".dat > console.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing::readBytes(work_ / "console.txt");
    const nlohmann::json doc = nlohmann::json::parse(testing::readBytes(work_ / (name + ".json")));
    console_ = testing::readBytes(work_ / "console.txt");
    return {(work_ / "out.dat" / (name + ".dat")).string(), doc["lowest"]["target"].get<double>()};
  }

  fs::path work_;
  std::string console_;
};

TEST_F(ReliableDesignTest, EveryOutageOfTheLoopsHoldsAfterTheReliableDesign) {
  fs::copy_file(std::string(GASNET_SOURCE_DIR) + "/examples/quarter.dat", work_ / "quarter.dat");
  ASSERT_EQ(std::system(
                (kBinaryDir + "/generate_network grid20x20 design " + (work_ / "grid.dat").string())
                    .c_str()),
            0);
  for (const std::string name : {"quarter", "grid"}) {
    SCOPED_TRACE(name);
    const auto [plainCopy, plainTarget] = design(name, "--precise");
    const Count plain = checkOutages(plainCopy, plainTarget);
    EXPECT_GT(plain.failing, 0) << "the plain design holds every outage already";
    const auto [copy, target] = design(name, "--reliable");
    EXPECT_NE(console_.find("Надежный проект (loops)"), std::string::npos) << console_;
    EXPECT_EQ(console_.find("ВНИМАНИЕ"), std::string::npos) << console_;
    const Count reliable = checkOutages(copy, target);
    EXPECT_GE(reliable.regimes, 10);
    EXPECT_EQ(reliable.regimes, plain.regimes);
    EXPECT_EQ(reliable.failing, 0) << "lowest " << reliable.lowest << ", target " << target;
    std::printf("%s: %d regimes, %d of them through a data file written for them\n", name.c_str(),
                reliable.regimes, reliable.written);
  }
}

}  // namespace
}  // namespace netcalc
