// What netcalc's help says of the host it runs on (RealHost::helpPlaces gives the real one's).
#ifndef CALC_HOST_HELP_PLACES_H_
#define CALC_HOST_HELP_PLACES_H_

#include <string>

namespace netcalc {

struct HelpPlaces {
  std::string otherDrive;      // what a drive letter other than C: stands for
  std::string defaultPrinter;  // the printer device without --printer
  std::string layout;          // how the schematic places nodes that the side file does not
};

}  // namespace netcalc

#endif  // CALC_HOST_HELP_PLACES_H_
