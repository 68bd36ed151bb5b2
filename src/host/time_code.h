// Time code tracks. A sample is a big-endian 32-bit frame number, which counts on for as long as the sample
// lasts; its description says how frames make hours, minutes and seconds.
#pragma once

#include <cstdint>

#include "host/media_handler.h"
#include "host/user_data.h"

namespace kv {

inline constexpr FourCC kTimeCodeMedia = "tmcd"_4cc;

inline constexpr uint32_t kShowTimeCode = 1;  // a display flag

#pragma pack(push, 2)
struct TimeCodeFormat {
  static constexpr uint32_t kDropFrame = 1;
  static constexpr uint32_t kWrapsAt24Hours = 2;
  static constexpr uint32_t kAllowsNegative = 4;
  static constexpr uint32_t kCounter = 8;

  bool operator==(const TimeCodeFormat&) const = default;

  uint32_t flags = 0;
  TimeScale timeScale = 0;
  TimeValue frameDuration = 0;
  uint8_t framesPerSecond = 0;
  uint8_t reserved = 0;
};

// For a counter, the same four bytes are one signed number.
struct TimeCodeFields {
  static constexpr uint8_t kNegative = 0x80;  // in the minutes

  bool operator==(const TimeCodeFields&) const = default;

  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t frames = 0;
};

// The source reference, which is flattened user data, may follow.
struct TimeCodeDescription {
  uint32_t size = sizeof(TimeCodeDescription);  // with the source reference
  FourCC type = kTimeCodeMedia;
  uint8_t reserved1[6] = {};
  int16_t dataReferenceIndex = 0;
  uint32_t reserved2 = 0;
  TimeCodeFormat format;
};

struct TimeCodeDisplayOptions {
  bool operator==(const TimeCodeDisplayOptions&) const = default;

  int16_t font = 0;
  int16_t face = 0;
  int16_t size = 12;
  int16_t reserved = 0;
  RgbColor textColor = kBlack;
  RgbColor backgroundColor = kWhite;
};
#pragma pack(pop)
static_assert(sizeof(TimeCodeDescription) == 34 && sizeof(TimeCodeDisplayOptions) == 20);

// clang-format off
// Each output of these two may be null. The caller owns the source reference, which is null when there is none.
inline constexpr ComponentCall<257, Status(int32_t* frame, TimeCodeFormat*, TimeCodeFields*, UserData* source)> TimeCodeHandlerGetCurrent;
inline constexpr ComponentCall<258, Status(TimeValue mediaTime, int32_t* frame, TimeCodeFormat*, TimeCodeFields*, UserData* source)> TimeCodeHandlerGetAtMediaTime;
inline constexpr ComponentCall<259, Status(const TimeCodeFormat*, const TimeCodeFields*, PString*)> TimeCodeHandlerToText;
inline constexpr ComponentCall<260, Status(const TimeCodeFormat*, const TimeCodeFields*, int32_t* frame)> TimeCodeHandlerToFrameNumber;
inline constexpr ComponentCall<261, Status(int32_t frame, const TimeCodeFormat*, TimeCodeFields*)> TimeCodeHandlerFromFrameNumber;
inline constexpr ComponentCall<262, Status(Handle description, UserData*)> TimeCodeHandlerGetSourceReference;
inline constexpr ComponentCall<263, Status(Handle description, UserData)> TimeCodeHandlerSetSourceReference;
inline constexpr ComponentCall<264, Status(uint32_t flags, uint32_t mask)> TimeCodeHandlerSetFlags;
inline constexpr ComponentCall<265, Status(uint32_t* flags)> TimeCodeHandlerGetFlags;
// Null sets the defaults.
inline constexpr ComponentCall<266, Status(const TimeCodeDisplayOptions*)> TimeCodeHandlerSetDisplayOptions;
inline constexpr ComponentCall<267, Status(TimeCodeDisplayOptions*)> TimeCodeHandlerGetDisplayOptions;
// clang-format on

}  // namespace kv
