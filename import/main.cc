// netimport: a town's gas network from GIS or CAD layers into netcalc's data file.
#include <iostream>
#include <string>
#include <vector>

#include "entry/screen/file_store.h"
#include "import/import_run.h"

int main(int argc, char** argv) {
  const netimport::ImportCommandLine line =
      netimport::parseImportCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.action != netimport::ImportCommandLine::Action::kRun) {
    return netimport::answerImportCommandLine(line, std::cout, std::cerr);
  }
  netin::PosixFileStore files;
  return netimport::runImport(line.options, std::cout, std::cerr, files);
}
