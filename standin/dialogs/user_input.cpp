// The keyboard, the mouse and the colour picker follow the action that the dialog's user is carrying out.
#include "host/user_input.h"

#include <utility>

#include "base/byte_reader.h"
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

// A drag is one movement, and then the button comes up.
bool IsMouseStillDown() {
  InputState& input = TheInput();
  const std::optional<Point> drag = std::exchange(input.action.drag, std::nullopt);
  if (!drag) return false;
  input.mouse.h += drag->h;
  input.mouse.v += drag->v;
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
