/*
 * Runs a network calculation from the read file to a filled LargeResult, either as a design that
 * picks sizes or as a single solve of given ones. The pipe network is built and tested for faults
 * first, then moved into the result, which the solver object works on and fills.
 */
#include "calc/precise/large_calculation.h"

#include <chrono>
#include <utility>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/precise/precise_design.h"

namespace netcalc {
namespace {

[[noreturn]] void networkFault(const NetworkFault& fault) {
  // Any kind but the first two gets the source message, kNone included, so callers must rule that
  // out first.
  const char* pattern = fault.kind == NetworkFault::Kind::kUnconnected ? msg::kUnconnected
                        : fault.kind == NetworkFault::Kind::kConsumerNotFound
                            ? msg::kConsumerNotFound
                            : msg::kSourceNotFound;
  fatalText(kStatusDataFault, formatText(pattern, fault.number));
}

}  // namespace

LargeResult designNetwork(const LargeNetworkFile& file, PipeNetwork network, Console& console) {
  LargeResult result;
  result.network = std::move(network);
  PreciseDesign design(file, result, SparseFactor::Form::kSupernodalWhenLarge);
  design.chooseInitialSizes();
  console.write(msg::kBalancing);
  // The passes' time less that of their solves at the stated tolerance, counted apart.
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  // The solve time so far is a baseline: if it goes from 2 s to 5 s within a 10 s enlargement, 7 s
  // are recorded.
  double final = result.seconds.finalSolve;
  result.meetsTarget = design.enlarge(console);
  Clock::time_point end = Clock::now();
  result.seconds.enlargement =
      std::chrono::duration<double>(end - start).count() - (result.seconds.finalSolve - final);
  if (result.meetsTarget) {
    // Taken afresh, or the final solves of the enlargement would be subtracted from the trim as
    // well.
    final = result.seconds.finalSolve;
    design.trim(console);
    result.seconds.trim = std::chrono::duration<double>(Clock::now() - end).count() -
                          (result.seconds.finalSolve - final);
  }
  console.write(msg::kRefinementDone);
  return result;
}

LargeResult calculateLarge(const LargeNetworkFile& file, Console& console) {
  console.write(msg::kAnalysing);
  NetworkFault fault;
  PipeNetwork network = buildPipeNetwork(file.records, fault);
  if (fault.kind != NetworkFault::Kind::kNone) networkFault(fault);
  // A minimum pressure of 0 selects the check, where meetsTarget keeps its default of true.
  if (file.minPressure != 0) {
    console.write(msg::kInitialSizing);
    return designNetwork(file, std::move(network), console);
  }
  // A check: one steady state of the given sizes, from a size-free start.
  LargeResult result;
  result.network = std::move(network);
  PreciseDesign check(file, result, SparseFactor::Form::kSimplicial);
  console.write(msg::kBalancing);
  check.solve();
  console.write(msg::kRefinementDone);
  return result;
}

}  // namespace netcalc
