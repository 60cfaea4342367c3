// The results as two CSV tables for spreadsheets (RFC 4180: CR LF line ends, a header row,
// UTF-8, a point as decimal separator): the sections in file order and the nodes by file
// number, with the values of the JSON document in the same shortest float form.
#ifndef CALC_RESULTS_CSV_OUTPUT_H_
#define CALC_RESULTS_CSV_OUTPUT_H_

#include <ostream>
#include <string>

#include "calc/results/results.h"

namespace netcalc {

// index,start,end,length_m,flow_m3h,from,to,pressure_from_U,pressure_to_U,pipe_number,
// outer_mm,wall_mm,flag, U the unit (kgf_m2, or kgf_cm2 for medium/high pressure): one row
// per section, written to out as it goes (the stream's state tells whether it was written).
void writeSectionsCsv(std::ostream& out, const NetworkResults& results);

// node,pressure_U: one row per node, written as writeSectionsCsv writes.
void writeNodesCsv(std::ostream& out, const NetworkResults& results);

// The same tables as strings.
std::string sectionsCsv(const NetworkResults& results);
std::string nodesCsv(const NetworkResults& results);

// The shortest decimal form that reads back as the same float ("0.1", "285.5", "1e-06").
std::string shortestFloat(float value);

}  // namespace netcalc

#endif  // CALC_RESULTS_CSV_OUTPUT_H_
