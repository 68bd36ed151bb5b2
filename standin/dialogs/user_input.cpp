// The keyboard, the mouse and the colour picker follow the action that the dialog's user is carrying out.
#include "host/user_input.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/byte_reader.h"
#include "host/system.h"
#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv::standin {
namespace {

void GetKeyMap(KeyMap* keys) {
  *keys = {};
  for (const ModifierKey& key : kModifierKeys) {
    if (TheInput().action.modifiers & key.modifier) (*keys)[key.byte] |= key.mask;
  }
}

void WaitForNextTick() {
  const uint32_t start = HostGetTickCount();
  while (HostGetTickCount() == start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A drag moves the mouse in equal steps, a tick or more apart, and then the button comes up.
bool IsMouseStillDown() {
  InputState& input = TheInput();
  UserAction& action = input.action;
  const int steps = std::max(action.dragSteps, 1);
  if (!action.drag || input.dragStepsTaken >= steps) {
    action.drag.reset();
    input.dragStepsTaken = 0;
    return false;
  }
  if (input.dragStepsTaken > 0) WaitForNextTick();
  const int step = ++input.dragStepsTaken;
  const auto share = [&](int16_t distance) {
    return distance * step / steps - distance * (step - 1) / steps;
  };
  input.mouse.h = static_cast<int16_t>(input.mouse.h + share(action.drag->h));
  input.mouse.v = static_cast<int16_t>(input.mouse.v + share(action.drag->v));
  return true;
}

bool PickColor(Point, const PString&, const RgbColor& current, RgbColor* chosen) {
  *chosen = TheInput().action.color.value_or(current);
  return TheInput().action.color.has_value();
}

const OnReset kReset([] { TheInput() = {}; });

const Services kServices{
    Serve(HostGetKeyMap, GetKeyMap),
    Serve(HostGetMouse, [](Point* onScreen) { *onScreen = TheInput().mouse; }),
    Serve(HostIsMouseStillDown, IsMouseStillDown),
    // The user waits for the dialog, and the dialog need not wait for the user's eye.
    Serve(HostIsEventAvailable, [](uint16_t) { return false; }),
    Serve(HostDelay, [](uint32_t) {}),
    Serve(HostSetStandardCursor, [](int16_t id) { TheInput().cursor = id; }),
    Serve(HostSetCursor,
          [](Handle cursor) { TheInput().cursor = ByteReader(BytesOf(cursor)).big<int16_t>(); }),
    Serve(HostPickColor, PickColor),
};

}  // namespace

InputState& TheInput() {
  thread_local InputState input;
  return input;
}

}  // namespace kv::standin
