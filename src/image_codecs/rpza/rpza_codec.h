// The 'rpza' component, which the host registers both as a compressor and as a decompressor.
#pragma once

#include <cstdint>

#include "image_codecs/common/decompressor.h"
#include "image_codecs/rpza/rpza_decoder.h"

namespace kv::rpza {

struct RpzaCodecGlobals : DecompressorGlobals {
  bool isDecompressor = false;
  IndexedDitherTable dither;

  // Of the frame being compressed, from its first band to its last.
  size_t frameBytes = 0;
  int similarity = 0;
  bool skipsBlocks = false;
};

struct RpzaBandState {
  RowDecoder decoder;
  const uint8_t* dataEnd;  // null while a loader supplies the data
  int32_t blockSide;       // in the destination
  int32_t columns;
  int32_t rows;
  int32_t roomAcross;  // destination pixels
  int32_t roomDown;
};

// Both sides work on whole blocks.
void AskForWholeBlocks(Handle description, CodecCapabilityRecord& capabilities);

Status RpzaGetMaxCompressionSize(PixelMapHandle, const Rect* rect, int16_t, uint32_t quality, int32_t* size);
Status RpzaPreCompress(RpzaCodecGlobals& globals, CompressBandParams& params);
Status RpzaBandCompress(RpzaCodecGlobals& globals, CompressBandParams& params);

Status RpzaGetCompressedSize(Handle description, const uint8_t* data, int32_t bufferSize,
                             const DataLoader* loader, uint32_t* size);
// The least that a frame of the description's size takes: a skip of up to a run of blocks, each run within a
// row of them.
uint64_t RpzaLeastBytes(const RpzaCodecGlobals& globals, const ImageFormatDescription& image);
Status RpzaPreflight(RpzaCodecGlobals& globals, DecompressBandParams& params);
Status RpzaBeginBand(RpzaCodecGlobals& globals, DecompressBandParams& params, FrameDecodeRecord& frame);
Status RpzaDrawBand(RpzaCodecGlobals& globals, FrameDecodeRecord& frame);

}  // namespace kv::rpza
