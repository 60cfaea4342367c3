// The rules that every engine that designs shares, each stated once: the pressure target a
// design aims at, the weight of enlarging a section, the upstream walk with its flow filter,
// which sections the reduction step may take back, and the held sections it passes by.
//
// The rules are templates over a view of the network under design, so that the exact
// engine (over the network model, 16-bit numbering, sections 2..lastSection) and the
// precise engine (over the growable network of calc/network/, sections 0..count-1) run the
// same text with their own index types and their own 32-bit stores. A view provides:
//   Section                   the index type of a section
//   firstSection(), endSection()  the sections, [first, end)
//   base(s)                   the base code of the section's diameter flag
//   chosen(s), given(s)       the chosen and the given size number
//   sizeCount()               the number of sizes in the assortment
//   flow(s)                   the section's flow, float as the model holds it
// and for the walk:
//   Node                      the index type of a node
//   sectionsAt(n)             a range over the sections at node n, in increasing order
//   otherEnd(s, n), pressure(n) (float), length(s) (m)
#ifndef CALC_SOLVE_DESIGN_RULES_H_
#define CALC_SOLVE_DESIGN_RULES_H_

#include <cmath>
#include <cstdint>

#include "calc/model/design_target.h"
#include "calc/model/network_model.h"

namespace netcalc {

// A section whose flow has fallen to 80 % or less of its mark (the flow when the mark was
// set) is passed over by the upstream walk.
constexpr double kFlowMarkShare = 0.8;
// The walk's weight for enlarging an existing pipe still in place (a new section weighs 1).
constexpr float kExistingWeight = 0.43f;

// The held target pressure of a minimum pressure as the model holds it.
inline float designTarget(float minPressure) {
  return static_cast<float>(kTargetShare * minPressure);
}

// The mark of a flow at the start of a pass.
inline float flowMark(float flow) { return static_cast<float>(kFlowMarkShare * std::fabs(flow)); }

// Weight of enlarging section s by one size: 0 for a fixed section (base code 1 or 3) or
// one at the largest size, kExistingWeight for an existing section (base code 2) still at
// its existing size, else 1.
template <class View>
float enlargeWeight(const View& v, typename View::Section s) {
  const int16_t base = v.base(s);
  if (base == kNewFixed || base == kExistingFixed || v.chosen(s) == v.sizeCount()) return 0.0f;
  if (base == kExisting && v.chosen(s) == v.given(s)) return kExistingWeight;
  return 1.0f;
}

// The smallest size section s may take: its existing size for base code 2, else size 1.
template <class View>
int32_t lowerBound(const View& v, typename View::Section s) {
  return v.base(s) == kExisting ? v.given(s) : 1;
}

// Whether section s may be stepped down one size at all: not fixed, not at its given size,
// above its lower bound.
template <class View>
bool mayStepBack(const View& v, typename View::Section s) {
  const int16_t base = v.base(s);
  const int32_t bound = lowerBound(v, s);
  const int32_t size = v.chosen(s);
  return size != bound && size != v.given(s) && base != kNewFixed && base != kExistingFixed &&
         size - 1 >= bound;
}

template <class Section>
struct WalkBest {
  float gradient;   // best weighted gradient G along the walk; 0 when none is positive
  Section section;  // its section b; meaningful only when G is above 0
};

// The upstream walk from the lowest node m (pressure pm): at each node the sections towards
// a pressure not lower, filtered by flow (a section is looked at only when its |flow| is
// at least that of every section looked at before it at the node), and a step along the
// one of largest (pressure rise) x weight / length while that is positive.
template <class View>
WalkBest<typename View::Section> upstreamWalk(const View& v, typename View::Node m, float pm) {
  using Section = typename View::Section;
  using Node = typename View::Node;
  WalkBest<Section> best{0.0f, Section{}};
  Node node = m;
  float nodeLevel = pm;
  for (;;) {
    Section next{};
    Node nextNode{};
    float stepBest = 0.0f;
    float flowBest = 0.0f;
    for (const Section s : v.sectionsAt(node)) {
      const Node other = v.otherEnd(s, node);
      if (v.pressure(other) < nodeLevel) continue;
      const float flow = std::fabs(v.flow(s));
      if (flow < flowBest) continue;
      flowBest = flow;
      const float gradient = static_cast<float>(
          (static_cast<double>(v.pressure(other)) - nodeLevel) * enlargeWeight(v, s) / v.length(s));
      if (gradient > stepBest) {
        stepBest = gradient;
        next = s;
        nextNode = other;
      }
    }
    if (stepBest > best.gradient) best = {stepBest, next};
    if (stepBest <= 0.0f) return best;
    node = nextNode;
    nodeLevel = v.pressure(nextNode);
  }
}

// The reduction step after the balancing that follows an enlargement: every section that
// may step back (mayStepBack) whose |flow| has fallen to its mark or below is stepped down
// one size, unless held(s) (a held section is chosen for a pressure, not for its flow: two
// such choices that draw the flow from one another would otherwise undo each other pass
// after pass). stepDown(s) makes the step. Returns whether any section was reduced.
template <class View, class Mark, class Held, class StepDown>
bool reduceSections(const View& v, const Mark& mark, const Held& held, const StepDown& stepDown) {
  bool reduced = false;
  for (auto s = v.firstSection(); s < v.endSection(); ++s) {
    if (!mayStepBack(v, s) || std::fabs(v.flow(s)) > mark(s) || held(s)) continue;
    stepDown(s);
    reduced = true;
  }
  return reduced;
}

}  // namespace netcalc

#endif  // CALC_SOLVE_DESIGN_RULES_H_
