// A screen driven by a key script, for the tests of the screen layer and the entry screens.
#ifndef TESTS_ENTRY_SCREEN_FIXTURE_H_
#define TESTS_ENTRY_SCREEN_FIXTURE_H_

#include <fstream>
#include <sstream>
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

  // The whole screen as text: 25 lines (UTF-8), each without its trailing blanks.
  std::string dump() const {
    std::string text;
    for (int r = 1; r <= kScreenRows; ++r) {
      std::string line = row(r);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    return text;
  }
};

// A whole-screen golden of tests/data/screens/, in the form of ScriptedScreen::dump().
inline std::string screenGolden(const std::string& name) {
  std::ifstream in(std::string(GASNET_SOURCE_DIR) + "/tests/data/screens/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace netin::testing

#endif  // TESTS_ENTRY_SCREEN_FIXTURE_H_
