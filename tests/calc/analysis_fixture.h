// Networks for the analysis tests, put into the model and the swap store exactly as the
// reader leaves them, so that analyseGraph and formLoops run as in a real calculation.
#ifndef TESTS_CALC_ANALYSIS_FIXTURE_H_
#define TESTS_CALC_ANALYSIS_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "tests/calc/fakes.h"

namespace netcalc::testing {

struct SectionRecord {
  int16_t start = 0;
  int16_t end = 0;
  float load = 0;  // the value the reader leaves: path load, 0 for variant 3
  int16_t length = 100;
  int16_t pipe = 1;
  int16_t flag = kNewFixed;
};

struct SourceRecord {
  int16_t node = 0;
  float pressure = 300;  // already squared where the reader squares it
  float limit = 1000;
};

struct ConsumerRecord {
  int16_t node = 0;
  float flow = 0;
};

// A network as read. For variant 3 give the sections load 0 and list the consumers that the
// reader makes of their values.
struct ReadNetwork {
  ReadNetwork() { sources.push_back(SourceRecord{1, 300, 1000}); }

  int16_t code = 0;  // 10 x networkKind + calcVariant
  float minPressure = 150;
  std::vector<SectionRecord> sections;
  std::vector<SourceRecord> sources;  // source 1 at node 1 unless set
  std::vector<ConsumerRecord> consumers;
};

// Fills the model and saves blocks 5 to 14 (one pipe size) as the reader does.
inline void loadAsRead(const ReadNetwork& net, NetworkModel& model, SwapStore& store) {
  model = NetworkModel{};
  model.lastSection = static_cast<int16_t>(net.sections.size() + 1);
  model.networkKind = static_cast<int16_t>(net.code / 10);
  model.calcVariant = static_cast<int16_t>(net.code % 10);
  model.minPressure = net.minPressure;
  model.sourceCount = static_cast<int16_t>(net.sources.size());
  model.consumerCount = static_cast<int16_t>(net.consumers.size());
  model.districtCount = 1;
  model.districtCountRead = 1;
  model.pipeSizeCount = 1;
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  for (std::size_t k = 0; k < net.sections.size(); ++k) {
    const SectionRecord& s = net.sections[k];
    const std::size_t i = k + 2;
    model.sectionStart[i] = s.start;
    model.sectionEnd[i] = s.end;
    model.sectionFlow[i] = s.load;
    model.sectionLength[i] = s.length;
    givenPipe[i] = s.pipe;
    diameterFlag[i] = s.flag;
  }
  SourceInts sourceNode{};
  SourceReals sourcePressure{};
  SourceReals sourceFlowLimit{};
  for (std::size_t s = 0; s < net.sources.size(); ++s) {
    sourceNode[s + 1] = net.sources[s].node;
    sourcePressure[s + 1] = net.sources[s].pressure;
    sourceFlowLimit[s + 1] = net.sources[s].limit;
  }
  ConsumerInts consumerNode{};
  ConsumerReals consumerFlow{};
  for (std::size_t c = 0; c < net.consumers.size(); ++c) {
    consumerNode[c + 1] = net.consumers[c].node;
    consumerFlow[c + 1] = net.consumers[c].flow;
  }
  model.sectionEnd[1] = sourceNode[1];
  model.sectionFlow[1] = 0;
  PipeReals outer{};
  PipeReals wall{};
  PipeInts mark{};
  outer[1] = 57;
  wall[1] = 3;
  store.save<kGivenPipeBlock>(givenPipe);
  store.save<kDiameterFlagBlock>(diameterFlag);
  store.save<kSourceNodeBlock>(sourceNode);
  store.save<kSourcePressureBlock>(sourcePressure);
  store.save<kSourceFlowLimitBlock>(sourceFlowLimit);
  store.save<kPipeOuterDiameterBlock>(outer);
  store.save<kPipeWallBlock>(wall);
  store.save<kPipeMarkBlock>(mark);
  store.save<kConsumerNodeBlock>(consumerNode);
  store.save<kConsumerFlowBlock>(consumerFlow);
}

template <int16_t Block, typename Array>
Array loadBlock(SwapStore& store) {
  Array array{};
  store.load<Block>(array);
  return array;
}

// Entries from..to of an array, for comparing with an expected list.
template <typename Array>
std::vector<double> entries(const Array& array, int from, int to) {
  std::vector<double> out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<double>(array[i]));
  return out;
}

// The numbering that every later phase relies on.
inline void expectTreeNumbering(const NetworkModel& model) {
  EXPECT_EQ(model.sectionEnd[1], 1);
  for (int i = 2; i <= model.nodeCount; ++i) {
    EXPECT_EQ(model.sectionEnd[i], i) << "tree section " << i;
    EXPECT_GE(model.sectionStart[i], 1) << "tree section " << i;
    EXPECT_LT(model.sectionStart[i], i) << "tree section " << i;
  }
  for (int i = model.nodeCount + 1; i <= model.lastSection; ++i) {
    EXPECT_GE(model.sectionStart[i], 1) << "chord " << i;
    EXPECT_LE(model.sectionEnd[i], model.nodeCount) << "chord " << i;
    EXPECT_GE(model.sectionEnd[i], 2) << "chord " << i;
  }
}

// A model, its store and a network, for one test.
struct AnalysisBench {
  MemorySwapHost host;
  SwapStore store{host};
  NetworkModel model;

  void read(const ReadNetwork& net) { loadAsRead(net, model, store); }
};

}  // namespace netcalc::testing

#endif  // TESTS_CALC_ANALYSIS_FIXTURE_H_
