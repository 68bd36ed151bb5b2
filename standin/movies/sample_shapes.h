// How many bytes a media's samples take: what a run must hold for its count of samples to be believed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/numeric.h"
#include "standin/movies/movie.h"

namespace kv::standin {

// The packets of one description. Compressed sound counts its samples in frames, which have no size of
// their own; its description states how many frames a packet holds and how many bytes it takes. Any other
// sample takes a byte at least.
struct PacketShape {
  uint64_t bytesFor(uint32_t frameCount) const {
    return DivideRoundingUp<uint64_t>(frameCount, frames) * bytes;
  }

  uint32_t frames = 1;
  uint32_t bytes = 1;
  bool stated = false;
};

// One for each description.
Result<std::vector<PacketShape>> PacketShapesOf(const MediaRecord& media);

// Whether the run names a description that there is, and its bytes can hold its samples: sound counted in
// frames of duration 1 takes just the bytes of its packets, and a run of other samples a byte for each of
// them at least. Without this, a count in a table could ask for any memory or time, whatever the table's
// own size.
Status CheckRunShape(const SampleRun& run, std::span<const PacketShape> shapes);

}  // namespace kv::standin
