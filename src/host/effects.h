// Image effects. An effect is a decompression sequence whose "frame" is the atom container with its settings:
// it draws the picture of its data source, changed as far as the time has run.
#pragma once

#include <cstdint>

#include "host/decompression_session.h"
#include "host/image_compression.h"

namespace kv {

using SequenceDataSource = struct SequenceDataSourceRecord*;

// Atoms of an effect's container, each a four-character code.
inline constexpr FourCC kEffectTypeAtom = "what"_4cc;
inline constexpr FourCC kEffectSourceAtom = "src "_4cc;  // the name of a data source
inline constexpr FourCC kFirstEffectSource = "srca"_4cc;

// clang-format off
inline constexpr MovieRoutine<0x190, TimeBase()> HostNewTimeBase;
inline constexpr MovieRoutine<0x191, void(TimeBase)> HostDisposeTimeBase;
inline constexpr MovieRoutine<0x192, void(TimeBase, Fixed rate)> HostSetTimeBaseRate;
inline constexpr MovieRoutine<0x193, void(TimeBase, TimeValue, TimeScale)> HostSetTimeBaseValue;

// The caller sets the size.
inline constexpr ImageRoutine<0x230, Status(FourCC effectType, Handle* description)> HostMakeEffectImageDescription;
// The time base stays the caller's.
inline constexpr ImageRoutine<0x231, Status(ImageSequence, TimeBase)> HostSetSequenceTimeBase;
// Replaces the source of that name. It ends with its sequence.
inline constexpr ImageRoutine<0x232, Status(ImageSequence, SequenceDataSource*, FourCC name, int32_t index, Handle description)> HostNewSequenceDataSource;
// The source's next frame, compressed or not; 0 bytes repeat the one before.
inline constexpr ImageRoutine<0x233, Status(SequenceDataSource, const uint8_t* data, int32_t size)> HostSetSequenceDataSourceData;
inline constexpr ImageRoutine<0x234, Status(ImageSequence, const uint8_t* data, int32_t size, const FrameTimeRecord&)> HostDecompressSequenceFrameAtTime;
// clang-format on

using OwnedTimeBase = Owned<TimeBase, HostDisposeTimeBase>;

}  // namespace kv
