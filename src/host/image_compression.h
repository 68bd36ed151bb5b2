// The host's image compression services, which drive the codecs: single images, sequences and transcoding.
//
// Where a routine takes a `codec`, that is a component, an open instance that stays the caller's, or none for
// the first one of the codec type. A null rectangle means the whole pixel map.
#pragma once

#include <cstdint>

#include "host/image_codec.h"
#include "host/offscreen_world.h"

namespace kv {

using ImageSequence = struct ImageSequenceRecord*;
using TranscodeSequence = struct TranscodeSequenceRecord*;

// Flags of a decompression sequence.
inline constexpr uint32_t kDecodeSingleField = 0x40;
inline constexpr uint32_t kDecodeDeinterlaced = 0x400;

// A flag of HostChooseDecompressionDestination.
inline constexpr uint32_t kSingleFieldSuffices = 0x1;

// Stands for a progress record where the host is to use its own.
inline const auto* const kDefaultProgress = reinterpret_cast<const CodecProgress*>(-1);

// clang-format off
// Either output may be null; NoCodec when a wanted one is missing.
inline constexpr ImageRoutine<0x20, Status(FourCC codecType, Component* compressor, Component* decompressor)> HostFindCodec;
inline constexpr ImageRoutine<0x21, Status(FourCC codecType, PString31* name)> HostGetCodecNameForType;
inline constexpr ImageRoutine<0x22, Status(PixelMapHandle, const Rect*, int16_t depth, uint32_t quality, FourCC codecType, ComponentInstance codec, int32_t* size)> HostGetMaxCompressedSize;
inline constexpr ImageRoutine<0x23, Status(PixelMapHandle, const Rect*, int16_t depth, FourCC codecType, ComponentInstance codec, uint32_t* spatialQuality, uint32_t* temporalQuality, uint32_t* time)> HostGetCompressionTime;

// Depth 0 is the source's, and a depth that the codec lacks becomes its nearest. The description is filled in, and
// its data size is the image's. The buffer has `bufferSize` bytes or, when that is 0, the maximum size.
inline constexpr ImageRoutine<0x24, Status(PixelMapHandle, const Rect*, int16_t depth, uint32_t quality, FourCC codecType, ComponentInstance codec, Handle colorTable, uint16_t callFlags, int32_t bufferSize, const CodecFlush*, const CodecProgress*, Handle description, uint8_t* data)> HostCompressImage;
// The description stays the caller's and must outlive the sequence; a codec may add to it with any frame.
inline constexpr ImageRoutine<0x25, Status(ImageSequence*, PixelMapHandle, const Rect*, int16_t depth, FourCC codecType, ComponentInstance codec, uint32_t spatialQuality, uint32_t temporalQuality, int32_t keyFrameRate, Handle colorTable, uint16_t callFlags, Handle description)> HostBeginCompressionSequence;
// The buffer has the maximum size. With a completion record, a call that answers Ok has the frame's result and
// outputs delivered at the next poll, frame or end of the sequence; one that fails has nothing delivered.
inline constexpr ImageRoutine<0x26, Status(ImageSequence, PixelMapHandle, const Rect*, uint16_t callFlags, uint8_t* data, int32_t* size, uint8_t* similarity, const CodecCompletion*)> HostCompressSequenceFrame;
inline constexpr ImageRoutine<0x27, Status(ImageSequence, const DataRateParams*)> HostSetSequenceDataRateParams;
inline constexpr ImageRoutine<0x28, Status(ImageSequence, uint32_t bytes)> HostSetSequencePreferredPacketSize;

// The description is copied. No world means the current port's. The matrix, which may be null, places and
// scales the image; it cannot turn it.
inline constexpr ImageRoutine<0x30, Status(ImageSequence*, Handle description, OffscreenWorld, const MatrixRecord*, int16_t transferMode, uint32_t accuracy, ComponentInstance codec)> HostBeginDecompressionSequence;
// The same with a look at the first frame, which an effect needs.
inline constexpr ImageRoutine<0x238, Status(ImageSequence*, Handle description, const uint8_t* data, int32_t size, OffscreenWorld, const MatrixRecord*, int16_t transferMode, uint32_t accuracy)> HostBeginDecompressionSequenceWithData;
// How best to decompress frames that are to be compressed again at this size and depth. The accuracy is preset.
inline constexpr ImageRoutine<0x239, Status(Handle description, Component compressor, FourCC codecType, int32_t width, int32_t height, int16_t depth, PixelFormat*, uint32_t* accuracy, uint32_t* flags)> HostChooseDecompressionDestination;
// A frame of 0 bytes repeats the one before.
inline constexpr ImageRoutine<0x31, Status(ImageSequence, const uint8_t* data, int32_t size)> HostDecompressSequenceFrame;
inline constexpr ImageRoutine<0x32, Status(const uint8_t* data, int32_t size, Handle description, PixelMapHandle destination, const Rect*, int16_t transferMode)> HostDecompressImage;
inline constexpr ImageRoutine<0x33, Status(ImageSequence, uint32_t flags)> HostSetDecompressionSequenceFlags;
// The mask, in the world's coordinates, stays the caller's.
inline constexpr ImageRoutine<0x34, Status(ImageSequence, const BitMapRecord*)> HostSetSequenceMask;
inline constexpr ImageRoutine<0x35, Status(ImageSequence, const DataLoader*)> HostSetSequenceDataLoader;
// Whether frames of this description decode as the sequence's own do.
inline constexpr ImageRoutine<0x36, Status(ImageSequence, Handle description, bool* equivalent)> HostIsSequenceDescriptionEquivalent;

// For sequences of both kinds.
inline constexpr ImageRoutine<0x40, Status(ImageSequence, const CodecProgress*)> HostSetSequenceProgressProc;
inline constexpr ImageRoutine<0x41, Status(ImageSequence)> HostPollImageSequence;
inline constexpr ImageRoutine<0x42, Status(ImageSequence)> HostEndImageSequence;

// The caller owns the new description, and gives each frame's data back to the sequence.
inline constexpr ImageRoutine<0x50, Status(TranscodeSequence*, Handle sourceDescription, FourCC codecType, Handle* description, const uint8_t* data, int32_t size)> HostBeginImageTranscodeSequence;
inline constexpr ImageRoutine<0x51, Status(TranscodeSequence, const uint8_t* source, int32_t sourceSize, uint8_t** data, int32_t* size)> HostTranscodeFrame;
inline constexpr ImageRoutine<0x52, Status(TranscodeSequence, uint8_t* data)> HostDisposeTranscodedFrameData;
inline constexpr ImageRoutine<0x53, Status(TranscodeSequence)> HostEndImageTranscodeSequence;

// Whether an ICC profile describes the colours of an image of this depth.
inline constexpr ImageRoutine<0x61, Status(const uint8_t* profile, size_t size, int16_t depth, bool* usable)> HostCheckColorProfileForDepth;
// Lets other threads run.
inline constexpr ImageRoutine<0x60, void()> HostYield;
// clang-format on

using OwnedImageSequence = Owned<ImageSequence, HostEndImageSequence>;
using OwnedTranscodeSequence = Owned<TranscodeSequence, HostEndImageTranscodeSequence>;

}  // namespace kv
