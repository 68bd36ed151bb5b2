/*
 * Converts both ways through a label, the number a frame would have if no label were ever left
 * out. Fields become a label by plain arithmetic, and drop frame then takes the left out labels
 * off or puts them back. The sign is kept apart from the magnitude, as a flag within the minutes.
 * A counter format skips all this, since its four bytes of fields are one signed number.
 */
#include "sound/time_code/time_code_math.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>

namespace kv {
namespace {

// Drop frame (SMPTE 12M) leaves out the first two labels of every minute but each tenth.
constexpr int64_t kDroppedPerMinute = 2;
constexpr int64_t kDroppedPerTenMinutes = 9 * kDroppedPerMinute;

// A label that was left out stands for the last frame before it.
int64_t FrameOfLabel(int64_t label, int64_t perMinute) {
  // Position within the ten minutes, 0 to 9. At 30 frames a second perMinute is 1800, so label
  // 1802 (00:01:00;02) loses 2 and is frame 1800, while the left out 1800 and 1801 lose 1 and 2
  // and both give 1799.
  const int64_t minute = label / perMinute % 10;
  const int64_t inMinute = label % perMinute;
  int64_t dropped = label / (10 * perMinute) * kDroppedPerTenMinutes;
  if (minute != 0) dropped += (minute - 1) * kDroppedPerMinute + std::min(inMinute + 1, kDroppedPerMinute);
  return label - dropped;
}

int64_t LabelOfFrame(int64_t frame, int64_t perMinute) {
  const int64_t perTenMinutes = 10 * perMinute - kDroppedPerTenMinutes;
  const int64_t rest = frame % perTenMinutes;
  int64_t dropped = frame / perTenMinutes * kDroppedPerTenMinutes;
  // The first minute of ten keeps all its labels, and the other nine are two frames shorter. At 30
  // frames a second frame 1799 stays 1799, 1800 becomes 1802 and 3598 becomes 3602.
  if (rest >= perMinute)
    dropped += kDroppedPerMinute * (1 + (rest - perMinute) / (perMinute - kDroppedPerMinute));
  return frame + dropped;
}

int MinutesOf(const TimeCodeFields& fields) {
  return fields.minutes & ~TimeCodeFields::kNegative;
}

bool IsNegative(const TimeCodeFields& fields) {
  return fields.minutes & TimeCodeFields::kNegative;
}

}  // namespace

int32_t TimeCodeToFrameNumber(const TimeCodeFormat& format, const TimeCodeFields& fields) {
  const int64_t rate = format.framesPerSecond;
  // The product is formed in 64 bits and then clamped: a count of 100000000 at rate 30 gives
  // 2147483647.
  if (format.flags & TimeCodeFormat::kCounter) return SaturateToInt32(rate * std::bit_cast<int32_t>(fields));

  int64_t frame = ((fields.hours * 60 + MinutesOf(fields)) * 60 + fields.seconds) * rate + fields.frames;
  if (format.flags & TimeCodeFormat::kDropFrame) frame = FrameOfLabel(frame, 60 * rate);
  return static_cast<int32_t>(IsNegative(fields) ? -frame : frame);
}

TimeCodeFields FrameNumberToTimeCode(const TimeCodeFormat& format, int32_t frame) {
  const int32_t rate = format.framesPerSecond;
  // Division drops the part of a second: frame 59 at rate 30 gives 1, and -59 gives -1.
  if (format.flags & TimeCodeFormat::kCounter) return std::bit_cast<TimeCodeFields>(frame / rate);

  bool negative = frame < 0;
  // Widened first, because the lowest int32_t has no positive counterpart in 32 bits.
  int64_t label = std::abs(int64_t{frame});
  if (format.flags & TimeCodeFormat::kDropFrame) label = LabelOfFrame(label, 60 * rate);
  const int64_t seconds = label / rate;
  int64_t hours = seconds / 3600;
  if (format.flags & TimeCodeFormat::kWrapsAt24Hours) {
    hours %= 24;
    // Only the hours count back from midnight.
    if (negative && !(format.flags & TimeCodeFormat::kAllowsNegative)) {
      // The remainder above keeps this within 0 to 23. Frame -1 at rate 30 without drop frame
      // gives 23:00:00:01.
      hours = 23 - hours;
      negative = false;
    }
  }
  return {static_cast<uint8_t>(hours),
          static_cast<uint8_t>(seconds / 60 % 60 | (negative ? TimeCodeFields::kNegative : 0)),
          static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(label % rate)};
}

PString TimeCodeToText(const TimeCodeFormat& format, const TimeCodeFields& fields) {
  if (format.flags & TimeCodeFormat::kCounter) return PString(std::to_string(std::bit_cast<int32_t>(fields)));

  std::string text;
  const auto add = [&](char lead, int number) {
    // Two digits at most, so hours of 123 show as 23 and the text is always 12 characters long.
    text += {lead, static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
  };
  add(IsNegative(fields) ? '-' : ' ', fields.hours);
  add(':', MinutesOf(fields));
  add(':', fields.seconds);
  add(format.flags & TimeCodeFormat::kDropFrame ? ';' : ':', fields.frames);
  return PString(text);
}

}  // namespace kv
