// netin's screen operations over the 25 x 80 screen model: clearing, colours, cursor, text and
// number output, tabs, keys without waiting, prompted lines and the beep. The screens of the
// program use nothing else; a terminal (or a test) supplies the keys and shows the model.
#ifndef ENTRY_SCREEN_SCREEN_H_
#define ENTRY_SCREEN_SCREEN_H_

#include <string>
#include <string_view>
#include <vector>

#include "entry/screen/key_source.h"
#include "entry/screen/prompt_line.h"
#include "entry/screen/screen_model.h"
#include "entry/screen/text_output.h"

namespace netin {

// The longest line that a prompt takes; further characters are not taken.
constexpr std::size_t kLongestTypedLine = 255;
// The row of messages: it lies outside the scrolling rows, so nothing written moves it.
constexpr int kMessageRow = kScreenRows;

class Screen : public TextOutput {
 public:
  Screen(KeySource& keys, Display& display) : keys_(keys), display_(display) {}

  const ScreenModel& model() const { return model_; }

  // Every cell blank in the current background colour; cursor to row 1, column 1.
  void clearScreen() { model_.clear(); }
  void setColours(Colours colours) { model_.setColours(colours); }
  void moveCursor(int row, int column) { model_.moveCursor(row, column); }

  // The next key event, or none at once. The display is brought up to date first, so the user
  // sees everything written before the program looks at the keyboard.
  KeyEvent pollKey();
  // Calls pollKey until a key arrives.
  KeyEvent waitKey();

  // Writes the prompt (with "? " behind it in the question form) in the current colours, takes
  // one typed line and returns one value per item. A line that does not fit the items gets
  // "Redo from start" on a line of its own and the prompt again on the next row.
  //
  // With a kept text (CP866) the line starts out holding it, shown behind the prompt: Enter
  // keeps it, the first typed character replaces it, Backspace or Escape takes it back.
  std::vector<PromptValue> promptLine(std::string_view promptCp866, bool questionForm,
                                      const std::vector<ItemKind>& items,
                                      std::string_view keptCp866 = "");
  float promptNumber(std::string_view promptCp866, bool questionForm);
  std::string promptText(std::string_view promptCp866, bool questionForm);
  // The same with the value kept (shown as netin shows numbers) when `keep` is true.
  float promptNumber(std::string_view promptCp866, bool questionForm, bool keep, float value);

  void beep();

  // Shows a message on row 25, outside the scrolling rows, in inverse colours (the rest of the
  // row blank); the cursor and the current colours stay as they were. The message stands
  // until the next key is taken, which blanks row 25 again.
  void showMessage(std::string_view cp866);
  // The same message with a beep, shown when the program next waits for a key (so that a
  // screen cleared before it does not wipe it).
  void announce(std::string_view cp866);

 protected:
  void putByte(unsigned char byte) override { model_.put(byte); }
  void endLine() override { model_.newLine(); }
  int column() const override { return model_.cursorColumn(); }

 private:
  std::string typeLine(std::string_view kept);

  KeySource& keys_;
  Display& display_;
  ScreenModel model_;
  bool messageShown_ = false;
  std::string announced_;
};

}  // namespace netin

#endif  // ENTRY_SCREEN_SCREEN_H_
