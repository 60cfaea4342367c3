#include "calc/network/pipe_network.h"

#include <unordered_map>

namespace netcalc {
namespace {

// Share of a section's path load taken at each of its two ends.
constexpr float kEndShare = 0.5f;

// The first node that cannot be reached from node `from` along the sections, or -1.
int32_t firstUnreached(const PipeNetwork& net, int32_t from) {
  const int32_t nodes = net.nodeCount();
  std::vector<int32_t> first(static_cast<std::size_t>(nodes) + 1, 0);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    ++first[net.sectionStart[s] + 1];
    ++first[net.sectionEnd[s] + 1];
  }
  for (int32_t n = 0; n < nodes; ++n) first[n + 1] += first[n];
  std::vector<int32_t> next(first.begin(), first.end() - 1);
  std::vector<int32_t> neighbour(static_cast<std::size_t>(first[nodes]));
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    neighbour[next[net.sectionStart[s]]++] = net.sectionEnd[s];
    neighbour[next[net.sectionEnd[s]]++] = net.sectionStart[s];
  }
  std::vector<char> reached(static_cast<std::size_t>(nodes), 0);
  std::vector<int32_t> queue{from};
  reached[from] = 1;
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const int32_t n = queue[k];
    for (int32_t j = first[n]; j < first[n + 1]; ++j) {
      if (!reached[neighbour[j]]) {
        reached[neighbour[j]] = 1;
        queue.push_back(neighbour[j]);
      }
    }
  }
  for (int32_t n = 0; n < nodes; ++n) {
    if (!reached[n]) return n;
  }
  return -1;
}

}  // namespace

PipeNetwork buildPipeNetwork(const NetworkRecords& records, NetworkFault& fault) {
  fault = {};
  PipeNetwork net;
  const std::size_t sections = records.sectionStart.size();
  std::unordered_map<int32_t, int32_t> nodeOf;
  nodeOf.reserve(sections + 1);
  auto node = [&](int32_t number) {
    auto [at, added] = nodeOf.try_emplace(number, static_cast<int32_t>(net.nodeNumber.size()));
    if (added) net.nodeNumber.push_back(number);
    return at->second;
  };
  net.sectionStart.resize(sections);
  net.sectionEnd.resize(sections);
  for (std::size_t s = 0; s < sections; ++s) {
    net.sectionStart[s] = node(records.sectionStart[s]);
    net.sectionEnd[s] = node(records.sectionEnd[s]);
  }
  net.sectionLength = records.sectionLength;
  net.sectionPipe = records.sectionPipe;
  net.innerDiameter = records.innerDiameter;
  net.roughnessFactor = records.roughnessFactor;
  net.viscosityFactor = records.viscosityFactor;
  net.squaredPressures = records.squaredPressures;

  net.nodeDemand.assign(net.nodeNumber.size(), 0.0);
  for (std::size_t s = 0; s < sections; ++s) {
    const float half = records.sectionLoad[s] * kEndShare;
    net.nodeDemand[net.sectionStart[s]] += half;
    net.nodeDemand[net.sectionEnd[s]] += half;
  }
  for (std::size_t c = 0; c < records.consumerNode.size(); ++c) {
    auto at = nodeOf.find(records.consumerNode[c]);
    if (at == nodeOf.end()) {
      fault = {NetworkFault::Kind::kConsumerNotFound, records.consumerNode[c]};
      return net;
    }
    net.nodeDemand[at->second] += records.consumerFlow[c];
  }
  for (std::size_t j = 0; j < records.sourceNode.size(); ++j) {
    auto at = nodeOf.find(records.sourceNode[j]);
    if (at == nodeOf.end()) {
      fault = {NetworkFault::Kind::kSourceNotFound, records.sourceNode[j]};
      return net;
    }
    net.fixedNode.push_back(at->second);
    net.fixedPressure.push_back(records.sourcePressure[j]);
  }
  if (net.fixedNode.empty()) return net;
  const int32_t unreached = firstUnreached(net, net.fixedNode[0]);
  if (unreached >= 0) {
    fault = {NetworkFault::Kind::kUnconnected, net.nodeNumber[unreached]};
    return net;
  }
  // A secondary supply point serves the loads at its own node: they leave the total.
  std::vector<char> secondary(net.nodeNumber.size(), 0);
  for (std::size_t j = 1; j < net.fixedNode.size(); ++j) secondary[net.fixedNode[j]] = 1;
  for (std::size_t n = 0; n < net.nodeDemand.size(); ++n) {
    if (!secondary[n]) net.totalFlow += net.nodeDemand[n];
  }
  return net;
}

}  // namespace netcalc
