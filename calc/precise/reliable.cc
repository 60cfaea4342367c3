#include "calc/precise/reliable.h"

#include <algorithm>
#include <cmath>

#include "calc/model/fatal.h"
#include "calc/precise/outages.h"
#include "calc/precise/precise_law.h"
#include "calc/precise/steady_state.h"

namespace netcalc {
namespace {

// Most enlargements per section and size of the assortment: beyond them the design is taken
// as going nowhere.
constexpr int kEnlargementsPerSize = 10;

// The section to enlarge for the regime of `out` taken out, or -1 when none raises its
// lowest node by more than the solve resolves.
int32_t nextEnlargement(const PipeNetwork& net, const GrowthRules& rules, int32_t out) {
  // The regime on the network with the section taken out (its nodes all still supplied:
  // a regime that cuts nodes off holds the others' pressures alone, so the rest is solved).
  const std::vector<char> supplied = suppliedNodes(net, nodeIncidence(net), out);
  const RestNetwork restOf = restNetwork(net, supplied, out);
  const PipeNetwork& rest = restOf.network;
  const std::vector<int32_t>& restSection = restOf.section;
  SteadyStateSolver solver(rest, SparseFactor::Form::kSimplicial);
  SteadyState state;
  solver.solve(state);
  int32_t lowest = 0;
  for (int32_t n = 1; n < rest.nodeCount(); ++n) {
    if (state.pressure[n] < state.pressure[lowest]) lowest = n;
  }
  const std::vector<double> sensitivity = solver.lossSensitivity(lowest);
  const double resolved = kStopShare * state.stats.largestDrop;
  auto pipe = [&](int32_t p) {
    return precisePipe(net.roughnessFactor, net.viscosityFactor, net.innerDiameter[p]);
  };
  int32_t best = -1;
  double bestRise = 0, bestSteel = 1;
  for (std::size_t r = 0; r < restSection.size(); ++r) {
    const int32_t s = restSection[r];
    const int32_t p = net.sectionPipe[s];
    if (rules.weight[s] <= 0.0f || p >= rules.largestSize) continue;
    const float weight =
        rules.existingSize[s] != 0 && p > rules.existingSize[s] ? 1.0f : rules.weight[s];
    const double length = net.sectionLength[s], q = state.flow[r];
    const double lossChange =
        preciseLoss(pipe(p + 1), length, q).loss - preciseLoss(pipe(p), length, q).loss;
    const double rise = weight * sensitivity[r] * lossChange;
    if (rise <= resolved) continue;
    const double added =
        std::max(length * (rules.steelPerMetre[p + 1] - rules.steelPerMetre[p]), 1e-12);
    if (best < 0 || rise * bestSteel > bestRise * added) {
      best = s;
      bestRise = rise;
      bestSteel = added;
    }
  }
  return best;
}

}  // namespace

ReliableDesign designReliably(PipeNetwork& net, const GrowthRules& rules,
                              const std::vector<int32_t>& sections, double heldTarget,
                              int threads) {
  ReliableDesign design;
  const int bound = kEnlargementsPerSize * std::max(rules.largestSize, 1) *
                    std::max<int32_t>(net.sectionCount(), 1);
  // Regimes that no enlargement helps: passed over, so that the others are still mended.
  std::vector<char> hopeless(static_cast<std::size_t>(net.sectionCount()), 0);
  for (;;) {
    const SteadyState base = solveSteadyState(net);
    const std::vector<Outage> outages = studyOutages(net, base, sections, heldTarget, threads);
    int32_t out = -1;
    for (const Outage& o : outages) {
      if (o.settled && o.belowTarget > 0 && !hopeless[o.section]) {
        out = o.section;
        break;
      }
    }
    if (out < 0) {
      for (const Outage& o : outages) {
        if (!o.settled || o.belowTarget > 0) design.failing.push_back(o.section);
      }
      std::sort(design.failing.begin(), design.failing.end());
      design.holds = design.failing.empty();
      return design;
    }
    // Enlarge for the worst failing regime until it holds, then look at all again.
    bool helped = false;
    while (design.enlargements < bound) {
      const int32_t s = nextEnlargement(net, rules, out);
      if (s < 0) break;
      ++net.sectionPipe[s];
      ++design.enlargements;
      helped = true;
      const SteadyState now = solveSteadyState(net);
      const std::vector<Outage> one = studyOutages(net, now, {out}, heldTarget, 1);
      if (one[0].settled && one[0].belowTarget == 0) break;
    }
    if (!helped) hopeless[out] = 1;
  }
}

}  // namespace netcalc
