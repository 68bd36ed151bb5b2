// What the image component tells the capture channel whose panel it is: the channel keeps its own copy of the
// compression settings.
#pragma once

#include "host/std_compression.h"
#include "host/video_channel.h"

namespace kv {

struct StdCompressionGlobals;

// Codec settings, when given, go between the compression and the frame rate.
void WriteCompression(ComponentInstance channel, const SpatialSettings& spatial,
                      const TemporalSettings& temporal, Handle codecSettings = nullptr);

// Keeps the channel, if there is one, in step with a setting that was just set.
void PassSettingToChannel(const StdCompressionGlobals&, FourCC type);

}  // namespace kv
