// The studies after the calculation (--outages, --reserve): run over the network of the
// final sizes, put into the results in file numbers and the user's unit, and told on the
// console.
#ifndef CALC_DRIVER_STUDIES_H_
#define CALC_DRIVER_STUDIES_H_

#include <string>

#include "calc/driver/phases.h"
#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/results/results.h"

namespace netcalc {

// Most regimes and nodes named on the console.
constexpr std::size_t kOutagesShown = 10;
constexpr std::size_t kReservesShown = 5;

// REQUIRES: results gathered from the calculation whose network and steady state base holds
// (an empty network: nothing is done). Fills results.studies and writes the console lines:
// for --outages the summary and the ten worst, for --reserve the five nodes of least reserve
// (a result: the caller's console, shown in a quiet run too). The list of --outages=@FILE is
// read from `files` now; one that cannot be read or holds a line that is no section's file
// position ends the run (FatalError, status 1: "Не могу открыть файл '%s'\n", "Ошибка в
// списке участков '%s', строка %d\n").
void runStudies(const StudyOptions& options, const StudyBase& base, FileSystem& files,
                Console& console, NetworkResults& results);

// The choice of the options with the list of --outages=@FILE read from `files` (faults as
// runStudies's).
OutageChoice outageChoiceWithList(const StudyOptions& options, int32_t sectionCount,
                                  FileSystem& files);

// What --reliable did, for its console lines.
struct ReliableDesignText {
  std::string set;  // the outages' set as given
  ReliableOutcome outcome;
  float plainMetal = 0;  // t of new pipe in the plain --precise design
};
// Its lines: the enlargements and the new metal against the plain design (results: those
// of the reliable design), or the warning with the outages that still fail.
std::string reliableText(const ReliableDesignText& reliable, const NetworkResults& results);

// The console lines of the studies in results.studies.
std::string studiesText(const NetworkResults& results);

}  // namespace netcalc

#endif  // CALC_DRIVER_STUDIES_H_
