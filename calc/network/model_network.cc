/*
 * Moves a network between the model's arrays, which count sections from 2 and nodes from 1, and
 * the solver's zero-based vectors. The records are taken before graph analysis, while the section
 * arrays still hold file numbers. Afterwards the two sides are matched through the file number of
 * each node and the pair of nodes each section joins. The functions that carry sizes, flows and
 * pressures walk the model's numbering and find the network's index in that link.
 */
#include "calc/network/model_network.h"

#include <unordered_map>

namespace netcalc {
namespace {

// Both orders of the ends give one key, 3 and 7 as well as 7 and 3 giving 3 * 2^32 + 7, so a
// section that the model holds turned round is still found.
uint64_t pairOf(int32_t a, int32_t b) {
  const uint32_t low = static_cast<uint32_t>(a < b ? a : b);
  const uint32_t high = static_cast<uint32_t>(a < b ? b : a);
  return (static_cast<uint64_t>(low) << 32) | high;
}

}  // namespace

NetworkRecords recordsAfterReading(const NetworkModel& model, SwapStore& store) {
  SectionInts givenPipe;
  SourceInts sourceNode;
  SourceReals sourcePressure;
  PipeReals outer, wall, inner{};
  ConsumerInts consumerNode;
  ConsumerReals consumerFlow;
  store.load<kGivenPipeBlock>(givenPipe);
  store.load<kSourceNodeBlock>(sourceNode);
  store.load<kSourcePressureBlock>(sourcePressure);
  store.load<kPipeOuterDiameterBlock>(outer);
  store.load<kPipeWallBlock>(wall);
  store.load<kConsumerNodeBlock>(consumerNode);
  store.load<kConsumerFlowBlock>(consumerFlow);

  NetworkRecords r;
  // Model section 1 is the root pseudo-section, not a record, so record k comes from model section
  // k + 2.
  for (int i = 2; i <= model.lastSection; ++i) {
    r.sectionStart.push_back(model.sectionStart[i]);
    r.sectionEnd.push_back(model.sectionEnd[i]);
    r.sectionLength.push_back(model.sectionLength[i]);
    // At this stage sectionFlow holds the path load; storeModelFlows later writes flows into the
    // same array.
    r.sectionLoad.push_back(model.sectionFlow[i]);
    r.sectionPipe.push_back(givenPipe[i]);
  }
  for (int c = 1; c <= model.consumerCount; ++c) {
    r.consumerNode.push_back(consumerNode[c]);
    r.consumerFlow.push_back(consumerFlow[c]);
  }
  for (int j = 1; j <= model.sourceCount; ++j) {
    r.sourceNode.push_back(sourceNode[j]);
    r.sourcePressure.push_back(sourcePressure[j]);
  }
  computeInnerDiameters(outer, wall, model.pipeSizeCount, inner);
  // Entry 0 goes along so that size numbers index directly: 3 sizes give 4 entries.
  r.innerDiameter.assign(inner.begin(), inner.begin() + model.pipeSizeCount + 1);
  r.roughnessFactor = model.roughnessFactor;
  r.viscosityFactor = model.viscosityFactor;
  r.squaredPressures =
      model.networkKind == kMediumOrHigh || model.calcVariant == kMediumHighPressure;
  return r;
}

ModelLink linkToModel(const PipeNetwork& network, const NetworkModel& model, SwapStore& store) {
  SectionInts nodeNumber;
  store.load<kNodeNumberBlock>(nodeNumber);
  std::unordered_map<int32_t, int32_t> nodeOf;
  for (int32_t n = 0; n < network.nodeCount(); ++n) nodeOf.emplace(network.nodeNumber[n], n);
  std::unordered_map<uint64_t, int32_t> sectionOf;
  for (int32_t s = 0; s < network.sectionCount(); ++s) {
    sectionOf.emplace(pairOf(network.sectionStart[s], network.sectionEnd[s]), s);
  }
  ModelLink link;
  link.node.assign(static_cast<std::size_t>(model.nodeCount) + 1, 0);
  // at() throws when the network lacks the file number of a model node.
  for (int n = 1; n <= model.nodeCount; ++n) link.node[n] = nodeOf.at(nodeNumber[n]);
  link.section.assign(static_cast<std::size_t>(model.lastSection) + 1, 0);
  link.sameWay.assign(static_cast<std::size_t>(model.lastSection) + 1, 1);
  for (int j = 2; j <= model.lastSection; ++j) {
    const int32_t a = link.node[model.sectionStart[j]];
    const int32_t b = link.node[model.sectionEnd[j]];
    // The pair is the whole key, so the match relies on no two sections joining the same two
    // nodes.
    const int32_t s = sectionOf.at(pairOf(a, b));
    link.section[j] = s;
    // A network section from 4 to 9 that the model runs from 9 to 4 gets 0, and its flow changes
    // sign whichever way it is carried.
    link.sameWay[j] = network.sectionStart[s] == a;
  }
  return link;
}

void takeModelSizes(const ModelLink& link, const NetworkModel& model, const SectionInts& chosenPipe,
                    PipeNetwork& network) {
  for (int j = 2; j <= model.lastSection; ++j) network.sectionPipe[link.section[j]] = chosenPipe[j];
}

std::vector<double> modelFlows(const ModelLink& link, const NetworkModel& model,
                               const PipeNetwork& network) {
  std::vector<double> flow(static_cast<std::size_t>(network.sectionCount()), 0.0);
  for (int j = 2; j <= model.lastSection; ++j) {
    const double q = model.sectionFlow[j];
    flow[link.section[j]] = link.sameWay[j] ? q : -q;
  }
  return flow;
}

void storeModelFlows(const ModelLink& link, const std::vector<double>& flow, NetworkModel& model) {
  // Entry 1 keeps its value, having no network section.
  for (int j = 2; j <= model.lastSection; ++j) {
    const double q = flow[link.section[j]];
    model.sectionFlow[j] = static_cast<float>(link.sameWay[j] ? q : -q);
  }
}

std::vector<double> modelPressures(const ModelLink& link, const NetworkModel& model,
                                   const SectionReals& nodePressure, const PipeNetwork& network) {
  std::vector<double> pressure(static_cast<std::size_t>(network.nodeCount()), 0.0);
  for (int n = 1; n <= model.nodeCount; ++n) pressure[link.node[n]] = nodePressure[n];
  return pressure;
}

void storeModelPressures(const ModelLink& link, const NetworkModel& model,
                         const std::vector<double>& pressure, SectionReals& nodePressure) {
  for (int n = 1; n <= model.nodeCount; ++n) {
    nodePressure[n] = static_cast<float>(pressure[link.node[n]]);
  }
}

}  // namespace netcalc
