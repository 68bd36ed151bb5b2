// Where there are no native windows, a client plays the user of a form. Without one, every form is cancelled.
#pragma once

#include <functional>

#include "host/native_dialog.h"
#include "standin/controls.h"

namespace kv::standin {

// Answers true for OK.
using FormUser = std::function<bool(Form&)>;

// For this thread, until the next reset.
inline constexpr ControlRoutine<0x48, void(const FormUser&)> StandInSetFormUser;

}  // namespace kv::standin
