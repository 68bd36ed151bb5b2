/*
 * Builds the header list in memory as nested chunks, and maps codec types and sound formats to the
 * codes an AVI file uses. BuildAviHeaderList writes the main header and then one stream list for
 * each stream given, and each chunk's size is filled in once its contents are written. Frame rates
 * are ratios of 32-bit terms, which the video's stream header takes unchanged while the main
 * header rounds them to microseconds.
 */
#include "movie_io/avi_exporter/avi_headers.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/byte_writer.h"
#include "host/pixel_map.h"

namespace kv {
namespace {

constexpr uint32_t kMicrosecondsPerSecond = 1'000'000;
constexpr uint32_t kSoundOnlyFramePeriod = 1000;  // microseconds
constexpr uint32_t kHasIndexFlag = 0x10;
constexpr uint32_t kDefaultQuality = 0xFFFFFFFF;
constexpr uint32_t kBestQuality = 10000;
constexpr uint32_t kBitmapHeaderSize = 40;

// These two are little-endian numbers where other codecs have characters.
constexpr FourCC kUncompressedBitmap = 0;
// Codes are written in big-endian order, so the 1 is swapped beforehand to 0x01000000. It then
// lands in the file as 01 00 00 00, a little-endian 1.
constexpr FourCC kRunLengthBitmap = SwapBytes<uint32_t>(1);

// `compression` goes into the bitmap header and `handler` into the stream header; the two can
// differ for one codec.
struct CodecCodes {
  FourCC codecType;
  FourCC compression;
  FourCC handler;
};

constexpr CodecCodes kCodecCodes[] = {
    {"raw "_4cc, kUncompressedBitmap, "DIB "_4cc}, {"WRAW"_4cc, kUncompressedBitmap, "DIB "_4cc},
    {"WRLE"_4cc, kRunLengthBitmap, "RLE "_4cc},    {"rpza"_4cc, "azpr"_4cc, "rpza"_4cc},
    {0x6D737663, "CRAM"_4cc, 0x6D737663},          {"dmb1"_4cc, "MJPG"_4cc, "dmb1"_4cc},
    {"dvc "_4cc, "dvsd"_4cc, "dvsd"_4cc},          {"dvcp"_4cc, "dvsd"_4cc, "dvsd"_4cc},
    {"dvpp"_4cc, "dvsd"_4cc, "dvsd"_4cc},          {"dv5n"_4cc, "dv50"_4cc, "dv50"_4cc},
    {"dv5p"_4cc, "dv50"_4cc, "dv50"_4cc},
};

// A codec without a row stands for itself in both places, as 'cvid' does.
CodecCodes CodesOf(FourCC codecType) {
  const auto* found = std::ranges::find(kCodecCodes, codecType, &CodecCodes::codecType);
  return found != std::end(kCodecCodes) ? *found : CodecCodes{codecType, codecType, codecType};
}

// Writes a size of 0 and patches it once the data is there. `start` lies just behind the size
// field, so the size leaves out the 8 bytes of the head. No padding is added, so `writeData` has
// to write an even number of bytes.
template <class WriteData>
void WriteChunk(ByteBuilder& out, FourCC id, WriteData&& writeData) {
  out.big<FourCC>(id).little<uint32_t>(0);
  const size_t start = out.size();
  writeData();
  out.patchLittle<uint32_t>(start - sizeof(uint32_t), static_cast<uint32_t>(out.size() - start));
}

// A list is a chunk whose data begins with its type, so the size counts those 4 bytes too.
template <class WriteChunks>
void WriteList(ByteBuilder& out, FourCC type, WriteChunks&& writeChunks) {
  WriteChunk(out, "LIST"_4cc, [&] {
    out.big<FourCC>(type);
    writeChunks();
  });
}

// Whole microseconds, rounded down, as the main header has it.
uint32_t FramePeriod(const AviVideoHeader& video) {
  // The product needs 64 bits. A rate of 30000/1001 gives 1001000000 / 30000 = 33366. The rate
  // must not be 0, and a period too long for the field is held at its maximum.
  const uint64_t period = uint64_t{kMicrosecondsPerSecond} * video.frameRate.scale / video.frameRate.rate;
  return static_cast<uint32_t>(std::min<uint64_t>(period, UINT32_MAX));
}

// The rate is 16.16 fixed point, and any fraction is dropped: 0xAC440000 gives 44100.
uint32_t Hertz(const AviSoundHeader& sound) {
  return sound.sampleRate >> 16;
}

struct StreamHeader {
  FourCC type;
  FourCC handler = 0;
  uint32_t scale;  // a sample lasts scale / rate seconds
  uint32_t rate;
  uint32_t length;
  uint32_t quality;
  // 0 tells readers that the samples vary in size, as video frames do. Sound gives the bytes of
  // one sample frame, from which readers work out positions inside its chunks.
  uint32_t sampleSize = 0;
};

void WriteStreamHeader(ByteBuilder& out, const StreamHeader& stream) {
  WriteChunk(out, "strh"_4cc, [&] {
    out.big<FourCC>(stream.type).big<FourCC>(stream.handler);
    out.fill(12);  // flags, priority, language, initial frames
    out.little<uint32_t>(stream.scale).little<uint32_t>(stream.rate);
    out.little<uint32_t>(0).little<uint32_t>(stream.length);   // from the start
    out.little<uint32_t>(0).little<uint32_t>(stream.quality);  // no buffer size is suggested
    out.little<uint32_t>(stream.sampleSize);
    out.fill(8);  // frame rectangle
  });
}

// The rate itself, where whole microseconds a frame would let the picture drift from the sound.
StreamHeader VideoStreamHeader(const AviVideoHeader& video) {
  return {.type = "vids"_4cc,
          .handler = CodecToAviHandler(video.codecType),
          .scale = video.frameRate.scale,
          .rate = video.frameRate.rate,
          .length = video.frameCount,
          .quality = kDefaultQuality};
}

// The table must have exactly as many entries as the header's bit count calls for, because the
// size of the header list follows from the depth alone.
std::vector<AviPaletteEntry> StoredPalette(const AviVideoHeader& video) {
  const int bitCount = AviBitCount(video.depth);
  std::vector<AviPaletteEntry> palette = video.palette;
  // 4 bits give 16 entries, and 24 bits give none. Missing entries become black. Resizing comes
  // before the reversal, which has to turn the full table around.
  palette.resize(bitCount > 0 && bitCount <= 8 ? size_t{1} << bitCount : 0);
  // Grey tables run from white to black, while grey 'cvid' frames hold brightness.
  if (video.codecType == "cvid"_4cc && video.depth == kGrayDepthOffset + 8) std::ranges::reverse(palette);
  return palette;
}

// A DV frame has its system's size, whatever was compressed into it.
std::pair<int, int> BitmapSize(const AviVideoHeader& video) {
  switch (video.codecType) {
    case "dvcp"_4cc:
    case "dvpp"_4cc:
    case "dv5p"_4cc:
      return {720, 576};
    case "dvc "_4cc:
    case "dv5n"_4cc:
      return {720, 480};
    default:
      return {video.width, video.height};
  }
}

void WriteVideoStream(ByteBuilder& out, const AviVideoHeader& video) {
  WriteStreamHeader(out, VideoStreamHeader(video));
  WriteChunk(out, "strf"_4cc, [&] {
    const auto [width, height] = BitmapSize(video);
    const std::vector<AviPaletteEntry> palette = StoredPalette(video);
    out.little<uint32_t>(kBitmapHeaderSize).little<int32_t>(width).little<int32_t>(height);
    out.little<uint16_t>(1).little<uint16_t>(static_cast<uint16_t>(AviBitCount(video.depth)));  // one plane
    out.big<FourCC>(CodecToAviCompression(video.codecType));
    out.fill(12);  // image size and resolutions
    out.little<uint32_t>(static_cast<uint32_t>(palette.size())).little<uint32_t>(0);  // all are important
    for (const AviPaletteEntry& entry : palette)
      out.byte(entry.blue).byte(entry.green).byte(entry.red).byte(0);
  });
}

// A sample here is one frame across all channels. Stereo of 16 bits at 44100 Hz has 4 bytes a
// frame and 176400 bytes a second.
void WriteSoundStream(ByteBuilder& out, const AviSoundHeader& sound) {
  WriteStreamHeader(out, {.type = "auds"_4cc,
                          .scale = 1,
                          .rate = Hertz(sound),
                          .length = sound.frameCount,
                          .quality = kBestQuality,
                          .sampleSize = sound.frameBytes()});
  WriteChunk(out, "strf"_4cc, [&] {
    out.little<uint16_t>(sound.formatTag).little<uint16_t>(sound.channels);
    out.little<uint32_t>(Hertz(sound)).little<uint32_t>(Hertz(sound) * sound.frameBytes());
    out.little<uint16_t>(static_cast<uint16_t>(sound.frameBytes())).little<uint16_t>(sound.bitsPerSample);
    out.little<uint16_t>(0);  // no extra bytes
  });
}

// A file without video counts milliseconds of sound as its frames.
uint32_t TotalFrames(const std::optional<AviVideoHeader>& video, const std::optional<AviSoundHeader>& sound) {
  if (video) return video->frameCount;
  if (!sound || Hertz(*sound) == 0) return 0;
  // Matches the period of 1000 microseconds that the main header states without video: 441000
  // sample frames at 44100 Hz count as 10000. The product is taken in 64 bits, as it soon outgrows
  // 32.
  return static_cast<uint32_t>(uint64_t{sound->frameCount} * 1000 / Hertz(*sound));
}

}  // namespace

// Depth 0, the best the codec offers, is stated as 24 bits and so has no palette.
int AviBitCount(int depth) {
  return depth == 0 ? 24 : BitsOfDepth(depth);
}

// Lowest terms are tried first, and the continued fraction is used only if a term still exceeds 32
// bits. For 10000000001 / 10000000000 the first term, 1, gives 1/1; the next, 10000000000, does
// not fit, so 1/1 is the result.
AviFrameRate AviFrameRate::Reduced(uint64_t rate, uint64_t scale) {
  const uint64_t divisor = std::gcd(rate, scale);
  rate /= divisor;
  scale /= divisor;
  if (rate <= UINT32_MAX && scale <= UINT32_MAX)
    return {static_cast<uint32_t>(rate), static_cast<uint32_t>(scale)};
  // The last convergent of the continued fraction whose terms still fit.
  uint64_t rates[2] = {0, 1};  // the one before the last, and the last
  uint64_t scales[2] = {1, 0};
  for (uint64_t numerator = rate, denominator = scale; denominator != 0;) {
    const uint64_t term = numerator / denominator;
    // Asks whether term * terms[1] + terms[0] stays within 32 bits, rearranged as a division. A
    // last value of 0 leaves just terms[0], which fits already, and must not be divided by.
    const auto fits = [&](const uint64_t(&terms)[2]) {
      return terms[1] == 0 || term <= (UINT32_MAX - terms[0]) / terms[1];
    };
    if (!fits(rates) || !fits(scales)) break;
    rates[0] = std::exchange(rates[1], term * rates[1] + rates[0]);
    scales[0] = std::exchange(scales[1], term * scales[1] + scales[0]);
    numerator = std::exchange(denominator, numerator % denominator);
  }
  // The scale is kept at 1 or more because fixed() divides by it.
  return {static_cast<uint32_t>(rates[1]), static_cast<uint32_t>(std::max<uint64_t>(scales[1], 1))};
}

// Whole seconds and the rest are converted apart, which keeps the products small without losing
// precision. At 30000/1001, frame 100 in a scale of 600 has 100100 / 30000 = 3 whole seconds and a
// rest of 10100, so it starts at 1800 + 202 = 2002. The rate must not be 0.
int64_t AviFrameRate::frameTime(uint32_t index, int64_t timeScale) const {
  const uint64_t seconds = uint64_t{index} * scale;  // times `rate`
  const auto whole = static_cast<int64_t>(seconds / rate);
  const auto rest = static_cast<int64_t>(seconds % rate);
  return whole * timeScale + rest * timeScale / rate;
}

// Since counts and rates do not alter the size, a list built before they are known reserves the
// right room for the final one. Sound alone takes 12 + 64 for the list's head and the main header,
// then 12 + 64 + 26 for its stream: 178 bytes.
std::vector<uint8_t> BuildAviHeaderList(const std::optional<AviVideoHeader>& video,
                                        const std::optional<AviSoundHeader>& sound) {
  ByteBuilder out;
  WriteList(out, "hdrl"_4cc, [&] {
    WriteChunk(out, "avih"_4cc, [&] {
      out.little<uint32_t>(video ? FramePeriod(*video) : kSoundOnlyFramePeriod);
      out.fill(8);  // peak data rate, padding
      out.little<uint32_t>(kHasIndexFlag).little<uint32_t>(TotalFrames(video, sound));
      out.little<uint32_t>(0).little<uint32_t>(video && sound ? 2 : 1);  // no initial frames
      out.little<uint32_t>(0);                                           // no buffer size is suggested
      const auto [width, height] = video ? BitmapSize(*video) : std::pair(0, 0);
      out.little<int32_t>(width).little<int32_t>(height);
      out.fill(16);  // reserved
    });
    // Streams are numbered in the order of their lists. Video is stream 0 and sound stream 1 when
    // both are there, while sound alone is stream 0; the chunk identifiers have to agree.
    if (video) WriteList(out, "strl"_4cc, [&] { WriteVideoStream(out, *video); });
    if (sound) WriteList(out, "strl"_4cc, [&] { WriteSoundStream(out, *sound); });
  });
  return out.take();
}

// Integer formats share tag 1 whatever their sample size, so the bits per sample in the header
// must tell them apart. No value means the format cannot be stored unchanged.
std::optional<uint16_t> AviSoundFormatTag(FourCC format) {
  switch (format) {
    case "raw "_4cc:
    case "sowt"_4cc:
    case "in24"_4cc:
    case "in32"_4cc:
      return 1;
    case "fl32"_4cc:
    case "fl64"_4cc:
      return 3;
    case "alaw"_4cc:
      return 6;
    case "ulaw"_4cc:
      return 7;
    default:
      return std::nullopt;
  }
}

FourCC CodecToAviCompression(FourCC codecType) {
  return CodesOf(codecType).compression;
}

FourCC CodecToAviHandler(FourCC codecType) {
  return CodesOf(codecType).handler;
}

}  // namespace kv
