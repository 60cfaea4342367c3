// The HTML page of the results, one self-contained file that loads nothing from outside:
// the verdict as a banner, the header texts, the settings of the calculation (variant, gas,
// minimum and target, supply points), the summary and the metal table, the picture (with
// pan and zoom by a few lines of script), the pressure profile from supply point 1 to the
// lowest node, the section and node tables (sorted by a click on a heading), the program and
// the date. Printed (A4), it shows the tables; nothing of value is shown on hovering alone.
#ifndef CALC_RESULTS_RESULTS_PAGE_H_
#define CALC_RESULTS_RESULTS_PAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "calc/results/results.h"

namespace netcalc {

// Atmospheric pressure in the user's unit, for the gas's volume at a gauge pressure.
constexpr double kAtmosphereKgfM2 = 10332;
constexpr double kAtmosphereKgfCm2 = 1.0332;

// The gas's mean velocity in a section, m/s: its flow (m3/h at atmospheric pressure) taken
// to the mean of its two end pressures (gauge, in the user's unit) and through the inner
// bore (outer - 2 wall). NaN where there is no bore or the mean pressure is not above a
// vacuum.
double sectionVelocity(const SectionResult& s, bool mediumHigh);

// Pressure loss per km of the section in the user's unit (0 for a section without length).
double lossPerKm(const SectionResult& s);

// One point of the pressure profile: a node, its distance from supply point 1 along the
// path (m), its pressure (user's unit).
struct ProfilePoint {
  int32_t node = 0;
  double distance = 0;
  float pressure = 0;
};

// The shortest path by length from supply point 1's node to the lowest node, its points in
// order from the supply point; empty when either is missing or they are not connected.
std::vector<ProfilePoint> pressureProfile(const NetworkResults& results);

// The page around svg (as schematicSvg gives it), for the data file named.
std::string schematicHtml(const NetworkResults& results, const std::string& svg,
                          const std::string& dataFileName);

}  // namespace netcalc

#endif  // CALC_RESULTS_RESULTS_PAGE_H_
