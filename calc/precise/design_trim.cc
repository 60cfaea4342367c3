// The trim of a design whose target holds: sections stepped back one size, by least loss of
// the pressures per tonne of steel saved, each batch kept only when the warm solve after it
// still meets the target.
#include <algorithm>

#include "calc/precise/precise_design.h"

namespace netcalc {
namespace {

// The trim gives up after this many step-backs in a row, each tried alone, that would take
// some node below the target: they come in the order of least harm per tonne saved, so what
// follows them seldom holds.
constexpr int kTrimMisses = 10;
// A node's share of the trim's weight is 1 / (its margin above the target + this share of
// the largest drop), so that the nodes at the target weigh most and none infinitely.
constexpr double kMarginFloorShare = 1e-3;

}  // namespace

std::vector<PreciseDesign::TrimCandidate> PreciseDesign::trimCandidates(
    const std::vector<char>& refused) {
  std::vector<TrimCandidate> candidates;
  if (!factoriseAdjoint()) return candidates;
  const double floor = kMarginFloorShare * std::max(r_.state.stats.largestDrop, 1e-12);
  std::vector<double> c(static_cast<std::size_t>(net_.nodeCount()), 0.0);
  const int32_t nearest = lowestNode();
  for (int32_t n = 0; n < net_.nodeCount(); ++n) {
    c[n] = 1.0 / (std::max(0.0, r_.state.pressure[n] - target_) + floor);
  }
  for (int32_t n : net_.fixedNode) c[n] = 0.0;
  const std::vector<double> weighed = lossSensitivity(c);
  std::fill(c.begin(), c.end(), 0.0);
  c[nearest] = 1.0;
  const std::vector<double> atNearest = lossSensitivity(c);
  const NetworkDesignView v = view();
  for (int32_t s = 0; s < net_.sectionCount(); ++s) {
    if (refused[s] || !mayStepBack(v, s)) continue;
    const int32_t p = net_.sectionPipe[s];
    const double saved = net_.sectionLength[s] * (steel(p) - steel(p - 1));
    if (!(saved > 0)) continue;
    const double change = loss(s, p - 1) - loss(s, p);
    const double harm = std::max(0.0, -change * weighed[s]);
    candidates.push_back({harm / saved, std::max(0.0, -change * atNearest[s]), s});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const TrimCandidate& a, const TrimCandidate& b) {
              return a.harmPerSteel < b.harmPerSteel ||
                     (a.harmPerSteel == b.harmPerSteel && a.section < b.section);
            });
  // The first-order drop at the nearest node must leave it at the target.
  const double margin = trimMargin();
  std::erase_if(candidates, [&](const TrimCandidate& t) { return t.drop > margin; });
  return candidates;
}

void PreciseDesign::trim(Console& console) {
  const std::size_t sections = static_cast<std::size_t>(net_.sectionCount());
  std::vector<char> refused(sections, 0);
  std::size_t batch = std::max<std::size_t>(1, sections / kSectionsPerEnlargement);
  std::vector<int32_t> steps;
  int misses = 0;
  while (misses < kTrimMisses) {
    const std::vector<TrimCandidate> candidates = trimCandidates(refused);
    if (candidates.empty()) return;
    showPass(console);
    // Up to the batch, in their order, those whose first-order drops at the node nearest
    // the target, summed, leave it at the target.
    steps.clear();
    double room = trimMargin();
    for (const TrimCandidate& t : candidates) {
      if (steps.size() == batch) break;
      if (t.drop > room) continue;
      room -= t.drop;
      steps.push_back(t.section);
    }
    const SteadyState before = r_.state;
    for (int32_t s : steps) --net_.sectionPipe[s];
    solve();
    if (trimMargin() >= 0) {
      misses = 0;
      batch = std::min(2 * batch, sections);
      continue;
    }
    for (int32_t s : steps) ++net_.sectionPipe[s];
    r_.state = before;
    pressure_.assign(before.pressure.begin(), before.pressure.end());
    flow_.assign(before.flow.begin(), before.flow.end());
    if (steps.size() == 1) {
      refused[steps[0]] = 1;
      ++misses;
    }
    batch = std::max<std::size_t>(1, steps.size() / 2);
  }
}

}  // namespace netcalc
