// A user who presses only Enter: through every screen of an opened network to the saving,
// where the new name is typed (the offered name taken back with Escape first).
#ifndef TESTS_ENTRY_ENTER_THROUGH_H_
#define TESTS_ENTRY_ENTER_THROUGH_H_

#include <deque>
#include <stdexcept>
#include <string>

#include "entry/screen/cp866.h"
#include "entry/screen/key_source.h"
#include "entry/screen/screen_model.h"

namespace netin::testing {

class EnterThrough : public KeySource {
 public:
  explicit EnterThrough(std::string newName) : newName_(std::move(newName)) {}
  void watch(const ScreenModel& model) { model_ = &model; }

  KeyEvent pollKey() override {
    if (++keys_ > kMostKeys) throw std::runtime_error("Enter alone never reached the end");
    if (queued_.empty() && !named_ && onNamePrompt()) {
      named_ = true;
      queued_.push_back(KeyEvent::ordinary(kEscapeKey));
      for (char byte : toCp866(newName_)) {
        queued_.push_back(KeyEvent::ordinary(static_cast<std::uint8_t>(byte)));
      }
    }
    if (!queued_.empty()) {
      const KeyEvent key = queued_.front();
      queued_.pop_front();
      return key;
    }
    return KeyEvent::ordinary(kEnterKey);
  }
  void idle() override {}
  bool named() const { return named_; }

 private:
  static constexpr long kMostKeys = 100000;
  bool onNamePrompt() const {
    return model_ != nullptr &&
           model_->rowText(model_->cursorRow()).starts_with("Укажите имя файла для сохранения");
  }

  std::string newName_;
  const ScreenModel* model_ = nullptr;
  std::deque<KeyEvent> queued_;
  bool named_ = false;
  long keys_ = 0;
};

}  // namespace netin::testing

#endif  // TESTS_ENTRY_ENTER_THROUGH_H_
