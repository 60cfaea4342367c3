// netin_round_trip FOLDER FILE...: opens each data file as netin does, presses only Enter
// through every screen and saves it as FOLDER/<its name>; a file netin refuses is named on
// the standard error stream and skipped. tests/entry/netin_round_trip_test.sh compares
// netcalc's reports of the originals and of the saved files.
#include <cstdio>
#include <memory>
#include <string>

#include "entry/screen/file_store.h"
#include "entry/screen/screen.h"
#include "entry/screen/scripted_keys.h"
#include "entry/screens/command_line.h"
#include "entry/screens/entry_sequence.h"
#include "tests/entry/enter_through.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: netin_round_trip FOLDER FILE...\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const std::unique_ptr<netin::FileStore> files = netin::hostFileStore();
  int failures = 0;
  for (int k = 2; k < argc; ++k) {
    const std::string path = argv[k];
    auto entry = std::make_unique<netin::NetworkEntry>();
    if (const std::string refusal = netin::openNetwork(*files, path, false, *entry);
        !refusal.empty()) {
      std::fprintf(stderr, "refused: %s", refusal.c_str());
      continue;
    }
    const std::size_t cut = path.find_last_of('/');
    const std::string saved =
        folder + "/" + (cut == std::string::npos ? path : path.substr(cut + 1));
    netin::testing::EnterThrough keys(saved);
    netin::CountingDisplay display;
    netin::Screen screen(keys, display);
    keys.watch(screen.model());
    netin::EntryRun run{*entry, *files, path, netin::RunStage::kForm, ""};
    std::string lastWords;
    const int status = netin::runEntry(screen, run, lastWords);
    if (status != 0 || !keys.named()) {
      std::fprintf(stderr, "%s: status %d, %s\n", path.c_str(), status, lastWords.c_str());
      ++failures;
    } else {
      std::printf("%s\n", saved.c_str());
    }
  }
  return failures == 0 ? 0 : 1;
}
