/*
 * Builds movies out of generated samples and gets sound and pictures back out of them. The track
 * functions share one builder, which opens a media for editing, takes samples and finally inserts
 * the media into its track. Extraction and drawing go the other way, through the host's playback
 * side. Sound resources are laid out byte by byte without the host. Host failures go through Must,
 * so cleanup has to be arranged before it is called.
 */
#include "support/test_movies.h"

#include "base/byte_writer.h"
#include "host/audio_extraction.h"
#include "support/must.h"
#include "support/sound_conversion.h"

namespace kv::test {
namespace {

// Used in a fixed order: construct, add samples, then finish once. The builder owns the track
// until finish releases it, so a failure on the way does not leave the caller with a half-built
// one.
class TrackBuilder {
 public:
  // The media is created on the track, which works because track_ is declared, and so initialized,
  // before media_. Without a box the track has no size, as suits sound.
  TrackBuilder(Movie movie, FourCC mediaType, TimeScale scale, const Rect& box = {})
      : track_(Must(NewTrack(movie, FixedFromInt(box.width()), FixedFromInt(box.height()), kFullVolume))),
        media_(Must(NewMedia(track_, mediaType, scale))) {
    Must(HostBeginMediaEdits(media_));
  }

  // The duration is that of one sample, in units of the media's scale; count says how many equal
  // samples the bytes hold.
  void add(Handle description, ByteSpan bytes, TimeValue duration, uint32_t count = 1, uint16_t flags = 0) {
    const OwnedHandle data = Must(NewHandleFrom(bytes));
    Must(HostAddMediaSample(media_, data, 0, static_cast<uint32_t>(bytes.size()), duration, description,
                            count, flags, nullptr));
  }

  Track finish() {
    Must(HostEndMediaEdits(media_));
    // Editing has to end first, so that the duration read here covers all the samples added.
    Must(HostInsertMediaIntoTrack(track_, 0, 0, HostGetMediaDuration(media_), kFixedOne));
    return track_.release();
  }

 private:
  OwnedTrack track_;
  Media media_;
};

}  // namespace

Track AddVideoTrack(Movie movie, const CodedVideo& video, FrameTiming timing) {
  TrackBuilder track(movie, kVideoMedia, timing.scale, ImageDescriptionOf(video.description).bounds());
  for (const CodedFrame& frame : video.frames) {
    // Frames that need an earlier one are marked, so that a seek knows to start from a key frame.
    track.add(video.description, frame.bytes, timing.duration, 1, frame.isKey() ? 0 : kSampleNotKey);
  }
  return track.finish();
}

Track AddRawVideoTrack(Movie movie, std::span<const Picture> pictures, FrameTiming timing) {
  return AddVideoTrack(movie, CompressVideo({.codecType = kRawImageType, .temporalQuality = 0}, pictures),
                       timing);
}

Track AddSoundTrack(Movie movie, const Samples& samples, uint32_t rateHz, int channels) {
  const OwnedHandle description = Must(NewSoundDescription(SoundDescription("sowt"_4cc, rateHz, channels)));
  // A frame is one sample of every channel: 2000 samples in stereo are 1000 frames.
  return AddSoundTrack(movie, description, AsBytes(samples),
                       static_cast<uint32_t>(samples.size() / channels));
}

Track AddSoundTrack(Movie movie, Handle description, ByteSpan data, uint32_t frames) {
  // The media's scale is the sample rate, so each frame lasts exactly one unit. At 22050 Hz, 44100
  // frames of duration 1 last two seconds.
  TrackBuilder track(movie, kSoundMedia,
                     static_cast<TimeScale>(Must(StreamFormatOf(description)).sampleRate));
  track.add(description, data, 1, frames);
  return track.finish();
}

Track AddTrackOfType(Movie movie, FourCC mediaType, const std::vector<std::string>& samples,
                     TimeValue duration) {
  const OwnedHandle description = Must(NewHandle(16));
  // Taking the movie's own scale lets the durations pass through unconverted.
  TrackBuilder track(movie, mediaType, HostGetMovieTimeScale(movie), Rect::OfSize(100, 20));
  for (const std::string& text : samples) track.add(description, Bytes(text.begin(), text.end()), duration);
  return track.finish();
}

SoundFormatDescription SoundDescription(FourCC format, uint32_t rateHz, int channels, int sampleSize) {
  return {.format = format,
          .channels = static_cast<int16_t>(channels),
          .sampleSize = static_cast<int16_t>(sampleSize),
          .sampleRate = rateHz << 16};
}

Samples ExtractSound(Movie movie, uint32_t rateHz, int channels, TimeValue start) {
  constexpr uint32_t kFramesPerFill = 1000;
  const OwnedAudioExtraction extraction = Must(BeginAudioExtraction(movie, nullptr));
  // Start time and format are set before the first fill, since they decide what it delivers.
  Must(SetPropertyOf(extraction, kExtractionTime, TimeRecord{start, HostGetMovieTimeScale(movie)}));
  Must(SetPropertyOf(extraction, kExtractionFormat,
                     AudioStreamFormat{.sampleRate = static_cast<double>(rateHz),
                                       .format = kLinearPcmFormat,
                                       .formatFlags = kPcmIsSignedInteger,
                                       .channelsPerFrame = static_cast<uint32_t>(channels),
                                       .bitsPerChannel = 16}));
  Samples all;
  Samples piece(kFramesPerFill * channels);
  for (uint32_t flags = 0; !(flags & kExtractionEnded);) {
    // The count goes in as room and comes back as frames delivered, so it and the list are set
    // anew each round. For stereo the room is 1000 frames, 2000 samples or 4000 bytes.
    uint32_t frames = kFramesPerFill;
    AudioBufferList list{.first = {.byteSize = static_cast<uint32_t>(2 * piece.size()),
                                   .data = reinterpret_cast<uint8_t*>(piece.data())}};
    Must(HostFillMovieAudioExtractionBuffer(extraction, &frames, &list, &flags));
    // Appending comes before the loop tests the flag, so frames delivered along with the end mark
    // are kept.
    all.insert(all.end(), piece.begin(), piece.begin() + frames * channels);
  }
  return all;
}

Picture DrawMovie(Movie movie, TimeValue time) {
  const OwnedWorld world = Must(NewWorld(pixel_format::kArgb, BoxOf(movie)));
  HostSetMovieWorld(movie, world);
  HostSetMovieTimeValue(movie, time);
  const Status status = HostUpdateMovie(movie, 0);
  // The movie lets go of the world before Must can throw; otherwise it would still point at a
  // world that is destroyed on the way out.
  HostSetMovieWorld(movie, nullptr);
  Must(status);
  return PictureIn(world);
}

std::vector<uint8_t> SoundResource(const SoundFormatDescription& format, uint32_t frames, ByteSpan samples,
                                   SoundHeaderForm form) {
  const bool compressed = form == SoundHeaderForm::Compressed;
  ByteBuilder out;
  // One modifier, and one buffer command pointing at the header.
  out.little<uint16_t>(1).little<uint16_t>(1).little<uint16_t>(compressed ? 5 : 0).fill(4);
  // The 20 is the header's offset: 10 bytes for the modifier part and 10 for the command part
  // precede it.
  out.little<uint16_t>(1).little<uint16_t>(0x8051).fill(2).little<uint32_t>(20);
  // The header's encoding, then its base note.
  const uint16_t encodingAndNote = compressed ? 60 << 8 | 0xFE : 0xFF;
  // Both header forms take 64 bytes, so the samples start at offset 84 either way. Up to the frame
  // count they share 26 bytes; the compressed branch adds 36 + 2, the extended one 22 + 2 + 14. A
  // changed fill must keep these sums.
  out.fill(4).little<int32_t>(format.channels).little<uint32_t>(format.sampleRate).fill(8);
  // Little-endian order puts the low byte first, so the compressed form writes 0xFE and then 60.
  out.little<uint16_t>(encodingAndNote);
  out.little<uint32_t>(frames);
  if (compressed) {
    out.fill(14).little<FourCC>(format.format).fill(12).little<int16_t>(-1).fill(4);
    out.little<int16_t>(format.sampleSize);
  } else {
    out.fill(22).little<int16_t>(format.sampleSize).fill(14);
  }
  return out.bytes(samples).take();
}

FileSpec FileSpecOf(const std::string& path) {
  FileSpec file;
  Must(HostMakeFileSpec(path.c_str(), &file));
  return file;
}

}  // namespace kv::test
