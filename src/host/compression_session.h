// Compression sessions: pixel buffers go in, and encoded frames come out through a callback, possibly later
// and in another order. A session may take several passes over the same frames.
#pragma once

#include <cstdint>

#include "host/compression_options.h"
#include "host/image_codec.h"
#include "host/movie_time.h"
#include "host/pixel_buffers.h"

namespace kv {

using CompressionSession = struct CompressionSessionRecord*;

// Which of a frame's times mean anything.
inline constexpr uint32_t kDisplayTimeValid = 0x1;
inline constexpr uint32_t kDisplayDurationValid = 0x2;
inline constexpr uint32_t kDecodeTimeValid = 0x4;
inline constexpr uint32_t kDecodeDurationValid = 0x8;
inline constexpr uint32_t kDisplayOffsetValid = 0x10;

// The mode of a pass.
inline constexpr uint32_t kPassOutputsFrames = 0x1;
inline constexpr uint32_t kPassNeedsNoSourceFrames = 0x2;
inline constexpr uint32_t kPassNotReadyToOutput = 0x10;

// What a session reports about a frame that it was given.
inline constexpr uint32_t kSessionReleasedSource = 0x2;
inline constexpr uint32_t kSessionEmitsFrame = 0x4;

// Properties of a session. What they answer stays the session's.
inline constexpr FourCC kCompressionSessionClass = "icse"_4cc;
inline constexpr FourCC kSessionDescriptionProperty = "idsc"_4cc;  // Handle
inline constexpr FourCC kSessionAttributesProperty = "batt"_4cc;   // FoundationObject: the buffers it likes

// Lasts until the callback returns.
struct EncodedFrame {
  ByteSpan bytes() const { return {data, size}; }

  const uint8_t* data = nullptr;
  uint32_t size = 0;
  Handle description = nullptr;
  uint16_t sampleFlags = 0;
  uint32_t validTimes = 0;
  int64_t decodeTime = 0;
  int64_t decodeDuration = 0;
  int64_t displayOffset = 0;
};

// There is a frame only when the status is Ok. The answer becomes that of the call that caused it.
using EncodedFrameProc = ShortStatus (*)(RefCon, CompressionSession, Status, const EncodedFrame*);
using SourceFrameProc = void (*)(RefCon, uint32_t reportFlags, RefCon frame);
using EncodedFrameOutput = Callback<EncodedFrameProc>;
using SourceFrameTracking = Callback<SourceFrameProc>;

// clang-format off
// The options, which may be null, are read at once.
inline constexpr ImageRoutine<0x210, Status(Allocator, int32_t width, int32_t height, FourCC codecType, TimeScale, CompressionOptions, const EncodedFrameOutput&, CompressionSession*)> HostCreateCompressionSession;
inline constexpr ImageRoutine<0x211, void(CompressionSession)> HostReleaseCompressionSession;
// Discards the frames that have not come out yet.
inline constexpr ImageRoutine<0x130, void(CompressionSession)> HostGroup3Routine130;
inline constexpr ImageRoutine<0x212, Status(CompressionSession, FourCC propertyClass, FourCC id, size_t size, void* value)> HostGetCompressionSessionProperty;
// A buffer of another size or format is converted. A pass that needs no source frames takes null. The tracking
// record may be null; it is told of the frame's release whatever the answer.
inline constexpr ImageRoutine<0x213, Status(CompressionSession, PixelBuffer, const int64_t& time, const int64_t& duration, uint32_t validTimes, const SourceFrameTracking*, RefCon frame)> HostEncodeSessionFrame;
// Makes all frames come out, or those that start before `time`.
inline constexpr ImageRoutine<0x214, Status(CompressionSession, bool all, const int64_t& time)> HostCompleteSessionFrames;

// For a session whose options have multi-pass storage.
// `flags` is 0: none are defined.
inline constexpr ImageRoutine<0x218, Status(CompressionSession, uint32_t flags, uint32_t* mode)> HostGetSessionFirstPassMode;
inline constexpr ImageRoutine<0x219, Status(CompressionSession, uint32_t mode)> HostBeginSessionPass;
inline constexpr ImageRoutine<0x21A, Status(CompressionSession)> HostEndSessionPass;
// Is called until it is done; then it tells the mode of the next pass.
inline constexpr ImageRoutine<0x21B, Status(CompressionSession, uint32_t flags, bool* done, uint32_t* mode)> HostProcessBetweenSessionPasses;
// clang-format on

using OwnedCompressionSession = Owned<CompressionSession, HostReleaseCompressionSession>;

template <class T>
Result<T> SessionProperty(CompressionSession session, FourCC id,
                          FourCC propertyClass = kCompressionSessionClass) {
  T value{};
  KV_TRY(HostGetCompressionSessionProperty(session, propertyClass, id, sizeof value, &value));
  return value;
}

}  // namespace kv
