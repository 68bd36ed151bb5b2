// Between frame numbers, time codes and their text. The first two need a frame rate above 0.
#pragma once

#include <cstdint>

#include "host/time_code.h"

namespace kv {

int32_t TimeCodeToFrameNumber(const TimeCodeFormat& format, const TimeCodeFields& fields);
TimeCodeFields FrameNumberToTimeCode(const TimeCodeFormat& format, int32_t frame);

// Such as " 01:02:03:04", or "-01:02:03;04" for a negative one in drop frame. A counter is a plain number.
PString TimeCodeToText(const TimeCodeFormat& format, const TimeCodeFields& fields);

}  // namespace kv
