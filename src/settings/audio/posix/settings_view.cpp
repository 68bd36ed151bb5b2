// There are no windows here, so the host plays the user.
#include "settings/audio/settings_form.h"

namespace kv {

Status ShowAudioSettingsForm(Form& form, WindowRef) {
  return HostRunFormWithoutWindow(form) ? Status::Ok : Status::UserCancelled;
}

}  // namespace kv
