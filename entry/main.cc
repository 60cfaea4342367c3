// netin: the interactive data-entry program. It takes one gas distribution network from the
// keyboard on a 25 x 80 screen; everything but this stub is in netin_core.
#include <string>
#include <vector>

#include "entry/screens/command_line.h"

int main(int argc, char** argv) {
  return netin::netinMain(std::vector<std::string>(argv + 1, argv + argc));
}
