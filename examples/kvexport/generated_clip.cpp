/*
 * Builds a four-second clip in code: 24-bit raw pictures and 16-bit mono sound, each in a track of
 * its own. AddTrack serves both, driven by a plan that holds the media's scale, the size of a
 * piece and the function that fills it. A piece is one frame or one second of sound. Both drawing
 * functions work from the piece's number alone, which keeps picture and sound in step.
 */
#include "generated_clip.h"

#include <cmath>
#include <numbers>

#include "host/image_description.h"
#include "host/media.h"
#include "host/sound_description.h"

namespace kv::example {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kBallRadius = 24;
constexpr int kSeconds = 4;
constexpr int kFramesPerSecond = 15;
constexpr int kSampleRate = 22050;
constexpr double kNotes[kSeconds] = {261.63, 329.63, 392.00, 523.25};  // Hz

void DrawFrame(int number, uint8_t* pixel) {
  const double seconds = static_cast<double>(number) / kFramesPerSecond;
  const double ballX = kBallRadius + (kWidth - 2 * kBallRadius) * seconds / kSeconds;
  // The sine is zero at whole seconds, so the ball is lowest (centre at 216) just as a note
  // starts, and highest, at 56, midway between.
  const double ballY = kHeight - kBallRadius - 160 * std::abs(std::sin(std::numbers::pi * seconds));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool onBall = std::hypot(x - ballX, y - ballY) < kBallRadius;
      const bool lightSquare = ((x + 2 * number) / 40 + y / 40) % 2 == 0;
      *pixel++ = static_cast<uint8_t>(onBall ? 255 : x * 160 / kWidth);
      *pixel++ = static_cast<uint8_t>(onBall ? 220 : y * 160 / kHeight);
      *pixel++ = static_cast<uint8_t>(onBall ? 60 : lightSquare ? 200 : 140);
    }
  }
}

void PlayNote(int second, uint8_t* bytes) {
  for (int i = 0; i < kSampleRate; ++i) {
    const double time = static_cast<double>(i) / kSampleRate;
    // The decay leaves under 1% of the peak after a second, so the cut to the next note is hardly
    // heard; 16000 stays within 16 bits.
    const double value = 16000 * std::exp(-5 * time) * std::sin(2 * std::numbers::pi * kNotes[second] * time);
    StoreLittle<int16_t>(bytes + sizeof(int16_t) * i, static_cast<int16_t>(value));
  }
}

// A media whose time scale is its number of samples per second.
struct TrackPlan {
  FourCC mediaType;
  int width;
  int height;
  TimeScale timeScale;
  uint32_t samplesPerPiece;
  uint32_t pieceSize;
  // Gets no length, so it must write exactly pieceSize bytes: 230,400 for a frame, 44,100 for a
  // second of sound.
  void (*makePiece)(int number, uint8_t* bytes);
};

Status AddTrack(Movie movie, const TrackPlan& plan, Handle description) {
  KV_TRY_ASSIGN(OwnedTrack track,
                NewTrack(movie, FixedFromInt(plan.width), FixedFromInt(plan.height), kFullVolume));
  KV_TRY_ASSIGN(Media media, NewMedia(track, plan.mediaType, plan.timeScale));
  KV_TRY_ASSIGN(const OwnedHandle piece, NewHandle(plan.pieceSize));
  KV_TRY(HostBeginMediaEdits(media));
  // Each piece lengthens the media by samplesPerPiece, which ends the loop: 60 frames, or 4
  // seconds of sound, so PlayNote's index stays within kNotes.
  for (int number = 0; HostGetMediaDuration(media) < kSeconds * plan.timeScale; ++number) {
    plan.makePiece(number, BytesOf(piece).data());
    KV_TRY(HostAddMediaSample(media, piece, 0, plan.pieceSize, 1, description, plan.samplesPerPiece, 0,
                              nullptr));
  }
  KV_TRY(HostEndMediaEdits(media));
  return HostInsertMediaIntoTrack(track.release(), 0, 0, HostGetMediaDuration(media), kFixedOne);
}

}  // namespace

Status AddGeneratedClip(Movie movie) {
  KV_TRY_ASSIGN(
      const OwnedHandle image,
      NewImageDescription({.codecType = kRawImageType, .width = kWidth, .height = kHeight, .depth = 24}));
  KV_TRY(AddTrack(movie, {kVideoMedia, kWidth, kHeight, kFramesPerSecond, 1, 3 * kWidth * kHeight, DrawFrame},
                  image));

  // The rate is in 16.16; "sowt" is little-endian, as PlayNote stores its samples.
  const SoundFormatDescription format{
      .format = "sowt"_4cc, .channels = 1, .sampleSize = 16, .sampleRate = kSampleRate << 16};
  KV_TRY_ASSIGN(const OwnedHandle sound, NewSoundDescription(format));
  return AddTrack(
      movie, {kSoundMedia, 0, 0, kSampleRate, kSampleRate, sizeof(int16_t) * kSampleRate, PlayNote}, sound);
}

}  // namespace kv::example
