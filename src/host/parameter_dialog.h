// The host's dialog for choosing an image effect. Its caller fetches the events and feeds them in.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "host/atom_containers.h"
#include "host/events.h"
#include "host/owned.h"

namespace kv {

using ParameterDialog = struct ParameterDialogRecord*;

// In the list of choices, an effect is one atom of each type with the same id.
inline constexpr FourCC kEffectChoiceType = "type"_4cc;
inline constexpr FourCC kEffectChoiceName = "name"_4cc;

// Each with its parameter.
enum class ParameterDialogAction : int32_t {
  SetPreviewPicture = 6,  // a picture handle
  SetTitle = 8,           // PString*
  SetState = 14,          // an atom container from GetState
  GetState = 15,          // an atom container to fill
};

inline constexpr uint16_t kEveryEvent = 0xFFFF;

// clang-format off
inline constexpr MovieRoutine<0x730, Status(AtomContainer* choices, int32_t minSources, int32_t maxSources, uint32_t options)> HostGetParameterDialogChoices;
// When the user confirms, `effect` becomes the chosen effect's container.
inline constexpr MovieRoutine<0x731, Status(AtomContainer choices, AtomContainer effect, uint32_t options, ParameterDialog*)> HostCreateParameterDialog;
inline constexpr MovieRoutine<0x732, Status(ParameterDialog, ParameterDialogAction, void* parameter)> HostDoParameterDialogAction;
// Answers ParameterDialogConfirmed or UserCancelled when the event ends the dialog.
inline constexpr MovieRoutine<0x733, Status(EventRecord*, ParameterDialog)> HostIsParameterDialogEvent;
inline constexpr MovieRoutine<0x734, void(ParameterDialog)> HostDismissParameterDialog;
inline constexpr MovieRoutine<0x735, Status(AtomContainer effect, PString*)> HostGetEffectSettingsText;
inline constexpr MovieRoutine<0x736, void()> HostRunPeriodicTasks;
inline constexpr HostRoutine<HostGroup::Events, 0x20, bool(uint16_t mask, EventRecord*)> HostGetNextEvent;
// clang-format on

using OwnedParameterDialog = Owned<ParameterDialog, HostDismissParameterDialog>;

}  // namespace kv
