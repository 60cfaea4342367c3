// The screens between the general-characteristics form and the section table: the
// calculation variant, the gas properties, the supply points, the pipe assortment and the
// concentrated consumers, each a prompted question or a few at fixed rows and columns.
#ifndef ENTRY_SCREENS_NETWORK_DATA_SCREENS_H_
#define ENTRY_SCREENS_NETWORK_DATA_SCREENS_H_

#include <string>

#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

// The default gas: the 32-bit reals nearest to these values.
constexpr float kDefaultGasDensity = 0.73f;        // kg/m3
constexpr float kDefaultGasViscosity = 1.45E-05f;  // m2/s
constexpr float kDefaultLocalLossFactor = 1.1f;

// REQUIRES (each screen): the screen clear in normal colours, the counts set from the form.
// When the entry keeps its values (an opened network), every prompt starts holding its value
// (Enter keeps it, typing replaces it), the gas screen shows the entry's own gas and offers
// the answer N, and the network kind text of an opened file stays while field 6 is as opened.

// Rows 1 to 6 list the variants; the answer on row 7 is stored as calcVariant, unchecked
// (an empty answer gives 0). Also sets networkKindText from form field 6.
void enterCalcVariant(Screen& screen, NetworkEntry& entry);

// "н/д" when form field 6 holds exactly " N" or " n" (only N or n typed), else "с/д (в/д)";
// CP866.
std::string networkKindText(const std::string& field6);

// The defaults shown in the pictures ".###", ".#######" and "#.#"; any answer to " Y/N " but
// exactly N or n asks for all three values on a cleared screen.
void enterGasProperties(Screen& screen, NetworkEntry& entry);

// The heading, then for each supply point a cleared screen with its four rows, one row lower
// than those of the point before (rows 6 to 9 for the first): node, flow limit, pressure.
void enterSupplyPoints(Screen& screen, NetworkEntry& entry);

// The heading, then one row per size from row 6 down: outer diameter and wall on one line.
void enterPipeAssortment(Screen& screen, NetworkEntry& entry);

// Only when the variant is not 3 and the consumer count not 0: node and flow of each
// consumer, sixteen to a screen (rows 4 to 19); the seventeenth starts a cleared screen.
void enterConsumers(Screen& screen, NetworkEntry& entry);

// The five in their order.
void enterNetworkData(Screen& screen, NetworkEntry& entry);

// A value in a print picture of digit places before and after the point (".###", "#.#"):
// rounded to the places after it, no "0" before the point when the picture has no place
// there, "%" in front when the integer part needs more places than the picture gives.
std::string pictureText(float value, int placesBefore, int placesAfter);

}  // namespace netin

#endif  // ENTRY_SCREENS_NETWORK_DATA_SCREENS_H_
