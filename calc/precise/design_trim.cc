// The trim of a design whose target holds: sections stepped back one size, by least loss of
// the pressures per tonne of steel saved, each batch kept only when the loose warm solve
// after it still meets the target, within a budget of passes, and the end confirmed by a
// solve at the stated tolerance.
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
// Up to kOneByOneSections sections, the trim's budget of passes: this many for each
// enlargement pass, and at least kTrimPassFloor. What it saves comes mostly in its first passes,
// while its batches double; the long tail of halved batches after misses saves little. On the bench
// town of 10^4 sections (27 enlargement passes, before its batches were sized by their first-order
// drop) 81 passes keep 74 % of what its unbounded 623 save
// (39,815 t down to 38,689 against 38,292), in a quarter of the design's time; the bench
// networks of up to 1798 sections end within the budget.
constexpr int kTrimPassesPerEnlargement = 3;
constexpr int kTrimPassFloor = 40;
// Beyond kOneByOneSections sections, whose batches are sized by their first-order drop, the
// trim's passes. Measured on the bench towns: of 10^4 sections 6 passes saved 3.6 % of the
// metal, 10 passes 4.9 %, 24 passes 5.5 %; of 10^5 (a tenth of the loads) the passes after
// the fifth saved less than 0.1 % together.
constexpr int kLargeTrimPasses = 10;
// ... and it ends after a pass that saved less than this share of the metal (on the bench
// town of 10^5 sections, a tenth of the loads, after 7 passes, where 10 saved 0.01 % more).
constexpr double kTrimLeastSaving = 1e-3;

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
  std::vector<std::vector<int32_t>> kept;
  if (net_.sectionCount() > kOneByOneSections) {
    trimLarge(console, kept);
    settleTrim(kept);
    return;
  }
  std::vector<char> refused(sections, 0);
  std::size_t batch = std::max<std::size_t>(1, sections / kSectionsPerEnlargement);
  std::vector<int32_t> steps;
  int misses = 0;
  const int budget = std::max(kTrimPassFloor, kTrimPassesPerEnlargement * enlargementPasses_);
  for (int pass = 0; misses < kTrimMisses && pass < budget; ++pass) {
    const std::vector<TrimCandidate> candidates = trimCandidates(refused);
    if (candidates.empty()) break;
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
    const double beforeTolerance = tolerance_;
    for (int32_t s : steps) --net_.sectionPipe[s];
    solve(kLooseStopShare);
    if (trimMargin() >= 0) {
      misses = 0;
      batch = std::min(2 * batch, sections);
      kept.push_back(steps);
      continue;
    }
    for (int32_t s : steps) ++net_.sectionPipe[s];
    restoreState(before, beforeTolerance);
    if (steps.size() == 1) {
      refused[steps[0]] = 1;
      ++misses;
    }
    batch = std::max<std::size_t>(1, steps.size() / 2);
  }
  settleTrim(kept);
}

void PreciseDesign::trimLarge(Console& console, std::vector<std::vector<int32_t>>& kept) {
  std::vector<char> refused(static_cast<std::size_t>(net_.sectionCount()), 0);
  std::vector<int32_t> steps;
  int misses = 0;
  // How many times the first-order drop the solve's has been, at most, so far: later
  // batches take that much more drop into account, so that a solve is seldom spent on a
  // batch that fails.
  double factor = 1;
  double now = 0;  // trimMargin() before the pass
  auto leaves = [&](std::size_t count) {
    return now - (now - predictedMargin(steps, count, -1)) * factor >= 0;
  };
  // The most of the first `below` steps that leave the target so, to within a share of their
  // number; 1 where not even the first does.
  auto most = [&](std::size_t below) {
    if (leaves(below)) return below;
    std::size_t take = 1, too = below;
    if (!leaves(1)) return take;
    while (too - take > std::max<std::size_t>(1, too / kSearchResolution)) {
      const std::size_t middle = take + (too - take) / 2;
      (leaves(middle) ? take : too) = middle;
    }
    return take;
  };
  double metal = steelOfSizes();
  int small = 0;
  for (int pass = 0; misses < kTrimMisses && pass < kLargeTrimPasses; ++pass) {
    const std::vector<TrimCandidate> candidates = trimCandidates(refused);
    if (candidates.empty()) break;
    showPass(console);
    steps.clear();
    now = trimMargin();
    {
      // In their order, those whose drops at the node nearest the target (grown by the
      // factor) fit into the margin left: one section of large drop early in the order
      // would otherwise hold the batch to the few before it.
      double room = now / factor;
      for (const TrimCandidate& t : candidates) {
        if (t.drop > room) continue;
        room -= t.drop;
        steps.push_back(t.section);
      }
      if (steps.empty()) steps.push_back(candidates.front().section);
    }
    std::size_t take = most(steps.size());
    const SteadyState before = r_.state;
    const double beforeTolerance = tolerance_;
    for (;;) {
      const double predicted = predictedMargin(steps, take, -1);
      for (std::size_t k = 0; k < take; ++k) --net_.sectionPipe[steps[k]];
      solve(kLooseStopShare);
      const double margin = trimMargin();
      if (margin >= 0) {
        misses = 0;
        kept.emplace_back(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(take));
        break;
      }
      for (std::size_t k = 0; k < take; ++k) ++net_.sectionPipe[steps[k]];
      restoreState(before, beforeTolerance);
      if (take == 1) {
        refused[steps[0]] = 1;
        ++misses;
        break;
      }
      // The next try's predictions need the adjoint of the state restored: where it was the
      // solver's last step, that step is now the failed batch's.
      if (adjointBySolver_ && !factoriseAdjoint()) break;
      if (now > predicted) factor = std::max(factor, (now - margin) / (now - predicted));
      // At most three quarters of the batch that failed, so that the tries end.
      take = most(take - std::max<std::size_t>(1, take / 4));
    }
    // Two batches in a row that saved next to nothing end the trim: those after them save
    // less. (One alone may be a batch that the margin held small, with room after it. A
    // step tried alone and refused saves nothing; the misses count those.)
    if (misses > 0) continue;
    const double after = steelOfSizes();
    if (metal - after < kTrimLeastSaving * metal && ++small >= 2) break;
    if (metal - after >= kTrimLeastSaving * metal) small = 0;
    metal = after;
  }
}

void PreciseDesign::restoreState(const SteadyState& before, double beforeTolerance) {
  r_.state = before;
  solverAtState_ = false;
  tolerance_ = beforeTolerance;
  pressure_.assign(before.pressure.begin(), before.pressure.end());
  flow_.assign(before.flow.begin(), before.flow.end());
}

void PreciseDesign::settleTrim(std::vector<std::vector<int32_t>>& kept) {
  if (tolerance_ == kStopShare) return;
  for (;;) {
    solveFinal();
    // The design before the trim met the target at this tolerance (enlarge), so with every
    // batch back it still does.
    if (trimMargin() >= 0 || kept.empty()) return;
    for (int32_t s : kept.back()) ++net_.sectionPipe[s];
    kept.pop_back();
  }
}

}  // namespace netcalc
