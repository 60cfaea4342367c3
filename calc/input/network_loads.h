// What the reader makes of the loads once every record is read: the held pressures, the
// consumers of variant 3, the districts' loads spread over their sections, the check of the
// total flow, and the two factors of the loss law with the inner diameters.
#ifndef CALC_INPUT_NETWORK_LOADS_H_
#define CALC_INPUT_NETWORK_LOADS_H_

#include <cstdint>

#include "calc/network/network_file.h"

namespace netcalc {

// REQUIRES: file holds every record as read, sectionLoad the values as given. Squares the
// minimum and the supply pressures of a medium/high-pressure network; in variant 3 turns
// each positive section value into a consumer at the section's end node (at most
// mostConsumers of them: "Слишком много соср.потребителей\n"; as many as the parameter
// record says: "Неверное к-во соср.потребителей: %d\n"); in variants 1 and 2 spreads each
// district's load over its sections in proportion to their weights ("Нулевой суммарный вес
// участков района %d\n" for a district without weight); refuses a load that is not a
// number or takes the total flow beyond the range of float (the message of its record, the
// sections first, then the consumers); then derives roughnessFactor, viscosityFactor and
// innerDiameter. Its faults end the run (FatalError, status 1) with no location: no one
// field makes them.
void deriveLoads(NetworkFile& file, int32_t mostConsumers);

}  // namespace netcalc

#endif  // CALC_INPUT_NETWORK_LOADS_H_
