// Initial diameter choice: potentials along the tree, scaled between 0.98 x Pmin and P0;
// nodes without a higher or a lower neighbour pinned to P0 or 0.98 x Pmin; Newton sweeps
// over the interior nodes that minimise the metal sum of each node's sections; then the
// nearest size of the assortment for every section.
#include "calc/solve/initial_pipes.h"

#include <array>
#include <cmath>

#include "calc/model/fatal.h"
#include "calc/model/messages.h"
#include "calc/model/sweep_guard.h"
#include "calc/solve/loss_law.h"

namespace netcalc {
namespace {

constexpr float kHalf = 2.0f;                   // the bracket halves a step by this
constexpr float kContinuedFractionPole = 9e8f;  // l for A = 1, where (A + 1) / (A - 1) has a pole

// Bounds against a network that cannot settle. Newton on the convex metal sum of one node
// settles within about ten repeats and the sweeps of the benchmark networks within twenty.
// The repeats are bounded by a count orders of magnitude beyond; the sweeps end by their
// progress (sweep_guard.h), within a bound far beyond that.
constexpr int kNewtonRepeatLimit = 10000;
constexpr long kSweepBound = 1000000;

[[noreturn]] void sizingDiverges() { fatalText(kStatusDataFault, msg::kInitialSizingDiverges); }

// The sections at each node, in increasing section order (every section touching node k
// has a number of at least k), with the node at their other end.
using WorkEntry = PotentialEntry;

struct WorkList {
  std::array<WorkEntry, 2 * kSectionCapacity> entry;
  SectionInts count{};  // entries of an interior node; 0 for a pinned node
  int size = 0;
};

// Potentials along the tree: P0 at node 1, each node below its parent by
// sign(Q) x L x |Q|^(1/8); then scaled so that the lowest is 0.98 x Pmin and the highest P0.
void treePotentials(const NetworkModel& model, float p0, SectionReals& potential) {
  potential[1] = p0;
  float lowest = p0;
  float highest = p0;
  for (int n = 2; n <= model.nodeCount; ++n) {
    float q = model.sectionFlow[n];
    double drop = static_cast<double>(model.sectionLength[n]) *
                  std::sqrt(std::sqrt(std::sqrt(std::fabs(static_cast<double>(q)))));
    double signedDrop = q > 0 ? drop : (q < 0 ? -drop : 0.0);
    potential[n] =
        static_cast<float>(static_cast<double>(potential[model.sectionStart[n]]) - signedDrop);
    if (!std::isfinite(potential[n])) sizingDiverges();
    if (potential[n] < lowest) lowest = potential[n];
    if (potential[n] > highest) highest = potential[n];
  }
  // Both extremes start at P0, so they are equal only when every node stands at P0: there
  // is no spread to scale and the division is skipped; classification pins every node to P0.
  if (!(highest > lowest)) return;
  double target = kPotentialTargetShare * model.minPressure;
  float factor = static_cast<float>((static_cast<double>(p0) - target) /
                                    (static_cast<double>(highest) - lowest));
  for (int n = 2; n <= model.nodeCount; ++n) {
    potential[n] =
        static_cast<float>((static_cast<double>(potential[n]) - lowest) * factor + target);
  }
}

// Classification: a node without a higher neighbour is pinned to P0, one without a lower
// neighbour to 0.98 x Pmin; only interior nodes keep their entries for the sweeps.
void classifyNodes(const NetworkModel& model, const SectionReals& factor, float p0,
                   SectionReals& potential, WorkList& list) {
  // Sections by node, in increasing section order: the order in which the scan over
  // s = k..lastSection meets them.
  SectionInts first{};
  for (int s = 2; s <= model.lastSection; ++s) {
    ++first[model.sectionStart[s]];
    ++first[model.sectionEnd[s]];
  }
  int offset = 0;
  for (int k = 0; k <= model.nodeCount; ++k) {
    int degree = first[k];
    first[k] = static_cast<int16_t>(offset);
    offset += degree;
  }
  std::array<int16_t, 2 * kSectionCapacity> bySection;
  SectionInts fill = first;
  for (int s = 2; s <= model.lastSection; ++s) {
    bySection[fill[model.sectionStart[s]]++] = static_cast<int16_t>(s);
    bySection[fill[model.sectionEnd[s]]++] = static_cast<int16_t>(s);
  }

  float pinnedLow = static_cast<float>(kPotentialTargetShare * model.minPressure);
  list.size = 0;
  for (int k = 2; k <= model.nodeCount; ++k) {
    int start = list.size;
    float lowestHigher = kNoHigherNeighbour;
    float highestLower = 0.0f;
    for (int i = first[k]; i < fill[k]; ++i) {
      int16_t s = bySection[i];
      int16_t o = model.sectionEnd[s] == k ? model.sectionStart[s] : model.sectionEnd[s];
      list.entry[list.size++] = WorkEntry{s, o, factor[s]};
      if (potential[o] > potential[k]) {
        if (potential[o] < lowestHigher) lowestHigher = potential[o];
      } else if (potential[o] > highestLower) {
        highestLower = potential[o];
      }
    }
    if (lowestHigher == kNoHigherNeighbour) {
      potential[k] = p0;
      list.size = start;
    } else if (highestLower == 0.0f) {
      potential[k] = pinnedLow;
      list.size = start;
    }
    list.count[k] = static_cast<int16_t>(list.size - start);
  }
}

// Newton on the metal sum M(I) = sum of R |I - P_o|^(-a) over the node's sections, kept
// strictly above the highest lower and at most at the lowest higher neighbour.
float settleNode(const PowerLaw& law, const WorkEntry* entries, int count, const float* potential,
                 float value, float nodeTolerance, long& steps) {
  float current = value;
  for (int repeat = 0;; ++repeat) {
    if (repeat == kNewtonRepeatLimit) sizingDiverges();
    ++steps;
    float sumK = 0.0f;
    float sumJ = 0.0f;
    float highestLower = 0.0f;
    float lowestHigher = kNoHigherNeighbour;
    for (int i = 0; i < count; ++i) {
      float po = potential[entries[i].other];
      // A neighbour at exactly the node's value is a pole of M (its section would need an
      // infinite diameter, and the power routine cannot reduce |d| = 0). It sits out this
      // repeat, in the sums and in the bracket, so that the node can move off it to either
      // side; once apart it counts again.
      if (po == current) continue;
      if (po > current) {
        if (po < lowestHigher) lowestHigher = po;
      } else if (po > highestLower) {
        highestLower = po;
      }
      float d = static_cast<float>(static_cast<double>(current) - po);
      float g =
          static_cast<float>(static_cast<double>(inversePower(law, entries[i].factor, d)) / d);
      sumK = static_cast<float>(static_cast<double>(sumK) + g);
      sumJ = static_cast<float>(static_cast<double>(sumJ) + static_cast<double>(g) / d);
    }
    if (!std::isfinite(sumK) || !std::isfinite(sumJ)) sizingDiverges();
    // J is a sum of R |d|^(-a) / d^2 >= 0; it is 0 only when no section pulls on the node
    // (all sat out, or none carries flow): the node then stays.
    float step =
        sumJ > 0 ? static_cast<float>(static_cast<double>(sumK) * law.newtonFactor / sumJ) : 0.0f;
    if (!std::isfinite(step)) sizingDiverges();
    float next = static_cast<float>(static_cast<double>(current) + step);
    while (next > lowestHigher || next <= highestLower) {
      // The node itself lies outside its bracket (only where neighbours have moved past it
      // or its value is beyond the 999.0 bound): no halving can help, so it stays.
      if (next == current) {
        step = 0.0f;
        break;
      }
      step = static_cast<float>(step / kHalf);
      next = static_cast<float>(static_cast<double>(current) + step);
    }
    bool moved = next != current;
    current = next;
    // A step too small to move the value would come back unchanged for ever: the value
    // has settled as far as a float can hold it.
    if (std::fabs(step) <= nodeTolerance || !moved) return current;
  }
}

// The least-metal sweeps over the interior nodes, from the last node down.
void sweepPotentials(const NetworkModel& model, const PowerLaw& law, const WorkList& list,
                     float sweepTolerance, float nodeTolerance, SectionReals& potential,
                     InitialPipeStats& stats) {
  float largest;
  SweepGuard guard(msg::kInitialSizingDiverges, kSweepBound, msg::kInitialFlowsProgress);
  for (;;) {
    ++stats.sweeps;
    largest = 0.0f;
    int end = list.size;
    for (int k = model.nodeCount; k >= 2; --k) {
      int count = list.count[k];
      if (count == 0) continue;
      end -= count;
      float value = settleNode(law, &list.entry[end], count, potential.data(), potential[k],
                               nodeTolerance, stats.newtonSteps);
      float change = static_cast<float>(std::fabs(static_cast<double>(value) - potential[k]));
      if (change > largest) largest = change;
      potential[k] = value;
    }
    if (!(largest > sweepTolerance)) break;
    guard.afterSweep({stateBytes(potential.data(), static_cast<std::size_t>(model.nodeCount) + 1)},
                     largest);
  }
}

// The final size of every section from its power-law diameter and its base code.
void chooseSizes(const NetworkModel& model, const PowerLaw& law, const SectionReals& factor,
                 const SectionReals& potential, const PipeReals& innerDiameter,
                 const SectionInts& givenPipe, const SectionInts& diameterFlag,
                 SectionInts& chosenPipe) {
  float lengthSum = 0.0f;
  for (int s = 2; s <= model.lastSection; ++s) {
    lengthSum = static_cast<float>(static_cast<double>(lengthSum) + model.sectionLength[s]);
  }
  float shortLength = static_cast<float>(static_cast<double>(lengthSum) / (3 * model.lastSection));
  for (int s = 2; s <= model.lastSection; ++s) {
    float e = model.sectionLength[s];
    if (e < shortLength) e = static_cast<float>(std::sqrt(static_cast<double>(e) * shortLength));
    double difference = std::fabs(static_cast<double>(potential[model.sectionStart[s]]) -
                                  potential[model.sectionEnd[s]]);
    int16_t p;
    if (difference == 0) {
      // No pressure difference to size by: the smallest size (the flag rules below raise a
      // new section to its given size), which refinement enlarges where the pressures need it.
      p = 1;
    } else {
      float required =
          static_cast<float>(static_cast<double>(factor[s]) / e /
                             std::pow(difference, static_cast<double>(law.sizeExponent)));
      p = nearestPipeSize(innerDiameter, model.pipeSizeCount, required);
    }
    switch (baseCode(diameterFlag[s])) {
      case kNewSection:
        chosenPipe[s] = p > givenPipe[s] ? p : givenPipe[s];
        break;
      case kExistingUnusable:
        chosenPipe[s] = p;
        break;
      default:  // fixed or existing: the given size
        chosenPipe[s] = givenPipe[s];
        break;
    }
  }
}

}  // namespace

PowerLaw powerLawFor(int16_t calcVariant) {
  PowerLaw law{};
  law.mediumOrHigh = calcVariant == kMediumHighPressure;
  law.sizeExponent = law.mediumOrHigh ? 0.190476194f : 0.210526317f;
  law.sizeCoefficient = law.mediumOrHigh ? 0.00037f : 2.32f;
  double a = law.sizeExponent;
  law.newtonFactor = static_cast<float>(1 / (a + 1));
  law.twiceExponent = static_cast<float>(2 * a);
  law.fraction1 = static_cast<float>((a * a - 1) / static_cast<double>(3.0f));
  law.fraction2 = static_cast<float>((a * a - 4) / static_cast<double>(15.0f));
  law.fraction3 = static_cast<float>((a * a - 9) / static_cast<double>(105.0f));
  law.twoToExponent = static_cast<float>(std::pow(static_cast<double>(2.0f), a));
  return law;
}

float metalFactor(const PowerLaw& law, int32_t length, float q) {
  double absQ = std::fabs(static_cast<double>(q));
  double flowPower =
      law.mediumOrHigh ? absQ * absQ : absQ * std::sqrt(absQ) * std::sqrt(std::sqrt(absQ));
  double base = static_cast<double>(law.sizeCoefficient) * flowPower * length;
  return static_cast<float>(length * std::pow(base, static_cast<double>(law.sizeExponent)));
}

float inversePower(const PowerLaw& law, float r, float d) {
  // |d| = 0 would double for ever in the range reduction: answer with the pole itself.
  if (d == 0) return r > 0 ? HUGE_VALF : 0.0f;
  float a = std::fabs(d);
  // |d| infinite would halve for ever: R x |d|^(-a) is 0 there.
  if (std::isinf(a)) return 0.0f;
  float o = r;
  while (a > 2.0f) {
    a = a / 2.0f;
    o = static_cast<float>(static_cast<double>(o) / law.twoToExponent);
  }
  while (a < 1.0f) {
    a = a * 2.0f;
    o = static_cast<float>(static_cast<double>(o) * law.twoToExponent);
  }
  float l = a == 1.0f
                ? kContinuedFractionPole
                : static_cast<float>((static_cast<double>(a) + 1) / (static_cast<double>(a) - 1));
  double x = law.sizeExponent;
  double lw = l;
  float y = static_cast<float>(
      1 +
      law.twiceExponent / ((lw - x) + law.fraction1 / (lw + law.fraction2 / (lw + law.fraction3))));
  return static_cast<float>(static_cast<double>(o) / y);
}

int16_t nearestPipeSize(const PipeReals& innerDiameter, int16_t count, float requiredDiameter) {
  return static_cast<int16_t>(nearestPipeSize(innerDiameter.data(), count, requiredDiameter));
}

int32_t nearestPipeSize(const float* innerDiameter, int32_t count, float requiredDiameter) {
  if (innerDiameter[1] >= requiredDiameter) return 1;
  if (innerDiameter[count] < requiredDiameter) return count;
  for (int p = 1; p < count; ++p) {
    if (innerDiameter[p] <= requiredDiameter && requiredDiameter <= innerDiameter[p + 1]) {
      bool upper = static_cast<double>(innerDiameter[p + 1]) - requiredDiameter <
                   static_cast<double>(requiredDiameter) - innerDiameter[p];
      return upper ? p + 1 : p;
    }
  }
  // Between a smallest diameter below and a largest at or above the required one some
  // neighbouring pair always straddles it, ascending or not; only a required diameter that
  // is not a number gets here, and it takes the largest size.
  return count;
}

float settleNodePotential(const PowerLaw& law, const PotentialEntry* entries, int count,
                          const float* potential, float value, float nodeTolerance, long& steps) {
  return settleNode(law, entries, count, potential, value, nodeTolerance, steps);
}

void chooseInitialPipes(NetworkModel& model, SwapStore& store, InitialPipeStats* stats) {
  SectionInts givenPipe;
  SectionInts diameterFlag;
  SourceReals sourcePressure;
  PipeReals outerDiameter;
  PipeReals wall;
  store.load<kGivenPipeBlock>(givenPipe);
  store.load<kDiameterFlagBlock>(diameterFlag);
  store.load<kSourcePressureBlock>(sourcePressure);
  store.load<kPipeOuterDiameterBlock>(outerDiameter);
  store.load<kPipeWallBlock>(wall);

  PowerLaw law = powerLawFor(model.calcVariant);
  SectionReals factor{};
  for (int s = 2; s <= model.lastSection; ++s) {
    factor[s] = metalFactor(law, model.sectionLength[s], model.sectionFlow[s]);
  }

  float p0 = sourcePressure[1];
  SectionReals potential{};
  treePotentials(model, p0, potential);
  WorkList list;
  classifyNodes(model, factor, p0, potential, list);

  float sweepTolerance =
      static_cast<float>(kSweepShare * (static_cast<double>(p0) - model.minPressure));
  float nodeTolerance = static_cast<float>(kNodeShare * sweepTolerance);
  InitialPipeStats counts;
  sweepPotentials(model, law, list, sweepTolerance, nodeTolerance, potential, counts);

  PipeReals innerDiameter{};
  computeInnerDiameters(outerDiameter, wall, model.pipeSizeCount, innerDiameter);
  SectionInts chosenPipe = givenPipe;
  chooseSizes(model, law, factor, potential, innerDiameter, givenPipe, diameterFlag, chosenPipe);

  store.save<kGivenPipeBlock>(givenPipe);
  store.save<kChosenPipeBlock>(chosenPipe);
  store.save<kNodePressureBlock>(potential);
  if (stats != nullptr) *stats = counts;
}

}  // namespace netcalc
