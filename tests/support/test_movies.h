// Building movies from generated media, as a client would. A failure throws.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/media.h"
#include "host/sound_description.h"
#include "support/test_sounds.h"
#include "support/video_coding.h"

namespace kv::test {

struct FrameTiming {
  TimeScale scale = 600;
  TimeValue duration = 40;
};

// Each of these adds a track that plays its whole media from time 0.
Track AddVideoTrack(Movie movie, const CodedVideo& video, FrameTiming timing = {});
Track AddRawVideoTrack(Movie movie, std::span<const Picture> pictures, FrameTiming timing = {});
Track AddSoundTrack(Movie movie, const Samples& samples, uint32_t rateHz = 22050, int channels = 1);
Track AddSoundTrack(Movie movie, Handle description, ByteSpan data, uint32_t frames);

// Of samples that are plain bytes, each `duration` long in the movie's scale.
Track AddTrackOfType(Movie movie, FourCC mediaType, const std::vector<std::string>& samples,
                     TimeValue duration);

SoundFormatDescription SoundDescription(FourCC format, uint32_t rateHz, int channels, int sampleSize = 16);

// The movie's sound from `start` on, as 16-bit samples.
Samples ExtractSound(Movie movie, uint32_t rateHz, int channels, TimeValue start = 0);

// The movie as it is drawn at `time`.
Picture DrawMovie(Movie movie, TimeValue time);

// A sound resource of one sampled sound; more than 8 bits are little-endian. The extended header leaves the
// format to the samples' size; the compressed one, which a sound exporter writes, names it and goes with the
// sampled synthesizer and base note 60.
enum class SoundHeaderForm { Extended, Compressed };
std::vector<uint8_t> SoundResource(const SoundFormatDescription& format, uint32_t frames, ByteSpan samples,
                                   SoundHeaderForm form = SoundHeaderForm::Extended);

FileSpec FileSpecOf(const std::string& path);

}  // namespace kv::test
