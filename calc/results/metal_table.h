// The metal-consumption table from the sections' flags and sizes, for the network model's
// blocks and for the growable arrays of a network beyond its capacities alike.
#ifndef CALC_RESULTS_METAL_TABLE_H_
#define CALC_RESULTS_METAL_TABLE_H_

#include <cstdint>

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

// Lengths of one used size by flag group, then weights, both scaled to km and tonnes.
template <typename Sections>
MetalValues metalValues(const Sections& in, int32_t p) {
  float designed = 0, firstStage = 0, kept = 0, annulled = 0;
  for (int32_t i = in.first(); i <= in.last(); ++i) {
    const int16_t f = in.flag(i);
    const int32_t g = in.given(i), c = in.chosen(i);
    const float length = in.length(i);
    if (f == kNewSection || f == kNewFixed) {
      if (c == p) firstStage += length;
    } else if (f == kProspective || f == kProspectiveFixed) {
      if (c == p) designed += length;
    } else if (c == p && c == g) {
      kept += length;
    } else if (c == p) {
      designed += length;  // a new pipe in place of the existing one
    } else if (g == p) {
      annulled += length;  // the existing pipe of size p that is replaced
    }
  }
  designed += firstStage;
  MetalValues row{};
  row[0] = designed;
  row[2] = firstStage;
  row[4] = kept;
  row[6] = annulled;
  row[8] = designed + kept;
  const double t = in.wall(p), d = in.outer(p);
  for (int v = 0; v < kMetalValues; v += 2) {
    row[v + 1] = static_cast<float>(static_cast<double>(row[v]) * kSteelMassFactor * t * (d - t));
  }
  for (float& value : row) value = static_cast<float>(static_cast<double>(value) * kThousandth);
  return row;
}

// One row per size that some section uses, in increasing size number, and the totals.
template <typename Sections>
MetalTable metalTable(const Sections& in) {
  MetalTable metal;
  for (int32_t p = 1; p <= in.sizeCount() && p < kPipeSizeCapacity; ++p) {
    bool used = false;
    for (int32_t i = in.first(); i <= in.last() && !used; ++i) used = in.chosen(i) == p;
    if (!used) continue;
    MetalRow row{static_cast<int16_t>(p), in.outer(p), in.wall(p), metalValues(in, p)};
    for (int v = 0; v < kMetalValues; ++v) metal.totals[v] += row.values[v];
    metal.rows.push_back(row);
  }
  return metal;
}

}  // namespace netcalc

#endif  // CALC_RESULTS_METAL_TABLE_H_
