#include "calc/results/markup_text.h"

#include <gtest/gtest.h>

namespace netcalc {
namespace {

#define FFFD "\xEF\xBF\xBD"

TEST(MarkupTextTest, ControlsAndIllFormedSequencesBecomeReplacementCharacters) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"plain\ttab, <&>", "plain\ttab, <&>"},        // escaping is each writer's business
      {"Отдел € 😀 \xC2\xA0", "Отдел € 😀 \xC2\xA0"},  // 2, 3, 4 bytes; NBSP is no control
      {"a\x1b[31mb", "a" FFFD "[31mb"},              // ESC
      {"\x07\x01", FFFD FFFD},                       // BEL, 0x01
      {std::string_view("x\0y", 3), "x" FFFD "y"},   // NUL
      {"x\ny\r", "x" FFFD "y" FFFD},                 // a name is one line
      {"\x7f", FFFD},                                // DEL
      {"\xC2\x85", FFFD},                            // NEL, a C1 control
      {"\xFF\x80", FFFD FFFD},                       // no lead byte, a stray continuation
      {"\xC0\xAF", FFFD FFFD},                       // overlong '/': C0 never leads
      {"\xE0\x80\x80", FFFD FFFD FFFD},              // overlong: E0 needs A0..BF next
      {"\xED\xA0\x80", FFFD FFFD FFFD},              // a surrogate
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},     // beyond U+10FFFF
      {"\xE2\x82"
       "A",
       FFFD "A"},              // € cut short: one for its maximal part
      {"\xF0\x9F\x98", FFFD},  // cut short at the end
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", FFFD "😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(markupText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace netcalc
