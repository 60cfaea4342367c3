// netin: the interactive data-entry program. It takes one gas distribution network from the
// keyboard on a 25 x 80 screen; everything but this stub is in netin_core.
#include "entry/screen/terminal.h"
#include "entry/screens/entry_sequence.h"

int main() { return netin::runInTerminal(netin::runEntry); }
