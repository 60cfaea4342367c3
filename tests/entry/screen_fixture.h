// A screen driven by a key script, for the tests of the screen layer and the entry screens.
#ifndef TESTS_ENTRY_SCREEN_FIXTURE_H_
#define TESTS_ENTRY_SCREEN_FIXTURE_H_

#include <string>

#include "entry/screen/screen.h"
#include "entry/screen/scripted_keys.h"

namespace netin::testing {

struct ScriptedScreen {
  ScriptedKeys keys;
  CountingDisplay display;
  Screen screen{keys, display};

  // The UTF-8 characters of row `row` from `column` on, `length` cells long.
  std::string text(int row, int column, int length) const {
    return screen.model().rowText(row, column, column + length - 1);
  }
  std::string row(int row) const { return screen.model().rowText(row); }
  Colours colours(int row, int column) const { return screen.model().cell(row, column).colours; }
};

}  // namespace netin::testing

#endif  // TESTS_ENTRY_SCREEN_FIXTURE_H_
