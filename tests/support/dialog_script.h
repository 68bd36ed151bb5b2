// Plays the user of whatever dialogs open while it lives, one step after another:
//
//   DialogScript script;
//   script.click(kFastBox).choose(kRatePopup, "44.100").type(kNameField, "Intro")
//       .check([](const DialogView& dialog) { EXPECT_FALSE(dialog[kSlowBox].enabled); })
//       .ok();
//   EXPECT_OK(RequestSettings(codec));
//
// Each step goes to the front dialog. As for a real user, a click on a dimmed item does nothing. The test
// fails when a dialog outlasts the script, or the script the dialogs.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "standin/dialogs/dialog_user.h"

namespace kv::test {

using standin::DialogView;

class DialogScript final : standin::DialogUser {
 public:
  using Check = std::function<void(const DialogView&)>;

  DialogScript() { standin::StandInSetDialogUser(this); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;
  ~DialogScript() {
    standin::StandInSetDialogUser(nullptr);
    EXPECT_EQ(steps_.size(), 0u) << "steps of the dialog script were not reached";
  }

  DialogScript& click(int16_t item, uint16_t modifiers = 0) {
    return add({.kind = Kind::Click, .item = item, .modifiers = modifiers});
  }
  DialogScript& ok() { return click(kOkButton); }
  DialogScript& cancel() { return click(kCancelButton); }

  // Sets a pop-up or a slider.
  DialogScript& choose(int16_t item, int value, uint16_t modifiers = 0) {
    return add(
        {.kind = Kind::Click, .item = item, .value = static_cast<int16_t>(value), .modifiers = modifiers});
  }
  DialogScript& choose(int16_t item, std::string menuText) {
    return add({.kind = Kind::Click, .item = item, .menuText = std::move(menuText)});
  }

  DialogScript& key(uint8_t character, uint16_t modifiers = 0, uint8_t keyCode = 0) {
    return add({.kind = Kind::Key, .character = character, .keyCode = keyCode, .modifiers = modifiers});
  }

  // Replaces a field's text, key by key.
  DialogScript& type(int16_t item, std::string_view text) {
    click(item).key(kBackspaceCharacter);
    for (char character : text) key(static_cast<uint8_t>(character));
    return *this;
  }

  // Moves the mouse over an item, with these keys held.
  DialogScript& hover(int16_t item, uint16_t modifiers = 0) {
    return add({.item = item, .modifiers = modifiers});
  }
  // In `steps` equal moves, a tick or more apart.
  DialogScript& drag(int16_t item, Point by, int steps = 1) {
    return add({.kind = Kind::Click, .item = item, .drag = by, .dragSteps = steps});
  }
  DialogScript& pickColor(int16_t item, RgbColor color) {
    return add({.kind = Kind::Click, .item = item, .color = color});
  }

  // Lets the filter see a null event.
  DialogScript& wait() { return add({}); }

  // Drops the steps that no dialog reached, as after a request that failed before its dialog opened.
  void forget() { steps_.clear(); }

  // Looks at the dialog once it has dealt with the steps before.
  DialogScript& check(Check look) {
    steps_.emplace_back(std::move(look));
    return *this;
  }

 private:
  using Kind = standin::UserAction::Kind;

  DialogScript& add(standin::UserAction action) {
    steps_.emplace_back(std::move(action));
    return *this;
  }

  std::optional<standin::UserAction> nextAction(const DialogView& front) override {
    while (!steps_.empty()) {
      const auto step = std::move(steps_.front());
      steps_.pop_front();
      if (const auto* action = std::get_if<standin::UserAction>(&step)) return *action;
      std::get<Check>(step)(front);
    }
    ADD_FAILURE() << "dialog " << front.id << " is still open at the end of the script";
    return std::nullopt;
  }

  void cannotDo(const std::string& reason) override { ADD_FAILURE() << reason; }

  std::deque<std::variant<standin::UserAction, Check>> steps_;
};

}  // namespace kv::test
