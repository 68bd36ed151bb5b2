// The installed image compressors as a settings dialog offers them, and what each lets the user set.
#pragma once

#include <cstdint>
#include <vector>

#include "host/image_codec.h"
#include "host/std_compression.h"

namespace kv {

// Bits of a compressor's 'ccop' resource.
inline constexpr uint32_t kCodecHasNoQuality = 0x1;
inline constexpr uint32_t kCodecKeepsHardLimit = 0x8;
inline constexpr uint32_t kCodecLimitNeedsPasses = 0x10;
inline constexpr uint32_t kCodecRateOverridesQuality = 0x20;
inline constexpr uint32_t kCodecLimitNeedsRate = 0x40;
inline constexpr uint32_t kCodecPrefersMultiPass = 0x80;
inline constexpr uint32_t kCodecPrefersAutomaticRate = 0x100;
inline constexpr uint32_t kCodecPrefersHighSpatial = 0x200;
inline constexpr uint32_t kCodecPrefersHighTemporal = 0x400;

struct CompressorListEntry {
  Component component;  // an extra compressor may have none
  FourCC codecType = 0;
  PString31 name;
  uint32_t formatFlags = 0;
  uint32_t compressionFlags = 0;
  OwnedHandle codecSettings;  // none until it is used
  FourCC manufacturer = 0;
  bool isExtra = false;       // added by the client
  uint32_t capabilities = 0;  // its 'ccop'
};

using CompressorList = std::vector<CompressorListEntry>;

// The visible compressors whose type is among the native codes of `typeList`; without a list, all of them.
Result<CompressorList> BuildCompressorList(Handle typeList);

// By name; those of equal names keep their order.
void SortCompressorList(CompressorList& list);

// Those and the extra ones, sorted by name. The current compressor has the 'cdec' of `settings`.
Result<CompressorList> LoadCompressorList(ComponentInstance settings, Handle typeList,
                                          const CompressorList& extras);

// The index of the entry that `working` means. `working` receives its type, and loses a codec that the list
// does not hold. ComponentNotFound for an empty list.
Result<size_t> FindCurrentCompressor(const CompressorList& list, SpatialSettings& working,
                                     FourCC manufacturer);

// 0 for a component that publishes none.
uint32_t GetComponentCcopCode(Component component);

enum class CodecOptions { None, Dialog, PanelItems };
CodecOptions GetCodecOptionsAvailability(Component codec);

// The motion controls that apply to a compressor.
struct MotionControls {
  bool keyFrames = false;
  bool dataRate = false;
  bool hardLimit = false;
  bool reordering = false;
  bool multiPass = false;
};
MotionControls MotionControlsFor(const CompressorListEntry& entry, uint32_t dialogFlags,
                                 bool dataRateOffered);

}  // namespace kv
