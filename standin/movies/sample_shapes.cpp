/*
 * Works out how many frames and bytes a packet of each sound description has, then tests runs of
 * samples against that, so that a table read from outside cannot claim more samples than its bytes
 * hold.
 */
#include "standin/movies/sample_shapes.h"

#include <utility>

#include "host/sound_description.h"

namespace kv::standin {

Result<std::vector<PacketShape>> PacketShapesOf(const MediaRecord& media) {
  std::vector<PacketShape> shapes(media.descriptions.size());
  // Other media get one unstated shape for each description, which keeps indexes checkable.
  for (size_t i = 0; media.type == kSoundMedia && i < shapes.size(); ++i) {
    KV_TRY_ASSIGN(const OwnedHandle description, NewHandleFrom(media.descriptions[i]));
    KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
    // A zero in either field leaves the shape unstated.
    if (format.framesPerPacket != 0 && format.bytesPerPacket != 0)
      shapes[i] = {.frames = format.framesPerPacket, .bytes = format.bytesPerPacket, .stated = true};
  }
  return shapes;
}

Status CheckRunShape(const SampleRun& run, std::span<const PacketShape> shapes) {
  if (run.descriptionIndex < 1 || std::cmp_greater(run.descriptionIndex, shapes.size()))
    return Status::BadDescriptionIndex;
  const PacketShape& shape = shapes[run.descriptionIndex - 1];
  // With a stated shape and a duration of 1, the size must match exactly. Otherwise each sample
  // needs at least a byte, though a lone sample may be empty.
  const bool fits = shape.stated && run.duration == 1 ? run.size == shape.bytesFor(run.count)
                                                      : run.count == 1 || run.size >= run.count;
  return fits ? Status::Ok : Status::NotAMovie;
}

}  // namespace kv::standin
