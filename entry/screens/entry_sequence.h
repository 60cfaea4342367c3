// The run of netin: one fixed sequence of screens that fills one NetworkEntry. The only way
// back is the restart offered right after the first screen.
#ifndef ENTRY_SCREENS_ENTRY_SEQUENCE_H_
#define ENTRY_SCREENS_ENTRY_SEQUENCE_H_

#include "entry/screen/file_store.h"
#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

// The row on which a refused count is reported while the form is offered again, until the
// first key of the form is taken.
constexpr int kFormMessageRow = kMessageRow;

// The first screen with its restart, then the counts taken from the form. Counts above the
// capacities (300 sections, 10 supply points, 300 consumers, 11 pipe sizes) are refused: the
// message of the first such count stands on row 25 while the empty form is offered again.
// On return the screen is clear in normal colours.
void enterGeneralCharacteristics(Screen& screen, NetworkEntry& entry);

// The whole run: the form, the variant, gas, supply-point, pipe and consumer screens, the
// section table with its review, and the saving of the data file. Returns the exit status
// (0) once the file is written.
int runEntry(Screen& screen, NetworkEntry& entry, FileStore& files);
// The same over a fresh entry and the host's files.
int runEntry(Screen& screen);

}  // namespace netin

#endif  // ENTRY_SCREENS_ENTRY_SEQUENCE_H_
