/*
 * Builder calls append keys and actions to one queue, which pollKey consumes from the front.
 */
#include "entry/screen/scripted_keys.h"

#include <utility>

#include "entry/screen/cp866.h"

namespace netin {

ScriptedKeys& ScriptedKeys::type(std::string_view utf8) {
  for (char byte : toCp866(utf8)) steps_.push_back({KeyEvent::ordinary(byte), nullptr});
  return *this;
}

ScriptedKeys& ScriptedKeys::line(std::string_view utf8) { return type(utf8).enter(); }

ScriptedKeys& ScriptedKeys::key(KeyEvent event, int times) {
  for (int k = 0; k < times; ++k) steps_.push_back({event, nullptr});
  return *this;
}

ScriptedKeys& ScriptedKeys::then(std::function<void()> action) {
  // The none event is a placeholder: pollKey recognises an action step by its function.
  steps_.push_back({KeyEvent::none(), std::move(action)});
  return *this;
}

KeyEvent ScriptedKeys::pollKey() {
  while (!steps_.empty() && steps_.front().action) {
    // The step leaves the queue before its action runs, so an action can append steps or poll
    // without being run again.
    auto action = std::move(steps_.front().action);
    steps_.pop_front();
    action();
  }
  if (steps_.empty()) return KeyEvent::none();
  const KeyEvent event = steps_.front().key;
  steps_.pop_front();
  return event;
}

void ScriptedKeys::idle() { throw ScriptExhausted(); }

}  // namespace netin
