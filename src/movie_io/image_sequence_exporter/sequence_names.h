// Where the frames of a sequence go: beside the chosen file, under its name with a number and the images'
// extension. "clip.mov" gives "clip 001.png" to "clip 120.png", or for a single frame "clip.png".
#pragma once

#include <cstdint>
#include <string>

#include "host/data_references.h"

namespace kv {

struct SequenceFileName {
  DataRef folder;
  OwnedObject base;  // the name before its last dot
};

Result<SequenceFileName> SplitSequenceFileName(Handle dataRef, FourCC type);

// In lower case, without padding; empty when the exporter names none.
std::string GraphicsExporterExtension(ComponentInstance exporter);

struct SequenceNaming {
  SequenceFileName file;
  std::string extension;
  uint32_t frameCount;  // sets the width of the numbers
  bool spaceBeforeNumber;
};

// Frames are numbered from 1. The base is cut so that the whole name has at most 63 characters.
Result<DataRef> MakeFrameDataRef(const SequenceNaming& naming, uint32_t number);

}  // namespace kv
