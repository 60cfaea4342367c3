// The metal-consumption table from the sections' flags and sizes, for the network model's
// blocks and for the growable arrays of a network beyond its capacities alike.
#ifndef CALC_RESULTS_METAL_TABLE_H_
#define CALC_RESULTS_METAL_TABLE_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/results/results.h"

namespace netcalc {

// Mass of steel pipe per metre and per square millimetre of t x (D - t), kg.
constexpr double kSteelMassFactor = 0.02466;
// Metres to kilometres, kilograms to tonnes.
constexpr double kThousandth = 0.001;

// Sections must give first() .. last() (visited in that order, as the sums of a row are
// formed in it), flag(i) (DiameterFlag as read), given(i), chosen(i) (size numbers),
// length(i) (m, as float), and the assortment sizeCount(), outer(p), wall(p) (mm, float).

// The lengths of one size by flag group (m, summed in section order), before scaling.
struct MetalLengths {
  float designed = 0, firstStage = 0, kept = 0, annulled = 0;
  bool used = false;  // some section has this size chosen
};

// A row's values from its lengths: lengths and weights, scaled to km and tonnes.
inline MetalValues metalValues(const MetalLengths& lengths, double outer, double wall) {
  MetalValues row{};
  row[0] = lengths.designed + lengths.firstStage;
  row[2] = lengths.firstStage;
  row[4] = lengths.kept;
  row[6] = lengths.annulled;
  row[8] = row[0] + lengths.kept;
  for (int v = 0; v < kMetalValues; v += 2) {
    row[v + 1] =
        static_cast<float>(static_cast<double>(row[v]) * kSteelMassFactor * wall * (outer - wall));
  }
  for (float& value : row) value = static_cast<float>(static_cast<double>(value) * kThousandth);
  return row;
}

// One row per size that some section uses, in increasing size number, and the totals. One
// pass over the sections: each size's lengths are summed in section order, as a pass per
// size would sum them, whatever the number of sizes.
template <typename Sections>
MetalTable metalTable(const Sections& in) {
  const int32_t sizes = in.sizeCount();
  std::vector<MetalLengths> bySize(static_cast<std::size_t>(std::max<int32_t>(sizes, 0)) + 1);
  const auto at = [&](int32_t p) -> MetalLengths* {
    return p >= 1 && p <= sizes ? &bySize[static_cast<std::size_t>(p)] : nullptr;
  };
  for (int32_t i = in.first(); i <= in.last(); ++i) {
    const int16_t f = in.flag(i);
    const int32_t g = in.given(i), c = in.chosen(i);
    const float length = in.length(i);
    MetalLengths* chosen = at(c);
    if (chosen != nullptr) chosen->used = true;
    if (f == kNewSection || f == kNewFixed) {
      if (chosen != nullptr) chosen->firstStage += length;
    } else if (f == kProspective || f == kProspectiveFixed) {
      if (chosen != nullptr) chosen->designed += length;
    } else if (c == g) {
      if (chosen != nullptr) chosen->kept += length;
    } else {
      if (chosen != nullptr) chosen->designed += length;           // a new pipe in place of the old
      if (MetalLengths* given = at(g)) given->annulled += length;  // the pipe it replaces
    }
  }
  MetalTable metal;
  for (int32_t p = 1; p <= sizes; ++p) {
    const MetalLengths& lengths = bySize[static_cast<std::size_t>(p)];
    if (!lengths.used) continue;
    MetalRow row{static_cast<int16_t>(p), in.outer(p), in.wall(p),
                 metalValues(lengths, in.outer(p), in.wall(p))};
    for (int v = 0; v < kMetalValues; ++v) metal.totals[v] += row.values[v];
    metal.rows.push_back(row);
  }
  return metal;
}

}  // namespace netcalc

#endif  // CALC_RESULTS_METAL_TABLE_H_
