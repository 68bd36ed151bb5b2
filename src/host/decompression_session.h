// Decompression sessions: compressed frames go in, and pixel buffers come out through a callback.
#pragma once

#include <cstdint>

#include "host/compression_session.h"

namespace kv {

using DecompressionSession = struct DecompressionSessionRecord*;
using DecompressionOptions = struct DecompressionOptionsRecord*;

// The options, of 32 bits each.
inline constexpr FourCC kDecompressionOptionsClass = "idso"_4cc;
inline constexpr FourCC kAccuracyOption = "acur"_4cc;
inline constexpr FourCC kFieldModeOption = "fiel"_4cc;
inline constexpr uint32_t kSingleFieldMode = 1;
inline constexpr uint32_t kDeinterlaceFieldMode = 3;

inline constexpr FourCC kDecompressionSessionClass = "icds"_4cc;
// One byte: a frame that cannot be decoded is reported to the callback as an error, and not passed over.
inline constexpr FourCC kReportsErrorsProperty = "cwer"_4cc;

#pragma pack(push, 2)
struct FrameTimeRecord {
  static constexpr uint32_t kHasVirtualTimes = 0x1;
  static constexpr uint32_t kWaitsForDisplayTime = 0x4;
  static constexpr uint32_t kHasDuration = 0x10;

  TimeRecord time;
  TimeValue duration = 0;
  Fixed rate = 0;
  uint32_t recordSize = sizeof(FrameTimeRecord);
  int32_t frameNumber = 0;
  uint32_t flags = 0;
  int64_t virtualStart = 0;
  int32_t virtualDuration = 0;
  uint8_t reserved[8] = {};
};
#pragma pack(pop)
KV_PIN_SIZE(FrameTimeRecord, 56);

// There is a buffer only with kSessionEmitsFrame. It stays the session's unless it is retained.
struct DecodedFrame {
  uint32_t reportFlags = 0;
  PixelBuffer buffer = nullptr;
  uint32_t validTimes = 0;
  int64_t time = 0;
  int64_t duration = 0;
  RefCon source = nullptr;  // as it was given with the compressed frame
};

using DecodedFrameProc = void (*)(RefCon, Status, const DecodedFrame&);
using DecodedFrameOutput = Callback<DecodedFrameProc>;

// clang-format off
inline constexpr ImageRoutine<0x220, Status(Allocator, DecompressionOptions*)> HostCreateDecompressionOptions;
inline constexpr ImageRoutine<0x221, void(DecompressionOptions)> HostReleaseDecompressionOptions;
inline constexpr ImageRoutine<0x222, Status(DecompressionOptions, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetDecompressionOptionsProperty;

// The description is copied, and the options may be null. Frames are scaled to the size of the attributes.
inline constexpr ImageRoutine<0x228, Status(Allocator, Handle description, DecompressionOptions, FoundationObject attributes, const DecodedFrameOutput&, DecompressionSession*)> HostCreateDecompressionSession;
// Frames that still wait are reported as released, and never come out.
inline constexpr ImageRoutine<0x229, void(DecompressionSession)> HostReleaseDecompressionSession;
inline constexpr ImageRoutine<0x22A, Status(DecompressionSession, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetDecompressionSessionProperty;
// A frame comes out at once unless its time record, which may be null, has it wait. A frame of 0 bytes repeats
// the one before. The data must last until the frame is reported as released, which one that is refused never is.
inline constexpr ImageRoutine<0x22B, Status(DecompressionSession, const uint8_t* data, size_t size, const FrameTimeRecord*, RefCon source)> HostDecodeSessionFrame;
inline constexpr ImageRoutine<0x22C, Status(DecompressionSession, const int64_t& time, TimeScale)> HostSetDecompressionSessionDisplayTime;
inline constexpr ImageRoutine<0x22D, Status(DecompressionSession)> HostFlushDecompressionSession;
// clang-format on

using OwnedDecompressionOptions = Owned<DecompressionOptions, HostReleaseDecompressionOptions>;
using OwnedDecompressionSession = Owned<DecompressionSession, HostReleaseDecompressionSession>;

inline Status SetDecompressionOption(DecompressionOptions options, FourCC id, uint32_t value) {
  return HostSetDecompressionOptionsProperty(options, kDecompressionOptionsClass, id, sizeof value, &value);
}

}  // namespace kv
