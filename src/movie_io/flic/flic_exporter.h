// The FLC exporter: one video source as an animation of 256 colours.
#pragma once

#include "movie_io/common/exporter.h"

namespace kv::flic {

// The numbers are stored in settings atoms and mapped onto the dialog's radio buttons, so they
// must not change.
enum class ColorMode : uint32_t { FromMovie = 1, Own = 2, System = 3 };

// A mark rather than a rate: the writer replaces it with the rate the source names.
inline constexpr Fixed kSourceFrameRate = -1;
inline constexpr Fixed kDefaultFrameRate = FixedFromInt(10);

struct FlicExportGlobals : HelpedExporterGlobals {
  void settleFrameRate() {
    if (frameRate == kSourceFrameRate) frameRate = kDefaultFrameRate;
  }

  ColorMode colorMode = ColorMode::Own;
  // Stays the mark until a dialog, an atom or a movie export sets it.
  Fixed frameRate = kSourceFrameRate;
  bool appearance = false;
};

Status WriteFlicAnimation(FlicExportGlobals& globals, Handle dataRef, FourCC dataRefType);
Status RunFlicDialog(FlicExportGlobals& globals, Movie, Track, TimeValue, TimeValue, bool* cancelled);

}  // namespace kv::flic
