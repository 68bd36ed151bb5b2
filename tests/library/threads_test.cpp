// Instances of one codec that are opened, run and closed on several threads at once do not meet. Built with
// ThreadSanitizer, this also finds the races that happen to leave the bytes alone.
#include <algorithm>
#include <functional>
#include <future>
#include <latch>

#include "base/byte_writer.h"
#include "host/data_codec.h"
#include "host/image_codec.h"
#include "host/pixel_map.h"
#include "host/sound_components.h"
#include "library/library_components.h"
#include "support/data_compression.h"
#include "support/guarded_drawing.h"
#include "support/random.h"
#include "support/sound_conversion.h"
#include "support/test_sounds.h"
#include "support/transcoding.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

// Opens a codec, runs it on input made from the seed, closes it and answers what it gave.
using Job = Bytes (*)(const ComponentMatchRecord& codec, uint32_t seed);

// Sixteen-bit little-endian samples. The compressors take their input in this format and the
// decompressors give their output in it.
constexpr FourCC kNativeSound = "sowt"_4cc;

void Append(Bytes& all, ByteSpan more) {
  all.insert(all.end(), more.begin(), more.end());
}

// A key frame and difference frames; DV has only the first kind, and one size for each system.
CodedVideo CompressClip(FourCC type, uint32_t seed) {
  const bool isDv = type == "dvc "_4cc || type == "dvcp"_4cc || type == "dvpp"_4cc;
  Clip clip{.width = 176, .height = 144, .seed = seed};
  // Assigning a whole new Clip replaces the small size, and the seed has to be given again to
  // survive.
  if (isDv) clip = {.width = 720, .height = type == "dvc "_4cc ? 480 : 576, .seed = seed};
  // With a key frame every 10 frames, the second and third of the three depend on the frames
  // before them.
  return CompressVideo({.codecType = type, .keyFrameRate = 10}, clip.frames(isDv ? 1 : 3));
}

bool HasCompressor(FourCC type) {
  // The empty component starts the search at the beginning, and a search that finds nothing
  // converts to false.
  return static_cast<bool>(HostFindNextComponent({}, {kImageCompressorType, type}));
}

Bytes RunImageCompressor(const ComponentMatchRecord& codec, uint32_t seed) {
  Bytes all;
  // The frames are joined without marks between them, which is enough because the result is only
  // compared with another run's.
  for (const CodedFrame& frame : CompressClip(codec.subtype, seed).frames) Append(all, frame.bytes);
  return all;
}

// One chunk of colours and one of uncompressed pixels.
Bytes FlicFrame(ByteSpan pixels, uint32_t seed) {
  ByteBuilder chunks;
  // The chunk's size counts its own header: 4 for the size, 2 for the type, 2 for the packet count
  // and 2 before the colours, then 256 colours of 3 bytes.
  chunks.little<uint32_t>(10 + 768).little<uint16_t>(4).little<uint16_t>(1).fill(2).bytes(
      Random(seed).bytes(768));
  chunks.little<uint32_t>(6 + pixels.size()).little<uint16_t>(16).bytes(pixels);
  ByteBuilder frame;
  // Written last because the size covers the finished chunks, plus 16 for this header: 4 + 2 + 2 +
  // 8.
  frame.little<uint32_t>(16 + chunks.written().size()).little<uint16_t>(0xF1FA).little<uint16_t>(2).fill(8);
  return frame.bytes(chunks.written()).take();
}

Bytes RunImageDecompressor(const ComponentMatchRecord& codec, uint32_t seed) {
  // The last frame is compared, so a decoder's state from the earlier frames counts as well.
  if (HasCompressor(codec.subtype)) return DecompressVideo(CompressClip(codec.subtype, seed)).back().argb;

  // The others but FLIC are uncompressed, with at most 8 bytes to the pixel.
  const ImageFormatDescription image{.codecType = codec.subtype, .width = 64, .height = 48, .depth = 24};
  const Bytes noise = Random(seed).bytes(64 * 48 * 8);
  // FLIC pixels are one byte each, so the first 64 * 48 bytes of the noise make a full picture.
  const Bytes frame = codec.subtype == "flic"_4cc ? FlicFrame(ByteSpan(noise).first(64 * 48), seed) : noise;
  return Must(DrawFrame(image, frame, {}));
}

Bytes RunTranscoder(const ComponentMatchRecord& codec, uint32_t seed) {
  // A transcoder's subtype is the format it reads, and its manufacturer field the format it
  // writes. Where no compressor makes the format it reads, raw pixels are used and the description
  // is relabelled with that type.
  const CodedVideo video = CompressClip(HasCompressor(codec.subtype) ? codec.subtype : kRawImageType, seed);
  ImageDescriptionOf(video.description).codecType = codec.subtype;
  return Must(TranscodeFrame(video.description, codec.manufacturer, video.frames[0].bytes));
}

Bytes RunSoundCompressor(const ComponentMatchRecord& codec, uint32_t seed) {
  // The seed changes the pitch of one channel and the noise of the other, so different seeds give
  // different input on both.
  const Samples sound = Interleave(Tone(12000, 300.0 * seed, 44100), Noise(12000, 0.2, seed));
  return Must(
      SoundConversion{SoundFormat(kNativeSound, 2), SoundFormat(codec.subtype, 2)}.run(AsBytes(sound)));
}

// Noise, with just enough of a header in each block for the format to take it.
Bytes RunSoundDecompressor(const ComponentMatchRecord& codec, uint32_t seed) {
  const FourCC format = codec.subtype;
  SoundConversion conversion{SoundFormat(format, 2, 48000), SoundFormat(kNativeSound, 2, 48000)};
  Bytes sound = Random(seed).bytes(120000);
  if (format == kDvAudioFormat || format == kVariableDvAudioFormat) {
    constexpr size_t kSourcePackOffset = 483;
    // The pack has to hold valid settings because the decoder reads the sound's layout from it;
    // random bytes there could describe anything. Its offset is 6 * 80 + 3, just past the three
    // identifying bytes of a DV block.
    std::ranges::copy(Bytes{0x50, 22, 0, 0, 0}, &sound[kSourcePackOffset]);
  } else if (format == kMsAdpcmFormat || format == kDviAdpcmFormat) {
    constexpr uint16_t kBlockBytes = 400;
    // Frames in a stereo block of 400 bytes, where one byte holds a frame. The Microsoft header
    // takes 14 bytes and holds two frames, 400 - 14 + 2 = 388; the DVI header takes 8 and holds
    // one, 400 - 8 + 1 = 393.
    const uint16_t frames = format == kMsAdpcmFormat ? kBlockBytes - 12 : kBlockBytes - 7;
    ByteBuilder block;
    // The fields follow a WAVE format header: the tag, which is the low half of the format code,
    // then channels, rates, block size, bits per sample, frames per block and seven coefficient
    // pairs.
    block.little<uint16_t>(format & 0xFFFF).little<uint16_t>(2).fill(8).little<uint16_t>(kBlockBytes);
    block.little<uint16_t>(4).fill(2).little<uint16_t>(frames).little<uint16_t>(7).fill(7 * 4);
    conversion.fromList = FormatBlockList(format, block.written());
    // Zeros give both channels a predictor or step index that is in range, which noise would not.
    // 120000 / 400 is exactly 300 blocks, so no write passes the end.
    for (size_t at = 0; at < sound.size(); at += kBlockBytes) std::fill_n(&sound[at], 8, 0);
  }
  return Must(conversion.run(sound));
}

Bytes RunDataCompressor(const ComponentMatchRecord& codec, uint32_t seed) {
  // Opened within the job, so each thread works on an instance of its own.
  const OwnedComponent compressor = Must(OpenDefault(codec.type, codec.subtype));
  return Must(CompressData(compressor, WordSalad(20000 + 1000 * seed))).bytes;
}

// Runs every job at once, the threads first, and answers what each gave.
std::vector<Bytes> RunTogether(const std::vector<std::function<Bytes()>>& jobs) {
  // No job begins before every thread has arrived, which makes the runs overlap. The latch is
  // declared before the futures, so if a get() throws, the remaining futures wait for their
  // threads before the latch is destroyed.
  std::latch start(std::ssize(jobs));
  std::vector<std::future<Bytes>> runs;
  for (const auto& job : jobs) {
    // The async policy is needed: a deferred job would first run inside get() and wait at the
    // latch for others that had not started. The captured reference is to an element of `jobs`,
    // which outlives the threads.
    runs.push_back(std::async(std::launch::async, [&] {
      start.arrive_and_wait();
      return job();
    }));
  }
  std::vector<Bytes> together;
  // Collected in the order of the jobs, so result i belongs to job i whichever finished first. An
  // exception from a job is thrown again here.
  for (auto& run : runs) together.push_back(run.get());
  return together;
}

void ExpectSameBytesAsAlone(Job job, const ComponentMatchRecord& codec) {
  constexpr uint32_t kThreads = 3;
  std::vector<std::function<Bytes()>> jobs;
  // The codec may be captured by reference because RunTogether returns only after all threads have
  // finished.
  for (uint32_t seed = 1; seed <= kThreads; ++seed) jobs.push_back([=, &codec] { return job(codec, seed); });
  const std::vector<Bytes> together = RunTogether(jobs);

  // If different seeds gave equal bytes, data mixed up between threads would go unnoticed.
  EXPECT_TRUE(together[0] != together[1]) << "the input makes no difference";
  // Seeds start at 1 and results at 0. The runs alone come second, so the threads are the first
  // here to use the codec.
  for (uint32_t seed = 1; seed <= kThreads; ++seed) EXPECT_TRUE(together[seed - 1] == job(codec, seed));
}

struct CodecKind {
  const char* name;
  FourCC type;
  Job job;
};

const CodecKind kKinds[] = {
    {"ImageCompressors", kImageCompressorType, RunImageCompressor},
    {"ImageDecompressors", kImageDecompressorType, RunImageDecompressor},
    {"Transcoders", kImageTranscoderType, RunTranscoder},
    {"SoundCompressors", kSoundCompressorType, RunSoundCompressor},
    {"SoundDecompressors", kSoundDecompressorType, RunSoundDecompressor},
    {"DataCompressors", kDataCompressorType, RunDataCompressor},
};

class Threads : public HostTest, public ::testing::WithParamInterface<CodecKind> {};

TEST_P(Threads, EachInstanceGivesTheBytesItGivesAlone) {
  int codecs = 0;
  ForEachLibraryComponent([&](const ExportedComponent& exported) {
    if (exported.description.type != GetParam().type) return;
    ++codecs;
    ExpectSameBytesAsAlone(GetParam().job, exported.description);
  });
  // Without this, a type with no registered component would pass without running anything.
  EXPECT_GT(codecs, 0);
  RecordProperty("codecs", codecs);
}

INSTANTIATE_TEST_SUITE_P(, Threads, ::testing::ValuesIn(kKinds),
                         [](const auto& kind) { return kind.param.name; });

// Different codecs share the host and whatever the library keeps per process.
using AllCodecs = HostTest;

TEST_F(AllCodecs, EachRunBesideTheOthersGivesTheBytesItGivesAlone) {
  std::vector<std::string> names;
  std::vector<std::function<Bytes()>> jobs;
  ForEachLibraryComponent([&](const ExportedComponent& exported) {
    const auto kind = std::ranges::find(kKinds, exported.description.type, &CodecKind::type);
    // Components of a type that has no job in kKinds are left out.
    if (kind == std::end(kKinds)) return;
    names.push_back(FourCCText(exported.description.type) + "/" + FourCCText(exported.description.subtype));
    // The description is copied, since the list that `exported` refers to is gone by the time the
    // jobs run.
    jobs.push_back([job = kind->job, codec = exported.description] { return job(codec, 1); });
  });
  const std::vector<Bytes> together = RunTogether(jobs);
  // Runs the same job again with nothing beside it; `names` is filled in step with `jobs`, so
  // index i names the codec that failed.
  for (size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(together[i] == jobs[i]()) << names[i];
  RecordProperty("codecs", static_cast<int>(jobs.size()));
}

// The host keeps the dither tables of the last few colour tables, for every thread; here more are asked for
// at once than it keeps.
using DitherTables = HostTest;

TEST_F(DitherTables, EachMadeBesideTheOthersIsTheOneMadeAlone) {
  const auto dithered = [](uint32_t seed) {
    Bytes all;
    for (uint32_t i = 0; i < 6; ++i) {
      // Three colour tables, each asked for twice: seed 1 uses 16, 17, 18 and then the same again.
      // The three threads use nine different tables in all, and each asks for a table again after
      // two others.
      Random random(seed * 16 + i % 3);
      std::vector<RgbColor> colors(256);
      for (RgbColor& color : colors) {
        color = {static_cast<uint16_t>(random.next()), static_cast<uint16_t>(random.next()),
                 static_cast<uint16_t>(random.next())};
      }
      const OwnedColorTable palette = Must(NewColorTable(colors));
      Owned<Handle, HostDisposeIndexedDitherTable> table;
      Must(HostMakeIndexedDitherTable(palette.get(), table.out()));
      // The bytes are copied out before the table is disposed of at the end of the pass.
      Append(all, BytesOf(table.get()));
    }
    return all;
  };
  std::vector<std::function<Bytes()>> jobs;
  for (uint32_t seed = 1; seed <= 3; ++seed) jobs.push_back([=] { return dithered(seed); });
  const std::vector<Bytes> together = RunTogether(jobs);
  for (uint32_t seed = 1; seed <= 3; ++seed) EXPECT_TRUE(together[seed - 1] == dithered(seed));
}

}  // namespace
}  // namespace kv::test
