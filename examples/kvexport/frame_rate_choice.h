// The one frame rate of an output whose frames are slots that show the source's pictures: an AVI, an FLC and
// numbered pictures. Each slot shows the picture at its start, as the exporters pick it, so the rate decides
// which frames are seen, and how often.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/movies.h"

namespace kv::example {

struct FrameRateOutcome {
  // For the output's settings, in 16.16; none to leave the exporter its own.
  std::optional<Fixed> rate;
  // One line for each thing of the source that the rate keeps less well.
  std::vector<std::string> notes;
  // Why the output cannot hold the source's frames at all; empty when it can.
  std::string refusal;
};

// An AVI's rate. Frames of one rate keep it, where the average that the exporter measures would not show
// each. Others take the lowest rate that a person would pick of those that show every frame: a whole fraction
// of the rate on whose slots every frame starts, or the whole rate or the television rate nearest that of
// their commonest length or of their average, or a multiple, up to 240 a second.
FrameRateOutcome AviFrameRate(Movie source, const std::string& output);

// An FLC's rate: the slots of the same rule, or for frames of one rate that rate; the file then tells each
// frame's length in whole milliseconds, and a line says how that changes the speed.
FrameRateOutcome FlcFrameRate(Movie source, const std::string& output);

// Numbered pictures keep their source's rate where its frames last one time, and otherwise hold each of its
// pictures once, in order.
FrameRateOutcome PictureSequenceFrameRate(Movie source, const std::string& output);

}  // namespace kv::example
