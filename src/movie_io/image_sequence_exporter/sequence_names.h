// Where the frames of a sequence go: beside the chosen file, under its name with a number and the images'
// extension. "clip.mov" gives "clip 001.png" to "clip 120.png", or for a single frame "clip.png".
#pragma once

#include <cstdint>
#include <string>

#include "host/data_references.h"

namespace kv {

// The folder is given up before the base name.
struct SequenceFileName {
  OwnedObject base;  // the name before its last dot
  DataRef folder;
};

Result<SequenceFileName> SplitSequenceFileName(Handle dataRef, FourCC type);

// In lower case, without padding; empty when the exporter names none.
std::string GraphicsExporterExtension(ComponentInstance exporter);

// The digits that the numbers of so many frames take: none for a single frame.
uint32_t SequenceNumberDigits(uint32_t frameCount);

// A format whose only placeholder is the frame number, zero-padded to `digits`: the base, cut so that the
// whole name has at most 63 characters, a blank when asked and there are digits, the number, and the
// extension.
Result<OwnedObject> BuildSequenceFileName(FoundationObject base, uint32_t digits, bool blank,
                                          const std::string& extension);

class SequenceNaming {
 public:
  static Result<SequenceNaming> Of(SequenceFileName file, std::string extension, uint32_t frameCount,
                                   bool spaceBeforeNumber);

  // Names the file of a frame, in the place of the one named before, which goes first. Frames are numbered
  // from 1. A source that runs beyond the count gets wider numbers, so that no file is written twice.
  Status nameFrame(uint32_t number);
  const DataRef& frameDataRef() const { return frame_; }

 private:
  Result<OwnedObject> patternFor(uint32_t digits) const {
    return BuildSequenceFileName(base_, digits, spaceBeforeNumber_ && digits > 0, extension_);
  }

  std::string extension_;
  uint32_t frameCount_ = 0;
  bool spaceBeforeNumber_ = false;
  // Given up in the reverse order: the folder, the last frame's file, the base name and the pattern.
  OwnedObject pattern_;  // for the numbers up to the count
  OwnedObject base_;
  DataRef frame_;
  DataRef folder_;
};

}  // namespace kv
