// The results page's parts for the studies after the calculation: the table of emergency
// regimes, a click on whose row colours the picture by that regime's pressures (the section
// taken out dashed, the sections cut off grey), and the reserve of the nodes as a colouring
// choice of the picture. Only the picture of a network drawn section by section (with the
// sections' ids) is coloured again; a compact one keeps its colours.
#ifndef CALC_RESULTS_STUDY_PAGE_H_
#define CALC_RESULTS_STUDY_PAGE_H_

#include <string>

#include "calc/results/results.h"

namespace netcalc {

// Appends the parts to the page's body; nothing when the studies did not run.
void studiesHtml(const NetworkResults& results, std::string& out);

}  // namespace netcalc

#endif  // CALC_RESULTS_STUDY_PAGE_H_
