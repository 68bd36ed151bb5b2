/*
 * Makes the closures that time compressing, decompressing and transcoding through the host. Each
 * captures its arguments by value and prepares its pictures or coded video before the timed loop,
 * so that only codec work is measured. Compressing and transcoding begin a new sequence in each
 * iteration, while decompressing keeps one sequence for the whole run.
 */
#include "support/video_work.h"

#include <cstdio>

#include "support/must.h"

namespace kv::bench {
namespace {

using test::Must;

// The picture count divides the total, so there must be at least one picture.
std::string Describe(const test::CodedVideo& video, std::span<const test::Picture> pictures) {
  std::string label = std::to_string(video.totalBytes() / pictures.size()) + " bytes/frame";
  Component decompressor;
  // A format that the host cannot decompress still gets a label, with the size alone.
  if (HostFindCodec(ImageDescriptionOf(video.description).codecType, nullptr, &decompressor) != Status::Ok)
    return label;
  char psnr[32];
  std::snprintf(psnr, sizeof psnr, ", %.1f dB", test::MeanPsnr(test::DecompressVideo(video), pictures));
  return label + psnr;
}

}  // namespace

Work Compressing(const test::VideoCoding& coding, const test::Clip& clip, int frameCount) {
  return [=](benchmark::State& state) {
    const std::vector<test::Picture> pictures = clip.frames(frameCount);
    // The pictures are converted to the coding's source format here, outside the timing.
    std::vector<OwnedWorld> sources;
    for (const test::Picture& picture : pictures)
      sources.push_back(test::WorldWith(picture, coding.sourceFormat));
    for (auto _ : state) {
      // A new compressor makes each iteration code the whole clip from its first frame. Begin
      // takes the first source, so frameCount must be at least 1.
      test::VideoCompressor compressor = Must(test::VideoCompressor::Begin(coding, sources.front()));
      for (const OwnedWorld& source : sources) Must(compressor.compress(source));
    }
    // The clip is compressed once more, untimed, because the loop keeps no coded frames to
    // describe.
    state.SetLabel(Describe(test::CompressVideo(coding, pictures), pictures));
  };
}

Work Decompressing(const test::VideoCoding& coding, const test::Clip& clip, int frameCount,
                   PixelFormat format) {
  // Wrapping the compression in a function delays it until the benchmark runs, so a row that is
  // filtered out costs nothing.
  return Decompressing([=] { return test::CompressVideo(coding, clip.frames(frameCount)); }, format);
}

Work Decompressing(std::function<test::CodedVideo()> makeVideo, PixelFormat format) {
  return [=](benchmark::State& state) {
    const test::CodedVideo video = makeVideo();
    const OwnedWorld world = Must(NewWorld(format, ImageDescriptionOf(video.description).bounds()));
    OwnedImageSequence sequence;
    // The sequence outlives the iterations, so the first frame of a pass follows the last frame of
    // the pass before.
    Must(HostBeginDecompressionSequence(sequence.out(), video.description, world, nullptr, kCopyMode,
                                        kMaxQuality, {}));
    for (auto _ : state) {
      for (const test::CodedFrame& frame : video.frames) {
        Must(HostDecompressSequenceFrame(sequence, frame.bytes.data(),
                                         static_cast<int32_t>(frame.bytes.size())));
      }
    }
  };
}

Work Transcoding(std::function<test::CodedVideo()> makeVideo, FourCC codecType) {
  return [=](benchmark::State& state) {
    const test::CodedVideo video = makeVideo();
    for (auto _ : state) {
      OwnedHandle description;
      // Declared after the description, the sequence is destroyed before it, and inside the timed
      // iteration.
      OwnedTranscodeSequence sequence;
      Must(HostBeginImageTranscodeSequence(sequence.out(), video.description, codecType, description.out(),
                                           nullptr, 0));
      for (const test::CodedFrame& frame : video.frames) {
        uint8_t* data = nullptr;
        int32_t size = 0;
        Must(HostTranscodeFrame(sequence, frame.bytes.data(), static_cast<int32_t>(frame.bytes.size()), &data,
                                &size));
        // The data came from this sequence and goes back to it before the next frame is asked for.
        Must(HostDisposeTranscodedFrameData(sequence, data));
      }
    }
  };
}

}  // namespace kv::bench
