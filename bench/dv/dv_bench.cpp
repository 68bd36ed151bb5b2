/*
 * Times our 'dvcp' compressor and decompressor on ten PAL pictures, with ffmpeg's DV coder and
 * decoder as the peer. The three encoding rows share one builder, which varies quality and source
 * format and gives ffmpeg matching raw pictures. In the decoding row both sides read frames that
 * our own compressor made at the best quality, so they differ in the decoder and not in the
 * stream.
 */
#include "support/outside_tools.h"
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr test::Clip kClip{.width = 720, .height = 576};
constexpr int kFrames = 10;
// Ends in a space after -pix_fmt, so a format name must follow directly. The size repeats kClip
// and has to change with it, because raw video has no header to correct it.
constexpr char kRawInput[] = "-f rawvideo -r 25 -s 720x576 -pix_fmt ";

test::VideoCoding Coding(uint32_t quality, PixelFormat source) {
  return {.codecType = "dvcp"_4cc, .spatialQuality = quality, .sourceFormat = source};
}

std::vector<uint8_t> ArgbFrames() {
  std::vector<uint8_t> bytes;
  for (const test::Picture& picture : kClip.frames(kFrames))
    std::ranges::copy(picture.argb, std::back_inserter(bytes));
  return bytes;
}

// ffmpeg reads the ARGB pictures from standard input and returns planar ones on standard output:
// 1,658,880 bytes a picture go in and 622,080 come out.
std::vector<uint8_t> PlanarFrames() {
  return test::RunFfmpeg(std::string(kRawInput) + "argb -i - -f rawvideo -pix_fmt yuv420p -", ArgbFrames())
      .output;
}

// The coded frames are joined with nothing between them, which is the form of a raw DV stream that
// `-f dv` reads.
std::vector<uint8_t> DvFrames() {
  std::vector<uint8_t> bytes;
  const test::CodedVideo video =
      test::CompressVideo(Coding(kMaxQuality, pixel_format::k2vuy), kClip.frames(kFrames));
  for (const test::CodedFrame& frame : video.frames)
    std::ranges::copy(frame.bytes, std::back_inserter(bytes));
  return bytes;
}

// Both sides choose between the two DCT modes. In Y'CbCr the peer has its own planes, and converts nothing.
Row EncodingRow(const std::string& what, uint32_t quality, PixelFormat source) {
  // Picks the peer's bytes and the format name that describes them; the two choices must agree.
  const bool rgb = source == pixel_format::kArgb;
  return {.subject = "DV encoding " + what + ", 10 PAL frames",
          .ours = Compressing(Coding(quality, source), kClip, kFrames),
          .peer = Ffmpeg(rgb ? ArgbFrames : PlanarFrames, std::string(kRawInput) + (rgb ? "argb" : "yuv420p"),
                         "-c:v dvvideo -flags +ildct -pix_fmt yuv420p"),
          .atMost = 1};
}

const Comparison kNormal(EncodingRow("'2vuy', normal", kNormalQuality, pixel_format::k2vuy));
const Comparison kBest(EncodingRow("'2vuy', best", kMaxQuality, pixel_format::k2vuy));
const Comparison kRgb(EncodingRow("ARGB, best", kMaxQuality, pixel_format::kArgb));

const Comparison kDecoding({.subject = "DV decoding, 10 PAL frames",
                            .ours = Decompressing(Coding(kMaxQuality, pixel_format::k2vuy), kClip, kFrames,
                                                  pixel_format::k2vuy),
                            .peer = Ffmpeg(DvFrames, "-f dv", "-an"),
                            .atMost = 2});

}  // namespace
}  // namespace kv::bench
