/*
 * Turns file records into the indexed network that the solver works on. File node numbers become
 * dense indices as the section ends are read; loads and supply points are placed after that, by
 * looking their numbers up in the same map. The graph is then searched from the first supply point
 * through the incidence table, and the total flow is summed last. A fault returns at once, leaving
 * the later steps undone.
 */
#include "calc/network/pipe_network.h"

#include <unordered_map>

namespace netcalc {
namespace {

// Share of a section's path load taken at each of its two ends.
constexpr float kEndShare = 0.5f;

// The first node that cannot be reached from node `from` along the sections, or -1.
int32_t firstUnreached(const PipeNetwork& net, int32_t from) {
  const NodeIncidence at = nodeIncidence(net);
  std::vector<char> reached(static_cast<std::size_t>(net.nodeCount()), 0);
  std::vector<int32_t> queue{from};
  reached[from] = 1;
  // The queue grows while it is walked, hence an index and not an iterator. A node is marked when
  // queued, so it enters once and the walk ends.
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const int32_t n = queue[k];
    for (int32_t j = at.first[n]; j < at.first[n + 1]; ++j) {
      const int32_t o = otherEnd(net, at.sections[j], n);
      if (!reached[o]) {
        reached[o] = 1;
        queue.push_back(o);
      }
    }
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) {
    if (!reached[n]) return n;
  }
  return -1;
}

}  // namespace

// A counting sort: count the ends at each node, sum the counts into starts, then fill in section
// order. Sections 0-1 and 1-2 give first = 0, 1, 3, 4 and sections = 0, 0, 1, 1.
NodeIncidence nodeIncidence(const PipeNetwork& net) {
  NodeIncidence at;
  at.first.assign(static_cast<std::size_t>(net.nodeCount()) + 1, 0);
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    ++at.first[net.sectionStart[s] + 1];
    ++at.first[net.sectionEnd[s] + 1];
  }
  for (int32_t n = 0; n < net.nodeCount(); ++n) at.first[n + 1] += at.first[n];
  // The fill positions advance in a copy, because first must keep the start of each node's
  // stretch.
  std::vector<int32_t> next(at.first.begin(), at.first.end() - 1);
  at.sections.resize(static_cast<std::size_t>(at.first.back()));
  for (int32_t s = 0; s < net.sectionCount(); ++s) {
    at.sections[next[net.sectionStart[s]]++] = s;
    at.sections[next[net.sectionEnd[s]]++] = s;
  }
  return at;
}

PipeNetwork buildPipeNetwork(const NetworkRecords& records, NetworkFault& fault) {
  fault = {};
  PipeNetwork net;
  const std::size_t sections = records.sectionStart.size();
  std::unordered_map<int32_t, int32_t> nodeOf;
  nodeOf.reserve(sections + 1);
  auto node = [&](int32_t number) {
    // The size is read before the push, so a new number gets the index it is about to occupy.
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
    // A lookup and not node(): a number that no section names must be a fault, not a new node
    // without sections.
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
  // With no supply point there is nowhere to search from: the network returns without a fault and
  // with total flow 0.
  if (net.fixedNode.empty()) return net;
  const int32_t unreached = firstUnreached(net, net.fixedNode[0]);
  if (unreached >= 0) {
    fault = {NetworkFault::Kind::kUnconnected, net.nodeNumber[unreached]};
    return net;
  }
  // A secondary supply point serves the loads at its own node: they leave the total.
  std::vector<char> secondary(net.nodeNumber.size(), 0);
  // Starting at 1 keeps the loads at supply point 1 in the total. With 10 there, 20 at a plain
  // node and 5 at a second supply point, the total is 30, while nodeDemand keeps the 5.
  for (std::size_t j = 1; j < net.fixedNode.size(); ++j) secondary[net.fixedNode[j]] = 1;
  for (std::size_t n = 0; n < net.nodeDemand.size(); ++n) {
    if (!secondary[n]) net.totalFlow += net.nodeDemand[n];
  }
  return net;
}

}  // namespace netcalc
