// What the image compressors share: reading a band's parameters, and keeping settings in a container.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/atom_containers.h"
#include "host/image_codec.h"
#include "image_codecs/common/codec_info.h"

namespace kv {

// Selector 1 of a compressor that makes no estimate and takes any quality.
Status ReturnZeroCompressionTime(PixelMapHandle, const Rect*, int16_t depth, uint32_t* spatialQuality,
                                 uint32_t* temporalQuality, uint32_t* time);

// The band's pixels in the source or the previous frame; no data when that pixel map has none.
PlaneView<const uint8_t> BandPixels(const PixelMapRecord& map);

// The output buffer: of the stated size or, when none is stated, of the size that the compressor asked for.
MutableByteSpan OutputBuffer(const CompressBandParams& params, size_t maxCompressedSize);

// Reports a frame that is complete.
void FinishCompressedFrame(CompressBandParams& params, size_t size, uint8_t similarity);

// Get settings: fills the caller's handle with a new container, to whose root `addAtoms(AtomRef)` adds.
template <class AddAtoms>
Status WriteCodecSettings(Handle settings, AddAtoms&& addAtoms) {
  if (!settings) return Status::BadParameter;
  KV_TRY_ASSIGN(const OwnedAtomContainer container, NewAtomContainer());
  KV_TRY(addAtoms(AtomRef(container)));
  return SetHandleContents(settings, BytesOf(container));
}

}  // namespace kv
