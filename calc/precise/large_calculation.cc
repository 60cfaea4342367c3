#include "calc/precise/large_calculation.h"

#include <utility>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/precise_design.h"

namespace netcalc {
namespace {

[[noreturn]] void networkFault(const NetworkFault& fault) {
  const char* pattern = fault.kind == NetworkFault::Kind::kUnconnected ? msg::kUnconnected
                        : fault.kind == NetworkFault::Kind::kConsumerNotFound
                            ? msg::kConsumerNotFound
                            : msg::kSourceNotFound;
  fatalText(kStatusDataFault, formatText(pattern, fault.number));
}

}  // namespace

LargeResult designNetwork(const LargeNetworkFile& file, PipeNetwork network, Console& console,
                          const std::vector<int32_t>* fallbackSizes) {
  LargeResult result;
  result.network = std::move(network);
  PreciseDesign design(file, result);
  design.chooseInitialSizes(fallbackSizes);
  console.write(msg::kBalancing);
  result.meetsTarget = design.enlarge(console);
  if (result.meetsTarget) design.trim(console);
  console.write(msg::kRefinementDone);
  return result;
}

LargeResult calculateLarge(const LargeNetworkFile& file, Console& console) {
  console.write(msg::kAnalysing);
  NetworkFault fault;
  PipeNetwork network = buildPipeNetwork(file.records, fault);
  if (fault.kind != NetworkFault::Kind::kNone) networkFault(fault);
  if (file.minPressure != 0) {
    console.write(msg::kInitialSizing);
    return designNetwork(file, std::move(network), console);
  }
  // A check: one steady state of the given sizes, from a size-free start.
  LargeResult result;
  result.network = std::move(network);
  PreciseDesign check(file, result);
  console.write(msg::kBalancing);
  check.solve();
  console.write(msg::kRefinementDone);
  return result;
}

}  // namespace netcalc
