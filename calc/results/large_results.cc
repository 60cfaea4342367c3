#include "calc/results/large_results.h"

#include <algorithm>
#include <cmath>

#include "calc/model/network_model.h"
#include "calc/results/metal_table.h"
#include "calc/solve/design_rules.h"

namespace netcalc {
namespace {

struct LargeSections {
  const LargeNetworkFile& file;
  const PipeNetwork& net;
  int32_t first() const { return 0; }
  int32_t last() const { return net.sectionCount() - 1; }
  int16_t flag(int32_t i) const { return file.diameterFlag[i]; }
  int32_t given(int32_t i) const { return file.givenPipe[i]; }
  int32_t chosen(int32_t i) const { return net.sectionPipe[i]; }
  float length(int32_t i) const { return static_cast<float>(net.sectionLength[i]); }
  int32_t sizeCount() const { return static_cast<int32_t>(file.pipeOuterDiameter.size()) - 1; }
  float outer(int32_t p) const { return file.pipeOuterDiameter[p]; }
  float wall(int32_t p) const { return file.pipeWall[p]; }
};

}  // namespace

NetworkResults gatherLargeResults(const LargeNetworkFile& file, const LargeResult& result) {
  const PipeNetwork& net = result.network;
  const bool squared = net.squaredPressures;
  auto user = [&](double held) {
    const float h = static_cast<float>(held);
    if (!squared) return h;
    return static_cast<float>(h < 0 ? -std::sqrt(-static_cast<double>(h))
                                    : std::sqrt(static_cast<double>(h)));
  };
  NetworkResults r;
  r.precise = true;
  r.large = true;
  r.belowTarget = !result.meetsTarget;
  for (int i = 0; i < kHeaderLineCount; ++i) r.headerLines[i] = file.headerLines[i];
  r.calcCode = static_cast<int16_t>(10 * file.networkKind + file.calcVariant);
  r.districtCountRead = static_cast<int16_t>(file.districtCountRead);
  r.mediumHigh = squared;
  r.minPressure = user(file.minPressure);
  const std::vector<double>& flow = result.state.flow;
  const std::vector<double>& pressure = result.state.pressure;
  r.sections.resize(static_cast<std::size_t>(net.sectionCount()));
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    SectionResult& row = r.sections[s];
    row.start = net.nodeNumber[net.sectionStart[s]];
    row.end = net.nodeNumber[net.sectionEnd[s]];
    row.length = net.sectionLength[s];
    const float held = static_cast<float>(flow[s]);
    row.flow = std::fabs(held);
    row.forward = !(held < 0);
    row.startPressure = user(pressure[net.sectionStart[s]]);
    row.endPressure = user(pressure[net.sectionEnd[s]]);
    row.pipe = net.sectionPipe[s];
    row.outerDiameter = file.pipeOuterDiameter[row.pipe];
    row.wall = file.pipeWall[row.pipe];
    row.flag = file.diameterFlag[s];
    row.givenPipe = file.givenPipe[s];
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    r.nodes.push_back({net.nodeNumber[n], user(pressure[n])});
  }
  std::sort(r.nodes.begin(), r.nodes.end(),
            [](const NodeResult& a, const NodeResult& c) { return a.node < c.node; });
  int32_t lowest = net.fixedNode.empty() ? 0 : net.fixedNode[0];
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (pressure[n] < pressure[lowest]) lowest = n;
  }
  r.lowest.node = net.nodeNumber[lowest];
  r.lowest.pressure = user(pressure[lowest]);
  r.lowest.target = user(static_cast<float>(kTargetShare * file.minPressure));
  // Every supply point delivers the net flow out of its node; the first also its own load.
  std::vector<double> out(static_cast<std::size_t>(net.nodeCount()), 0.0);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    out[net.sectionStart[s]] += flow[s];
    out[net.sectionEnd[s]] -= flow[s];
  }
  for (std::size_t j = 0; j < net.fixedNode.size(); ++j) {
    const int32_t n = net.fixedNode[j];
    const double delivered = out[n] + (j == 0 ? net.nodeDemand[n] : 0.0);
    r.sources.push_back({net.nodeNumber[n], user(pressure[n]), static_cast<float>(delivered),
                         j < file.sourceFlowLimit.size() ? file.sourceFlowLimit[j] : 0.0f});
  }
  r.totalFlow = static_cast<float>(net.totalFlow);
  r.metal = metalTable(LargeSections{file, net});
  r.figures.preciseSolves = result.solves;
  r.figures.newtonSteps = result.newtonSteps;
  r.figures.preciseImbalance = result.state.stats.imbalance;
  r.figures.preciseResidual = result.state.stats.residual;
  r.figures.refinementPasses = result.passes;
  refuseNonNumbers(r);
  r.verdict = judgeResults(r);
  return r;
}

}  // namespace netcalc
