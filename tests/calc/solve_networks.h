// Small networks for the flow-solution tests, built directly in the numbering that graph
// analysis leaves (tree section i ends at node i, chords after the tree) with loop lists as
// loop formation builds them, and the blocks the phases load.
#ifndef TESTS_CALC_SOLVE_NETWORKS_H_
#define TESTS_CALC_SOLVE_NETWORKS_H_

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "calc/model/int_power.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/solve/balancing.h"
#include "calc/solve/loss_law.h"

namespace netcalc::testing {

// The gas of the worked example (density 0.73 kg/m3, local-loss factor 1.1, viscosity
// 14.3e-6 m2/s, low pressure), its factors formed as the reader forms them.
inline void setWorkedExampleGas(NetworkModel& model) {
  const float density = 0.73f;
  const float localLoss = 1.1f;
  const float viscosity = 14.3e-6f;
  const float lossConstant = 7.0f;
  const double product = static_cast<double>(density) * localLoss * lossConstant;
  const float x = static_cast<float>(intPower(product, 4));
  model.roughnessFactor = static_cast<float>(x * 0.01);
  model.viscosityFactor = static_cast<float>(static_cast<double>(1922.0f) * x * viscosity);
}

struct SolveNetwork {
  NetworkModel model;
  SectionInts givenPipe{};
  SectionInts diameterFlag{};
  SectionInts chosenPipe{};
  SourceInts sourceNode{};
  SourceReals sourcePressure{};
  PipeReals outer{};
  PipeReals wall{};
  PipeReals inner{};
  LoopEntries loopSections{};
  LoopSizes loopSize{};
  SectionReals nodePressure{};

  // Sizes 1..3: 57 x 3 (D 5.1 cm), 76 x 3 (7.0 cm), 89 x 3 (8.3 cm).
  explicit SolveNetwork(float supplyPressure) {
    setWorkedExampleGas(model);
    addPipeSize(57.0f, 3.0f);
    addPipeSize(76.0f, 3.0f);
    addPipeSize(89.0f, 3.0f);
    model.sourceCount = 1;
    sourceNode[1] = 1;
    sourcePressure[1] = supplyPressure;
    nodePressure[1] = supplyPressure;
    model.nodeCount = 1;
    model.lastSection = 1;
    model.sectionEnd[1] = 1;
  }

  // Appends the next size of the assortment (mm).
  void addPipeSize(float outerDiameter, float wallThickness) {
    ++model.pipeSizeCount;
    outer[model.pipeSizeCount] = outerDiameter;
    wall[model.pipeSizeCount] = wallThickness;
    computeInnerDiameters(outer, wall, model.pipeSizeCount, inner);
  }

  // Appends section lastSection + 1 from start to end; a tree section must end at its own
  // number, and every tree section comes before the first chord.
  void addSection(int16_t start, int16_t end, int16_t length, float flow, int16_t size,
                  int16_t flag = kNewSection, int16_t given = 0) {
    const int16_t s = ++model.lastSection;
    model.sectionStart[s] = start;
    model.sectionEnd[s] = end;
    model.sectionLength[s] = length;
    model.sectionFlow[s] = flow;
    chosenPipe[s] = size;
    givenPipe[s] = given > 0 ? given : size;
    diameterFlag[s] = flag;
    if (end == s) model.nodeCount = s;
  }
  void addChord(int16_t start, int16_t end, int16_t length, int16_t size) {
    addSection(start, end, length, 1e-18f, size);
  }

  // Loop lists in chord order, each beginning with its chord.
  void setLoops(std::initializer_list<std::vector<int16_t>> loops) {
    int loop = 0;
    for (const std::vector<int16_t>& list : loops) {
      loopSize[++loop] = static_cast<int16_t>(list.size());
      for (int16_t s : list) loopSections[++model.loopEntryCount] = s;
    }
  }

  // sectionFlow[1] = total load; loadScale as loop formation sets it.
  void setLoadScale(float totalLoad) {
    model.sectionFlow[1] = totalLoad;
    float length = 0.0f;
    for (int s = 2; s <= model.lastSection; ++s) length += model.sectionLength[s];
    model.loadScale =
        static_cast<float>(std::sqrt(static_cast<double>(5.0f) * model.sectionFlow[1] / length));
  }

  void addSource(int16_t node, float pressure) {
    ++model.sourceCount;
    sourceNode[model.sourceCount] = node;
    sourcePressure[model.sourceCount] = pressure;
  }

  BalanceInputs inputs() const {
    return {inner, chosenPipe, sourceNode, sourcePressure, loopSections, loopSize, nodePressure[1]};
  }

  // F of section s at its present flow and size.
  float loss(int16_t s) const {
    return sectionLoss(model, inner[chosenPipe[s]], model.sectionLength[s], model.sectionFlow[s]);
  }
  float slope(int16_t s) const {
    return lossSlope(model, inner[chosenPipe[s]], model.sectionLength[s], model.sectionFlow[s]);
  }

  // The blocks that refinement loads, as the earlier phases leave them.
  void save(SwapStore& store) const {
    store.save<kGivenPipeBlock>(givenPipe);
    store.save<kDiameterFlagBlock>(diameterFlag);
    store.save<kSourceNodeBlock>(sourceNode);
    store.save<kSourcePressureBlock>(sourcePressure);
    store.save<kPipeOuterDiameterBlock>(outer);
    store.save<kPipeWallBlock>(wall);
    store.save<kChosenPipeBlock>(chosenPipe);
    store.save<kLoopSectionsBlock>(loopSections);
    store.save<kLoopSizeBlock>(loopSize);
    store.save<kNodePressureBlock>(nodePressure);
  }
};

}  // namespace netcalc::testing

#endif  // TESTS_CALC_SOLVE_NETWORKS_H_
