// A key source that plays a prepared script, for driving the screens in tests: typed texts,
// single keys and actions (for instance a look at the screen at that moment) in order.
#ifndef ENTRY_SCREEN_SCRIPTED_KEYS_H_
#define ENTRY_SCREEN_SCRIPTED_KEYS_H_

#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "entry/screen/key_source.h"
#include "entry/screen/screen_model.h"

namespace netin {

// Thrown when a screen waits for a key after the whole script has been played.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script has run out") {}
};

class ScriptedKeys : public KeySource {
 public:
  // Every character of a UTF-8 text as an ordinary key with its CP866 byte.
  ScriptedKeys& type(std::string_view utf8);
  // type() followed by Enter.
  ScriptedKeys& line(std::string_view utf8);
  ScriptedKeys& key(KeyEvent event, int times = 1);
  ScriptedKeys& enter(int times = 1) { return key(KeyEvent::ordinary(kEnterKey), times); }
  ScriptedKeys& backspace() { return key(KeyEvent::ordinary(kBackspaceKey)); }
  ScriptedKeys& up() { return key(KeyEvent::extended(kUpScan)); }
  ScriptedKeys& down() { return key(KeyEvent::extended(kDownScan)); }
  // Runs the action when the script reaches it, before the next key is handed out.
  ScriptedKeys& then(std::function<void()> action);

  KeyEvent pollKey() override;
  // Throws ScriptExhausted: a scripted run never waits for a key that will not come.
  void idle() override;

  bool finished() const { return steps_.empty(); }

 private:
  struct Step {
    KeyEvent key;
    std::function<void()> action;
  };
  std::deque<Step> steps_;
};

// A display that shows nothing and counts the beeps.
class CountingDisplay : public Display {
 public:
  void show(const ScreenModel&) override {}
  void beep() override { ++beeps_; }
  int beeps() const { return beeps_; }

 private:
  int beeps_ = 0;
};

}  // namespace netin

#endif  // ENTRY_SCREEN_SCRIPTED_KEYS_H_
