// Whole screens as text, for comparing the screen model with an expected screen in tests/data.
#ifndef TESTS_ENTRY_SCREEN_GOLDEN_H_
#define TESTS_ENTRY_SCREEN_GOLDEN_H_

#include <fstream>
#include <sstream>
#include <string>

#include "entry/screen/screen_model.h"

namespace netin::testing {

// The 25 rows of the screen, each as its 80 characters (UTF-8) followed by "|" and a line end.
inline std::string screenText(const ScreenModel& model) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) text += model.rowText(row) + "|\n";
  return text;
}

// The contents of tests/data/<name>, or an empty text when it cannot be read.
inline std::string goldenScreen(const std::string& name) {
  std::ifstream in(std::string(GASNET_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace netin::testing

#endif  // TESTS_ENTRY_SCREEN_GOLDEN_H_
