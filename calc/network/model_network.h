// The pipe network of a data file that the network model holds, and the correspondence
// between the two numberings: the model's (renumbered by graph analysis) and the network's
// (file order). The precise solver works on the network; these carry sizes, flows and
// pressures across.
#ifndef CALC_NETWORK_MODEL_NETWORK_H_
#define CALC_NETWORK_MODEL_NETWORK_H_

#include <cstdint>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/pipe_network.h"

namespace netcalc {

// REQUIRES: the reader has run and graph analysis has not (the resident arrays still hold
// file order and file numbers). Loads blocks 5, 7, 8, 10, 11, 13 and 14; changes nothing.
// The sizes are the given ones; the solver takes the chosen ones through a ModelLink.
NetworkRecords recordsAfterReading(const NetworkModel& model, SwapStore& store);

// Model section j (2..lastSection) is network section section[j], the same way round when
// sameWay[j]; model node n (1..nodeCount) is network node node[n].
struct ModelLink {
  std::vector<int32_t> section;
  std::vector<char> sameWay;
  std::vector<int32_t> node;
};

// REQUIRES: graph analysis has run on the model that `network` was built from. Loads block
// 17.
ModelLink linkToModel(const PipeNetwork& network, const NetworkModel& model, SwapStore& store);

// The model's sizes (chosenPipe, by model section) into the network.
void takeModelSizes(const ModelLink& link, const NetworkModel& model, const SectionInts& chosenPipe,
                    PipeNetwork& network);

// The model's flows (sectionFlow, by model section) as network flows, and back (each
// rounded to its 32-bit store).
std::vector<double> modelFlows(const ModelLink& link, const NetworkModel& model,
                               const PipeNetwork& network);
void storeModelFlows(const ModelLink& link, const std::vector<double>& flow, NetworkModel& model);

// The model's node pressures (by model node) as network pressures, and back.
std::vector<double> modelPressures(const ModelLink& link, const NetworkModel& model,
                                   const SectionReals& nodePressure, const PipeNetwork& network);
void storeModelPressures(const ModelLink& link, const NetworkModel& model,
                         const std::vector<double>& pressure, SectionReals& nodePressure);

}  // namespace netcalc

#endif  // CALC_NETWORK_MODEL_NETWORK_H_
