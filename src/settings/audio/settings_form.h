// The audio settings dialog. Its form says which rows there are and what using them does; each system has a
// view that shows a form.
#pragma once

#include "host/native_dialog.h"
#include "settings/audio/std_audio.h"

namespace kv {

// Every change takes effect at once: undoing them after UserCancelled is up to the caller.
Status RunAudioSettingsDialog(StdAudioGlobals& globals);

// The view. Ok, UserCancelled, or why nothing could be shown. The parent may be null.
Status ShowAudioSettingsForm(Form& form, WindowRef parent);

}  // namespace kv
