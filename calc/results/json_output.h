// The results as one JSON document for other programs: the network, every section in file
// order, every node and supply point, the total flow, the lowest node, the metal table and
// the figures of the run. Numbers are the stored 32-bit values in their shortest form that
// reads back as the same float. calc/results/netcalc_results.schema.json describes it.
#ifndef CALC_RESULTS_JSON_OUTPUT_H_
#define CALC_RESULTS_JSON_OUTPUT_H_

#include <ostream>
#include <string>

#include "calc/results/results.h"

namespace netcalc {

// The document, UTF-8, indented by two, with a final line end, written row by row as it
// goes (the stream's state tells whether it was written). dataFileName: the data file as
// the run used it (a name that is not valid UTF-8 has its bad bytes replaced).
void writeResultsJson(std::ostream& out, const NetworkResults& results,
                      const std::string& dataFileName);

// The same document as one string.
std::string resultsJson(const NetworkResults& results, const std::string& dataFileName);

}  // namespace netcalc

#endif  // CALC_RESULTS_JSON_OUTPUT_H_
