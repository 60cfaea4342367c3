/*
 * Hands a network held by the model to the design engine and puts the outcome back. designModel
 * links records and model, has designFileOfModel gather the engine's input from the model's fields
 * and swap blocks, runs designNetwork on it and writes sizes, flows and pressures back through the
 * same link. That link turns a model section number into a section index of the network, so input
 * and results must go through one and the same link.
 */
#include "calc/precise/model_design.h"

#include <utility>

#include "calc/precise/large_calculation.h"
#include "calc/precise/model_steady_state.h"

namespace netcalc {

LargeNetworkFile designFileOfModel(const NetworkRecords& records, const NetworkModel& model,
                                   SwapStore& store, const ModelLink& link) {
  SectionInts diameterFlag;
  PipeReals outer, wall;
  store.load<kDiameterFlagBlock>(diameterFlag);
  store.load<kPipeOuterDiameterBlock>(outer);
  store.load<kPipeWallBlock>(wall);
  LargeNetworkFile file;
  file.records = records;
  file.givenPipe = records.sectionPipe;
  file.diameterFlag.assign(records.sectionPipe.size(), 0);
  // Model sections are walked from 2 up; a section the link does not reach keeps the flag 0 filled
  // in above.
  for (int j = 2; j <= model.lastSection; ++j) {
    file.diameterFlag[link.section[j]] = diameterFlag[j];
  }
  for (std::size_t s = 0; s < file.givenPipe.size(); ++s) {
    const int16_t base = baseCode(file.diameterFlag[s]);
    // Only the working copy is raised to 1: givenPipe still shows below 1, so a section without a
    // given size stays recognisable. Sections of other base codes keep their size, even 0.
    if (file.givenPipe[s] < 1 && (base == kNewSection || base == kExistingUnusable)) {
      file.records.sectionPipe[s] = 1;
    }
  }
  // The model counts supply points from 1, the engine's vector from 0: with three of them, entries
  // 1 to 3 become 0 to 2.
  file.sourceFlowLimit.assign(model.sourceFlowLimitRead.begin() + 1,
                              model.sourceFlowLimitRead.begin() + 1 + model.sourceCount);
  // Size numbers index these tables directly, hence one entry more than there are sizes; entry 0
  // stands for no size and is cleared below.
  file.pipeOuterDiameter.assign(outer.begin(), outer.begin() + model.pipeSizeCount + 1);
  file.pipeWall.assign(wall.begin(), wall.begin() + model.pipeSizeCount + 1);
  file.pipeOuterDiameter[0] = file.pipeWall[0] = 0.0f;
  file.minPressure = model.minPressure;
  file.networkKind = model.networkKind;
  file.calcVariant = model.calcVariant;
  return file;
}

ModelDesignFigures designModel(const NetworkRecords& records, NetworkModel& model, SwapStore& store,
                               Console& console) {
  LinkedNetwork linked = linkNetwork(records, model, store);
  const LargeNetworkFile file = designFileOfModel(records, model, store, linked.link);
  SectionInts chosenPipe;
  SectionReals nodePressure;
  // Both blocks are saved whole at the end, so they are loaded first to preserve the entries that
  // the results do not overwrite.
  store.load<kChosenPipeBlock>(chosenPipe);
  store.load<kNodePressureBlock>(nodePressure);
  // The same design as --large's: from the size-free initial flows, which settle on every
  // network the model holds.
  const LargeResult result = designNetwork(file, std::move(linked.network), console);

  // Only linked.network was moved into the engine; linked.link is still intact and maps the
  // results back.
  for (int j = 2; j <= model.lastSection; ++j) {
    chosenPipe[j] = static_cast<int16_t>(result.network.sectionPipe[linked.link.section[j]]);
  }
  storeModelFlows(linked.link, result.state.flow, model);
  // Supply point 1's pressure is an input of the model, so it is set aside and put back after the
  // store.
  const float supply = nodePressure[1];
  storeModelPressures(linked.link, model, result.state.pressure, nodePressure);
  nodePressure[1] = supply;
  store.save<kChosenPipeBlock>(chosenPipe);
  store.save<kNodePressureBlock>(nodePressure);
  return {result.passes,      result.meetsTarget, result.solves,
          result.newtonSteps, result.state.stats, result.seconds};
}

}  // namespace netcalc
