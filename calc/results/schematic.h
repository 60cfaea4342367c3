// A schematic of the calculated network for the eye: an SVG picture with every section
// drawn in a width by its pipe size and a colour by its lower end pressure, an arrow in the
// direction of flow, the supply points and the lowest node marked, a legend in the user's
// unit; and an HTML page that holds the picture with the header texts and the summary of
// the report. Every section is one element with id "s<index>" (file order) and every node
// one with id "n<file node>", each with a <title> that a browser shows on hovering.
#ifndef CALC_RESULTS_SCHEMATIC_H_
#define CALC_RESULTS_SCHEMATIC_H_

#include <string>
#include <string_view>

#include "calc/results/node_positions.h"
#include "calc/results/results.h"

namespace netcalc {

// REQUIRES: positions holds every node of results.
// A standalone SVG document (UTF-8, with its XML declaration). The page around it is
// results_page.h's.
std::string schematicSvg(const NetworkResults& results, const NodePositions& positions);

// Outside text for XML and HTML, made fit for markup (markupText) and escaped.
std::string escapeXml(std::string_view text);

}  // namespace netcalc

#endif  // CALC_RESULTS_SCHEMATIC_H_
