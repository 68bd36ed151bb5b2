// The stand-in's own decompressors. A decoder is a default-constructible class with
//
//   Result<Surface> decode(Handle description, ByteSpan frame);
//   static uint64_t LeastBytes(const ImageFormatDescription& image);
//
// The first answers the whole picture, in any format, valid until its next call; the second the least that
// the format takes for a frame of the description's size, which holds every frame to the one bound on
// decoded frames before the decoder makes its picture. One line makes it a component:
//
//   const BuiltInComponent kComponent = PictureDecoderComponent<CvidDecoder>("cvid"_4cc, "Name");
#pragma once

#include <algorithm>
#include <string>

#include "host/routine_table.h"
#include "standin/component_manager/registry.h"
#include "standin/graphics/pixels.h"
#include "standin/image_compression/codecs.h"

namespace kv::standin {

template <class Decoder>
struct PictureDecoderGlobals {
  static Status GetCodecInfo(PictureDecoderGlobals& globals, CodecInfoRecord* info) {
    if (!info) return Status::BadParameter;
    *info = {.typeName = PString31(RegistrationOf(globals.self)->name), .vendor = kMakerCode};
    return Status::Ok;
  }

  static Status PreDecompress(DecompressBandParams& params) {
    KV_TRY(CheckDecodedFrame(params, Decoder::LeastBytes(ImageDescriptionOf(params.description))));
    params.capabilities->flags = CodecCapabilityRecord::kScales | CodecCapabilityRecord::kMasks;
    return Status::Ok;
  }

  static Status Decompress(PictureDecoderGlobals& globals, DecompressBandParams& params) {
    KV_TRY_ASSIGN(
        Surface picture,
        globals.decoder.decode(params.description, {params.data, static_cast<size_t>(params.bufferSize)}));
    // A coded picture may be padded to whole blocks.
    picture.width = std::min(picture.width, params.sourceRect.width());
    picture.height = std::min(picture.height, params.sourceRect.height());
    return DrawPixels(picture, params.destination, params.destinationRect, params.mask);
  }

  ComponentInstance self;
  Decoder decoder;
};

// clang-format off
template <class Globals>
inline constexpr auto kPictureDecoderRoutines = RoutineTable<Globals>(
    On<ComponentOpen, OpenWithInstanceStorage<Globals>>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ImageCodecGetCodecInfo, Globals::GetCodecInfo>,
    On<ImageDecompressorPreDecompress, Globals::PreDecompress>,
    On<ImageDecompressorBandDecompress, Globals::Decompress>);
// clang-format on

template <class Decoder>
BuiltInComponent PictureDecoderComponent(FourCC codecType, std::string name) {
  return {DispatchComponentCall<kPictureDecoderRoutines<PictureDecoderGlobals<Decoder>>>,
          {{kImageDecompressorType, codecType, kMakerCode}, std::move(name)}};
}

}  // namespace kv::standin
