/*
 * Exports sound through two builds of the sound file exporter, the one registered for sound media
 * and the one registered as 'smgr', and compares what comes out with what went in. Sound enters
 * either as a track of a movie or through a client source, whose read callback hands over a block
 * for the time requested. The output format comes from a sample description, settings atoms, a
 * dialog driven by a script, or the source's own answer, and is chosen between opening the
 * exporter and exporting. Results are read back with libsndfile, ffmpeg or the host's importer, or
 * compared byte for byte with heads put together here.
 */
#include <bit>
#include <filesystem>

#include "base/byte_writer.h"
#include "base/value_bytes.h"
#include "host/data_handler.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "host/sound_components.h"
#include "host/std_audio.h"
#include "settings/audio/control_ids.h"
#include "standin/files/resource_part.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/form_script.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sndfile_memory.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using SoundExporter = HostTest;

OwnedComponent OpenSoundExporter(FourCC type, bool converterBuild = false, bool highResolution = false) {
  // The third code picks the build: 'smgr' for the sound converter, the sound media type for the
  // main one. Both answer to the same file type, so a search without that code would not say which
  // one is under test.
  OwnedComponent exporter = Must(OpenComponent(
      HostFindNextComponent({}, {kMovieExporterType, type, converterBuild ? "smgr"_4cc : kSoundMedia})));
  // High resolution is switched on before the caller gives the exporter a source, a description or
  // settings. The 'smgr' build has no such property and answers BadSelector when it is read, so
  // the callers here never ask for both flags together.
  if (highResolution) Must(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, true));
  return exporter;
}

// Stereo samples of one format, in the format's own bytes, and as a reader gives them: left-aligned in 32
// bits.
struct StoredSound {
  StoredSound(FourCC format, int bits, size_t frames)
      : description(SoundDescription(format, 22050, 2, bits)) {
    // The noise is interleaved stereo, so i counts samples and not frames, and two turns of the
    // loop make one frame.
    const Samples noise = Noise(2 * frames, 0.9);
    for (size_t i = 0; i < noise.size(); ++i) {
      // Below 16 bits the low bits go; above, noise of its own fills them.
      const int wider = std::max(bits - 16, 0);
      // At 8 bits a noise sample of 0x1234 becomes 0x12, and the second term is 0 because anything
      // modulo 1 is. At 24 bits the sample is multiplied by 256, which leaves the low byte empty
      // for i * 37 % 256: sample 7 gets 259 % 256 = 3 there. Those extra bits show whether a path
      // really carries more than 16. Multiplying also widens negative samples without shifting
      // them as signed numbers.
      const auto value =
          static_cast<uint32_t>(bits <= 16 ? noise[i] >> (16 - bits) : noise[i] * (1 << wider)) |
          static_cast<uint32_t>(i * 37 % (1 << wider));
      // Shifting the unsigned value drops the copies of the sign bit above the sample's width, so
      // 0x12 at 8 bits becomes 0x12000000 and -1 becomes 0xFF000000. That is the scale on which
      // sf_read_int returns samples of any width.
      read.push_back(static_cast<int32_t>(value << (32 - bits)));
      // Eight-bit 'raw ' sound is offset binary: silence is stored as 128 and -128 as 0. The cast
      // keeps the low byte, so -1 comes out as 127.
      if (bits == 8) bytes.push_back(static_cast<uint8_t>(value + 128));
      // Sixteen-bit samples are stored low byte first whatever the format code says, so a 16-bit
      // StoredSound has to be 'sowt'. A 'twos' one would need the bytes the other way round.
      if (bits == 16) bytes.insert(bytes.end(), {uint8_t(value), uint8_t(value >> 8)});
      // Wider samples go high byte first, with shifts of 16, 8 and 0 at 24 bits. The test of bits
      // inside the loop condition keeps 8-bit and 16-bit samples, which are stored above, from
      // being added a second time.
      for (int shift = bits - 8; bits > 16 && shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
    }
  }

  // Two channels of 24 bits make 2 * 24 / 8 = 6 bytes. Read callbacks multiply this by a frame
  // number to find their place in the bytes.
  uint32_t frameBytes() const { return static_cast<uint32_t>(2 * description.sampleSize / 8); }

  SoundFormatDescription description;
  Bytes bytes;
  std::vector<int32_t> read;
};

// At most the size of one step of the logarithmic code, for a 16-bit sample.
int32_t G711Step(FourCC format, int32_t sample) {
  // The sample is held in 32 bits, so the magnitude of -32768 is 32768 and does not overflow.
  const auto magnitude = static_cast<uint32_t>(std::abs(sample));
  // The magnitude is brought to the 14 bits of mu-law and the code's bias of 33 is added, after
  // which each further bit of width doubles the step. For 1000: 250 + 33 = 283 is 9 bits wide, so
  // the step is 8 << 3 = 64. Silence gives 33, 6 bits wide, and the smallest step, 8.
  if (format == "ulaw"_4cc)
    return 8 << std::max(0, static_cast<int>(std::bit_width((magnitude >> 2) + 33)) - 6);
  // A-law has no bias, and its two lowest segments share one step. For 1000: 1000 >> 3 = 125 is 7
  // bits wide, so the step is 16 << 1 = 32. For 100 the width is 4, and without the maximum the
  // shift count would be negative, which C++ leaves undefined.
  return 16 << std::max(0, static_cast<int>(std::bit_width(magnitude >> 3)) - 6);
}

// Each row is exported in six ways: from a movie and from a client source, each through the main
// build, the main build with high resolution, and the sound converter. Linear output has to return
// the source's samples within the precision of the path, and logarithmic output within one step of
// its code.
TEST_F(SoundExporter, EveryPathWritesExactSamplesToEveryFileType) {
  constexpr size_t kFrames = 4410;
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  struct Case {
    FourCC type;
    FourCC source;  // of the movie's track and the added source
    int bits;
    FourCC output;  // 0 for linear
  };
  const Case cases[] = {{"WAVE"_4cc, "raw "_4cc, 8, 0},           {"WAVE"_4cc, "sowt"_4cc, 16, 0},
                        {"WAVE"_4cc, "in24"_4cc, 24, 0},          {"AIFF"_4cc, "raw "_4cc, 8, 0},
                        {"AIFF"_4cc, "sowt"_4cc, 16, 0},          {"AIFF"_4cc, "in24"_4cc, 24, 0},
                        {"ULAW"_4cc, "raw "_4cc, 8, 0},           {"ULAW"_4cc, "sowt"_4cc, 16, 0},
                        {"ULAW"_4cc, "sowt"_4cc, 16, "ulaw"_4cc}, {"ULAW"_4cc, "sowt"_4cc, 16, "alaw"_4cc},
                        {"AIFF"_4cc, "sowt"_4cc, 16, "ulaw"_4cc}, {"WAVE"_4cc, "in32"_4cc, 32, 0},
                        {"AIFF"_4cc, "in32"_4cc, 32, 0},          {"ULAW"_4cc, "in32"_4cc, 32, 0}};
  for (const Case& row : cases) {
    const StoredSound sound(row.source, row.bits, kFrames);
    const OwnedHandle stored = Must(NewSoundDescription(sound.description));
    const OwnedMovie movie = Must(NewMovie());
    AddSoundTrack(movie, stored, sound.bytes, kFrames);
    // A linear row asks for the source's own format and depth, even one that the file type stores
    // differently, such as 'sowt' in an AIFF file. The check is on sample values, so a change of
    // byte order or sign convention inside the file does not matter here.
    const FourCC wanted = row.output != 0 ? row.output : row.source;
    const OwnedHandle output = Must(NewSoundDescription(SoundDescription(wanted, 22050, 2, row.bits)));
    // Variants 0 to 2 export the movie and 3 to 5 the source. Within each three the order is main
    // build, high resolution, sound converter, so variant 4 is a source exported with high
    // resolution and variant 5 a source through the mixer.
    for (int variant = 0; variant < 6; ++variant) {
      SCOPED_TRACE(FourCCText(row.type) + FourCCText(wanted) + std::to_string(row.bits) + " variant " +
                   std::to_string(variant));
      const bool mixer = variant % 3 == 2;
      const OwnedComponent exporter = OpenSoundExporter(row.type, mixer, variant % 3 == 1);
      ClientSource source{kSoundMedia, 22050, kFrames, Must(NewSoundDescription(sound.description))};
      source.read = [&](ExportDataRequest& request) {
        // The source's time scale equals its sample rate, so a time is a frame number. Answers
        // stop at 2205 frames, half of the sound, so the exporter has to ask again and join the
        // two parts; the minimum keeps the last answer from running past the end.
        const auto frames = std::min<uint32_t>(2205, kFrames - request.requestedTime);
        request.data = &sound.bytes[request.requestedTime * sound.frameBytes()];
        request.actualSampleCount = frames;
        request.dataSize = frames * sound.frameBytes();
        return Status::Ok;
      };
      // The source is added in every variant, so the movie exports also run on an exporter that
      // has a source of its own.
      source.addTo(exporter);
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, output, kSoundMedia));
      ASSERT_OK(variant < 3 ? ExportMovie(exporter, movie, path) : ExportSources(exporter, path));
      std::vector<uint8_t> bytes = ReadFile(path);
      const MemorySoundFile file(bytes, SFM_READ);
      SF_INFO info{};
      sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
      EXPECT_EQ(std::pair(info.samplerate, info.channels), std::pair(22050, 2));
      // The buffer has room for twice the samples expected and is then cut to the number really
      // read. With room for just the expected number, a file that holds too much would look right.
      std::vector<int32_t> read(2 * sound.read.size());
      read.resize(sf_read_int(file, read.data(), std::ssize(read)));
      ASSERT_EQ(read.size(), sound.read.size());
      // The mixer works in 16 bits, and floats keep 24 bits of 32.
      const int32_t step = mixer && row.bits > 16 ? 1 << 16 : row.bits == 32 ? 1 << 8 : 1;
      size_t wrong = 0;
      for (size_t i = 0; i < read.size(); ++i) {
        const int32_t sample = sound.read[i] >> 16;
        // The step of the logarithmic code is worked out for the top 16 bits of the sample and
        // then brought back to the 32-bit scale: a mu-law sample of 1000 may be off by 64 << 16.
        const int64_t tolerance = row.output != 0 ? int64_t{G711Step(row.output, sample)} << 16 : step - 1;
        // The difference is taken in 64 bits, because two 32-bit samples of opposite sign can lie
        // further apart than 32 bits can tell. Wrong samples are counted, so that a bad file gives
        // one failure and not thousands.
        wrong += std::abs(int64_t{read[i]} - sound.read[i]) > tolerance;
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// The heads as the file formats lay them out, worked out by hand for these few sounds.
TEST_F(SoundExporter, EveryHeadIsTheOneWorkedOutByHand) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  // 44100 and 22050 as 80-bit extended numbers: 0xAC44 in the top of the mantissa, exponents 15 and 14.
  const auto extended = [](ByteBuilder& out, uint16_t exponent) {
    // The exponent is passed with its bias of 16383 included: 0x400E is 15 and 0x400D is 14. An
    // extended number writes out its leading 1, and 0xAC44 has its top bit set, so with exponent
    // 15 the mantissa reads as 44100, and one exponent less halves it. Two, two and six bytes make
    // the ten of the field.
    out.big<uint16_t>(exponent).big<uint16_t>(0xAC44).fill(6);
  };
  const auto aiffHead = [&](uint32_t formSize, uint16_t channels, uint32_t frames, uint16_t bits,
                            uint16_t exponent, uint32_t dataBytes) {
    ByteBuilder head;
    // COMM holds 2 + 4 + 2 + 10 = 18 bytes. The whole head takes 54 bytes, and the FORM size
    // leaves out its own first 8: four bytes of data give 54 + 4 - 8 = 50.
    head.text("FORM").big<uint32_t>(formSize).text("AIFFCOMM").big<uint32_t>(18);
    head.big<uint16_t>(channels).big<uint32_t>(frames).big<uint16_t>(bits);
    extended(head, exponent);
    // The size of SSND counts the 8 bytes of offset and block size, here zero, and the data, but
    // not a pad byte. Three bytes of data give 11, while the FORM size around it does count the
    // pad.
    head.text("SSND").big<uint32_t>(dataBytes + 8).fill(8);
    return head.take();
  };
  // COMM: 22 fixed bytes and the name, 1 + 21 bytes, so no pad. FORM: 4 + FVER 12 + COMM 8 + 44 + SSND 8 + 8
  // + 8 data bytes, and the 'wave' chunk, 8 + 30, of a description that has the extension.
  const auto aifcHead = [&](bool withWave) {
    ByteBuilder head;
    head.text("FORM").big<uint32_t>(withWave ? 130 : 92).text("AIFCFVER").big<uint32_t>(4);
    head.big<uint32_t>(0xA2805140).text("COMM").big<uint32_t>(44).big<uint16_t>(2).big<uint32_t>(1);
    head.big<uint16_t>(32);
    extended(head, 0x400E);
    head.text("fl32").byte(21).text("32-bit Floating Point");
    if (withWave) {
      // The 30 bytes of 'wave' are three atoms, each counting its own size and type: 'frma' with
      // the format code is 12, 'enda' with a 16-bit number is 10, and the closing atom of type 0
      // is 8. The 0 in 'enda' says that the floats are big-endian.
      head.text("wave").big<uint32_t>(30).big<uint32_t>(12).text("frmafl32").big<uint32_t>(10).text("enda");
      head.big<uint16_t>(0).big<uint32_t>(8).fill(4);
    }
    head.text("SSND").big<uint32_t>(16).fill(8);
    return head.take();
  };
  ByteBuilder wave16, wave8, au;
  // The RIFF size is the file's without its first 8 bytes: a 44-byte head and 250 frames of 4
  // bytes give 44 + 1000 - 8 = 1036. Bytes per second are 4 * 44100, frame size times rate.
  wave16.text("RIFF").little<uint32_t>(1036).text("WAVEfmt ").little<uint32_t>(16).little<uint16_t>(1);
  wave16.little<uint16_t>(2).little<uint32_t>(44100).little<uint32_t>(4 * 44100).little<uint16_t>(4);
  wave16.little<uint16_t>(16).text("data").little<uint32_t>(1000);
  wave8.text("RIFF").little<uint32_t>(3 + 36).text("WAVEfmt ").little<uint32_t>(16).little<uint16_t>(1);
  wave8.little<uint16_t>(1).little<uint32_t>(22050).little<uint32_t>(22050).little<uint16_t>(1);
  wave8.little<uint16_t>(8).text("data").little<uint32_t>(3);
  // The fields of the head are its own length, the length of the data, the encoding, the rate and
  // the channels. Together with the four letters in front they make the 24 bytes that the first
  // field gives.
  au.text(".snd").big<uint32_t>(24).big<uint32_t>(1000).big<uint32_t>(3).big<uint32_t>(44100).big<uint32_t>(
      2);
  struct Case {
    FourCC type;
    SoundFormatDescription description;
    uint32_t frames;
    Bytes head;
    size_t padding;            // after odd data
    Bytes highResolutionHead;  // where it differs: a description made from a stream format has no 'wave' list
  };
  const Case cases[] = {
      {"WAVE"_4cc, SoundDescription("sowt"_4cc, 44100, 2), 250, wave16.take(), 0},
      {"WAVE"_4cc, SoundDescription("raw "_4cc, 22050, 1, 8), 3, wave8.take(), 0},
      {"ULAW"_4cc, SoundDescription("twos"_4cc, 44100, 2), 250, au.take(), 0},
      // 4 + COMM 8 + 18 + SSND 8 + 8 + the data and its pad byte.
      {"AIFF"_4cc, SoundDescription("twos"_4cc, 44100, 2), 1, aiffHead(50, 2, 1, 16, 0x400E, 4), 0},
      {"AIFF"_4cc, SoundDescription("twos"_4cc, 22050, 1, 8), 3, aiffHead(50, 1, 3, 8, 0x400D, 3), 1},
      {"AIFF"_4cc, SoundDescription("fl32"_4cc, 44100, 2, 32), 1, aifcHead(true), 0, aifcHead(false)}};
  for (const Case& row : cases) {
    // The three builds share the data of a row. Three mono frames of 8 bits make 3 bytes, the odd
    // length that calls for a pad in an AIFF file, and one stereo frame of 32-bit floats makes 8.
    const uint32_t dataBytes = row.frames * row.description.channels * row.description.sampleSize / 8;
    const Bytes data(dataBytes, 0x11);
    for (const auto& [converterBuild, highResolution] :
         {std::pair(false, false), {false, true}, {true, false}}) {
      SCOPED_TRACE(FourCCText(row.type) + FourCCText(row.description.format) + std::to_string(row.frames) +
                   (converterBuild   ? " sound converter"
                    : highResolution ? " high resolution"
                                     : ""));
      const OwnedComponent exporter = OpenSoundExporter(row.type, converterBuild, highResolution);
      ClientSource source = SoundSource(row.description, data, row.frames);
      source.addTo(exporter);
      // The output is described by the source's own description, so the head under test is that of
      // the format in the row and not one the exporter would choose by itself.
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, source.description, kSoundMedia));
      ASSERT_OK(ExportSources(exporter, path));
      // The second head applies to the high-resolution build alone, and an empty one means that
      // both agree. The sound converter is held to the first head, with its 'wave' chunk.
      const Bytes& head =
          highResolution && !row.highResolutionHead.empty() ? row.highResolutionHead : row.head;
      const Bytes file = ReadFile(path);
      // The size is asserted before the bytes are compared, because the comparison below walks the
      // file for the length of the head and would run past the end of a shorter file. The size is
      // also what shows the pad byte after odd data.
      ASSERT_EQ(file.size(), head.size() + dataBytes + row.padding);
      EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    }
  }
}

TEST_F(SoundExporter, ASoundResourceHeadIsTheOneWorkedOutByHand) {
  // At 22050 Hz a unit of 1/600 second is 36.75 frames, so 735 frames are exactly 20 units. A
  // length that fell between units would make the exported duration cover a different number of
  // frames than the expected head gives.
  constexpr uint32_t kFrames = 735;  // a whole number of the movie's units
  const Samples sound = Noise(2 * kFrames);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, sound, 22050, 2);
  // The expected resource holds the samples as well as the head, and the comparison below covers
  // both from the first byte to the last.
  const Bytes expected = SoundResource(SoundDescription("sowt"_4cc, 22050, 2), kFrames, MemoryOf(sound),
                                       SoundHeaderForm::Compressed);
  for (const bool converterBuild : {false, true}) {
    SCOPED_TRACE(converterBuild);
    const OwnedComponent exporter = OpenSoundExporter("snd "_4cc, converterBuild);
    const OwnedHandle resource = Must(NewHandle());
    ASSERT_OK(MovieExporterToHandle(exporter, resource, movie, nullptr, 0, HostGetMovieDuration(movie)));
    EXPECT_TRUE(std::ranges::equal(BytesOf(resource), expected));
  }
}

// Read as doubles, because the reader would give the samples of a file of floats as shorts unscaled, and
// rounded down to the top 16 bits: a 32-bit sample widened from 16 bits repeats them in its low half.
Samples ReadShorts(std::vector<uint8_t> bytes, SF_INFO* info = nullptr) {
  const MemorySoundFile file(bytes, SFM_READ);
  if (info) sf_command(file, SFC_GET_CURRENT_SF_INFO, info, sizeof *info);
  // One value for each byte of the file is more than enough, since the formats read this way take
  // at least one byte a sample. The count that the reader returns then cuts the buffer to the real
  // length.
  std::vector<double> read(bytes.size());
  read.resize(sf_read_double(file, read.data(), std::ssize(read)));
  Samples samples;
  // Rounding goes down for negative samples too, as dropping low bits does: -1.5 steps become -2,
  // where a plain cast would give -1 and differ from the 16-bit original.
  for (const double sample : read) samples.push_back(static_cast<int16_t>(std::floor(sample * 32768)));
  return samples;
}

// A source that answers by the time asked, and whose description changes halfway.
TEST_F(SoundExporter, ASourceThatChangesItsDescriptionIsWrittenOnceAndWhole) {
  constexpr uint32_t kFrames = 4410;
  const ScratchFolder folder;
  const std::string path = folder.file("sound.wav");
  const Samples sound = Noise(2 * kFrames);
  Bytes swapped = AsBytes(sound);
  // The same samples in big-endian order match the 'twos' description of the second half. If the
  // exporter kept using the first description, that half would come out with its bytes swapped.
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  const OwnedHandle little = Must(NewSoundDescription(SoundDescription("sowt"_4cc, 22050, 2)));
  const OwnedHandle big = Must(NewSoundDescription(SoundDescription("twos"_4cc, 22050, 2)));
  for (const auto& [converterBuild, highResolution] :
       {std::pair(false, false), {false, true}, {true, false}}) {
    SCOPED_TRACE(std::to_string(converterBuild) + std::to_string(highResolution));
    const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, converterBuild, highResolution);
    // Its time counts half frames, so a time taken for frames or packets would show.
    ClientSource source{kSoundMedia, 2 * 22050, 2 * kFrames, Must(DuplicateHandle(little))};
    source.read = [&](ExportDataRequest& request) {
      // Times count half frames, so a request at a frame boundary is even. An odd time means that
      // the exporter lost count, and the error makes the export fail.
      if (request.requestedTime % 2 != 0) return Status::BadParameter;
      const auto time = static_cast<uint32_t>(request.requestedTime / 2);
      const bool second = time >= kFrames / 2;
      // An answer never crosses the middle. Asked in order, the source gives 1000, 1000 and 205
      // frames up to frame 2205 and then the same again, so each answer has a single description.
      const uint32_t frames = std::min<uint32_t>(1000, (second ? kFrames : kFrames / 2) - time);
      request.description = second ? big.get() : little.get();
      // The seed goes from 0 to 1 together with the description, which is how a source tells that
      // the description it returns is a new one.
      request.descriptionSeed = second;
      request.data = (second ? swapped.data() : MemoryOf(sound).data()) + 4 * time;
      request.actualSampleCount = frames;
      request.dataSize = 4 * frames;
      return Status::Ok;
    };
    source.addTo(exporter);
    ASSERT_OK(MovieExporterSetSampleDescription(exporter, little, kSoundMedia));
    ASSERT_OK(ExportSources(exporter, path));
    // Comparing for equality also checks the length, so a block repeated or dropped where the
    // description changes would fail the test as surely as a wrong sample.
    EXPECT_TRUE(ReadShorts(ReadFile(path)) == sound);
  }
}

// Refusals of two kinds are checked: destinations that a file type cannot be written to, in both
// builds, and packets of varying size, on the high-resolution path.
TEST_F(SoundExporter, WhatAFileCannotHoldIsRefused) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2205));
  const FileSpec file = FileSpecOf(path);
  const OwnedHandle alias = Must(NewAlias(file));
  for (const bool converterBuild : {false, true}) {
    SCOPED_TRACE(converterBuild);
    // Sound resources go into a handle or a file's resources, never into a data handler's file.
    const OwnedComponent resource = OpenSoundExporter("snd "_4cc, converterBuild);
    EXPECT_EQ(MovieExporterToDataRef(resource, alias, kAliasDataRef, movie, nullptr, 0, 600),
              Status::BadParameter);
    EXPECT_EQ(MovieExporterToFile(resource, &file, movie, nullptr, 0, 600), Status::BadParameter);
    const OwnedComponent system = OpenSoundExporter("sfil"_4cc, converterBuild);
    const OwnedHandle inMemory = Must(NewHandle());
    EXPECT_EQ(MovieExporterToDataRef(system, inMemory, "hndl"_4cc, movie, nullptr, 0, 600),
              Status::BadParameter);
    // Being refused is not enough: the destination must not have been created either, so the check
    // of the destination has to come before the file is opened.
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  // Packets of varying size have no place in a file head, nor a way through the converters.
  SoundFormatDescriptionV1 variable{SoundDescription(kVariableDvAudioFormat, 48000, 2), 1602};
  // The version and the compression id have to be set along with the packet length, since together
  // they mark the description as one with packets of varying size. The source below then gives the
  // sound as a single packet of 1602 frames.
  variable.base.version = 1;
  variable.base.compressionId = kSoundVariablePackets;
  const OwnedComponent exporter = OpenSoundExporter("AIFF"_4cc, false, true);
  ClientSource source{kSoundMedia, 48000, 1602, Must(NewSoundDescription(variable))};
  const Bytes frame(120000);
  source.read = [&](ExportDataRequest& request) {
    request.data = frame.data();
    request.dataSize = static_cast<uint32_t>(frame.size());
    request.actualSampleCount = 1602;
    return Status::Ok;
  };
  source.addTo(exporter);
  EXPECT_EQ(ExportSources(exporter, path), Status::BadParameter);
}

// Whatever a source asks for, the file's head tells the truth about its samples.
TEST_F(SoundExporter, ASourcesOutputFormatIsFittedToTheFile) {
  constexpr uint32_t kFrames = 2205;
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const Samples sound = Noise(2 * kFrames);
  constexpr uint32_t kBigFloat = kPcmIsFloat | kPcmIsBigEndian | kPcmIsPacked;
  constexpr uint32_t kLittleInteger = kPcmIsSignedInteger | kPcmIsPacked;
  // No sample description is set on the exporter, so the source's answer is the one request for a
  // format. A WAVE file turns big-endian floats into 32-bit integers and 'ulaw' into 16-bit ones,
  // while an AIFF file keeps the floats.
  const std::tuple<FourCC, AudioStreamFormat, int> cases[] = {
      {"WAVE"_4cc, {22050, kLinearPcmFormat, kBigFloat, 8, 1, 8, 2, 32}, SF_FORMAT_PCM_32},
      {"WAVE"_4cc, {22050, "ulaw"_4cc, 0, 2, 1, 2, 2, 0}, SF_FORMAT_PCM_16},
      {"ULAW"_4cc, {22050, kLinearPcmFormat, kLittleInteger, 4, 1, 4, 2, 16}, SF_FORMAT_PCM_16},
      {"AIFF"_4cc, {22050, kLinearPcmFormat, kLittleInteger, 4, 1, 4, 2, 16}, SF_FORMAT_PCM_16},
      {"AIFF"_4cc, {22050, kLinearPcmFormat, kBigFloat, 8, 1, 8, 2, 32}, SF_FORMAT_FLOAT}};
  for (const auto& [type, asked, subformat] : cases) {
    SCOPED_TRACE(FourCCText(type) + FourCCText(asked.format) + std::to_string(asked.formatFlags));
    const OwnedComponent exporter = OpenSoundExporter(type, false, true);
    ClientSource source{kSoundMedia, 22050, kFrames,
                        Must(NewSoundDescription(SoundDescription("sowt"_4cc, 22050, 2)))};
    source.answer(kAudioOutputFormat, asked);
    // The answer does not look at the time asked. It can do so because a single answer covers the
    // source's whole duration.
    source.read = [&](ExportDataRequest& request) {
      request.data = MemoryOf(sound).data();
      request.actualSampleCount = kFrames;
      request.dataSize = 4 * kFrames;
      return Status::Ok;
    };
    source.addTo(exporter);
    ASSERT_OK(ExportSources(exporter, path));
    SF_INFO info{};
    const Samples read = ReadShorts(ReadFile(path), &info);
    EXPECT_TRUE(read == sound);
    // The mask leaves out the container and the byte order, so this checks the kind and size of
    // the samples. That the order in the head is the true one follows from the samples having been
    // read back equal.
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, subformat);
  }
}

// An AIFF file tells its channels' layout, discrete ones too, and readers still take it.
TEST_F(SoundExporter, AnAiffFileHoldsTheLayoutOfItsChannels) {
  constexpr uint32_t kFrames = 300;
  const ScratchFolder folder;
  const std::string path = folder.file("sound.aif");
  const Samples sound = Noise(3 * kFrames);
  const OwnedComponent exporter = OpenSoundExporter("AIFF"_4cc, false, true);
  ClientSource source = SoundSource(SoundDescription("sowt"_4cc, 22050, 3), AsBytes(sound), kFrames);
  source.answer(kAudioOutputFormat, AudioStreamFormat{22050, kLinearPcmFormat, 14, 6, 1, 6, 3, 16});
  // A layout is three numbers here: the tag, whose low half counts the channels, a channel bitmap
  // and a number of channel descriptions, both 0. The source gives its size, 12 bytes, as a
  // property of its own beside the layout.
  const uint32_t layout[] = {kDiscreteLayoutTag | 3, 0, 0};
  source.answer("clsz"_4cc, uint32_t{sizeof layout});
  source.answer(kAudioOutputLayout, layout);
  source.addTo(exporter);
  ASSERT_OK(ExportSources(exporter, path));
  const Bytes file = ReadFile(path);
  ByteBuilder chunk;
  // The chunk holds the same three numbers in big-endian order, so its length is 12 again. It is
  // searched for in the whole file, and its place among the other chunks is left open.
  chunk.text("CHAN").big<uint32_t>(12).big<uint32_t>(kDiscreteLayoutTag | 3).fill(8);
  EXPECT_NE(std::ranges::search(file, chunk.written()).begin(), file.end());
  Bytes copy = file;
  const MemorySoundFile sndfile(copy, SFM_READ);
  Samples read(sound.size());
  EXPECT_EQ(sf_read_short(sndfile, read.data(), std::ssize(read)), std::ssize(read));
  EXPECT_TRUE(read == sound);
  Samples heard(3 * kFrames);
  const Bytes decoded = RunFfmpeg("-i '" + path + "' -f s16le -").output;
  // The size is asserted first because the copy below takes its length from the decoder's output
  // and would overrun the samples if there were more.
  ASSERT_EQ(decoded.size(), 2 * heard.size());
  std::memcpy(heard.data(), decoded.data(), decoded.size());
  EXPECT_TRUE(heard == sound);
}

// A mono track with its balance off centre has to come out in stereo, with one side turned down
// and the other untouched.
TEST_F(SoundExporter, BalanceTakesFromOneSideInBothBuilds) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound.wav");
  const Samples sound = Noise(22050 / 5);
  const OwnedMovie movie = Must(NewMovie());
  const Track track = AddSoundTrack(movie, sound);
  for (const int16_t balance : {64, -128}) {
    ASSERT_OK(MediaHandlerSetSoundBalance(HostGetMediaHandler(HostGetTrackMedia(track)), balance));
    for (const bool converterBuild : {false, true}) {
      SCOPED_TRACE(std::to_string(balance) + " " + std::to_string(converterBuild));
      const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, converterBuild);
      ASSERT_OK(ExportMovie(exporter, movie, path));
      SF_INFO info{};
      const Samples read = ReadShorts(ReadFile(path), &info);
      ASSERT_EQ(info.channels, 2);
      ASSERT_EQ(read.size(), 2 * sound.size());
      // A positive balance moves the sound to the right by lowering the left side: 64 leaves 1 -
      // 64 / 128 = 0.5 of it. At -128 the right side is silent and the left one whole. One unit of
      // difference is allowed for rounding the product.
      const double left = balance > 0 ? 1 - balance / 128.0 : 1;
      const double right = balance < 0 ? 1 + balance / 128.0 : 1;
      size_t wrong = 0;
      for (size_t i = 0; i < sound.size(); ++i) {
        wrong +=
            std::abs(read[2 * i] - sound[i] * left) > 1 || std::abs(read[2 * i + 1] - sound[i] * right) > 1;
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// With the framework property at 2, a component registered under 'spt1' for the same file type
// answers in place of the main build's exporter. Its list of selectors shows which calls arrive,
// and in which order.
TEST_F(SoundExporter, AnOverrideTakesEveryCallButOpenAndClose) {
  // The list is static because the override's entry point is a lambda without captures, which
  // cannot reach a local variable. It is emptied first in case the test runs more than once in one
  // process.
  static std::vector<int16_t> selectors;
  selectors.clear();
  standin::StandInSetFrameworkProperty("kges"_4cc, "snda"_4cc, 2);
  standin::StandInRegisterComponent({{"spt1"_4cc, "WAVE"_4cc}}, [](ComponentCallBlock* block, void*) {
    selectors.push_back(block->selector);
    // Everything but the version is answered with 0. That is success for calls that return a
    // status and "no" for the question whether a selector is supported, which is why CanDo is
    // expected to be false below.
    return block->selector == ComponentVersion.selector ? 77 : 0;
  });
  {
    // The exporter lives in a block of its own, so it is closed before the list is checked and
    // ComponentClose can be expected as the last entry.
    const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc);
    EXPECT_EQ(ComponentVersion(exporter), 77);
    EXPECT_FALSE(CanDo(exporter, MovieExporterToFile.selector)) << "the override answered 0";
    uint8_t value = 5;
    EXPECT_OK(ComponentGetProperty(exporter, kMovieExporterType, "hrau"_4cc, 1, &value, nullptr));
    // The override reports success without writing a value, so the 5 put there beforehand must
    // still be there. A 0 would mean that the exporter itself had answered.
    EXPECT_EQ(value, 5);
    const OwnedMovie movie = Must(NewMovie());
    AddSoundTrack(movie, Noise(100));
    EXPECT_OK(ExportMovie(exporter, movie, "nowhere"));
  }
  EXPECT_THAT(selectors, ::testing::ElementsAre(ComponentOpen.selector, ComponentVersion.selector,
                                                ComponentCanDo.selector, ComponentGetProperty.selector,
                                                MovieExporterToFile.selector, ComponentClose.selector));
  // Without the override there is a property to read; the other build never has one.
  standin::StandInSetFrameworkProperty("kges"_4cc, "snda"_4cc, 0);
  const OwnedComponent plain = OpenSoundExporter("WAVE"_4cc);
  EXPECT_EQ(Must(GetProperty<uint8_t>(plain, kMovieExporterType, "hrau"_4cc)), 0);
  // The override is switched on again for the sound converter. If this build passed calls on, the
  // read would succeed with the override's 0; BadSelector shows that it answers for itself.
  standin::StandInSetFrameworkProperty("kges"_4cc, "snda"_4cc, 2);
  const OwnedComponent converterBuild = OpenSoundExporter("WAVE"_4cc, true);
  EXPECT_EQ(GetProperty<uint8_t>(converterBuild, kMovieExporterType, "hrau"_4cc).status(),
            Status::BadSelector);
}

// The sizes in the heads have 32 bits.
TEST_F(SoundExporter, SoundThatWouldPass4GiBIsRefused) {
  // Static for the sake of the data handler's entry point, a lambda without captures, and set to 0
  // here so that a repeated run starts afresh.
  static uint64_t highestOffset;
  highestOffset = 0;
  // The handler takes every call with 0 and keeps none of the data, so gigabytes can be written
  // without a file. It notes the furthest byte reached, as the 64-bit offset of a write plus its
  // size.
  standin::StandInRegisterComponent(
      {{kDataHandlerType, "sink"_4cc, 0, kDataHandlerWrites}}, [](ComponentCallBlock* block, void*) {
        if (block->selector == DataHandlerWrite64.selector) {
          highestOffset = std::max(highestOffset, FromWord<const uint64_t&>(block->parameters[1]) +
                                                      FromWord<uint32_t>(block->parameters[2]));
        }
        return 0;
      });
  const Bytes piece(1 << 20);
  const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc);
  // The source claims INT32_MAX frames of 4 bytes, nearly 8 GiB and about twice what the head can
  // describe. Each request is answered with the same 1 MiB, or 262144 frames, whatever the time.
  ClientSource source{kSoundMedia, 22050, INT32_MAX,
                      Must(NewSoundDescription(SoundDescription("sowt"_4cc, 22050, 2)))};
  source.read = [&](ExportDataRequest& request) {
    request.data = piece.data();
    request.actualSampleCount = static_cast<uint32_t>(piece.size() / 4);
    request.dataSize = static_cast<uint32_t>(piece.size());
    return Status::Ok;
  };
  source.addTo(exporter);
  ASSERT_OK(MovieExporterSetSampleDescription(exporter, source.description, kSoundMedia));
  const OwnedHandle reference = Must(NewHandle());
  EXPECT_EQ(MovieExporterFromProceduresToDataRef(exporter, reference, "sink"_4cc), Status::OffsetTooLarge);
  // The two bounds together say that the export stops neither early nor late: the last write ends
  // within one piece of the limit, and none goes past it.
  EXPECT_GT(highestOffset, UINT32_MAX - piece.size());
  EXPECT_LE(highestOffset, UINT32_MAX);
}

// Every settings instance that an exporter opens is told what its file can hold.
// The main build keeps its legacy settings instance, and so every value that settings bring, not only those
// that a description can hold. The sound-converter build opens one for each request: what comes back is what
// its description holds, and the input rate, which it cannot hold, is that of a new instance, 0, and so not
// written.
TEST_F(SoundExporter, LegacySettingsComeBackWholeFromTheMainBuildOnly) {
  const Component component = HostFindNextComponent({}, {kStdCompressionType, kStdSoundSubtype});
  const OwnedComponent legacy = Must(OpenComponent(component));
  Must(SetSetting(legacy, kSoundFormatSetting, "twos"_4cc));
  // Rates are unsigned 16.16 fixed-point numbers. As 44100 << 16 is 2890137600, more than a signed
  // 32-bit number holds, the constants are written as unsigned.
  Must(SetSetting(legacy, kSampleRateSetting, 22050u << 16));
  Must(SetSetting(legacy, kInputRateSetting, 44100u << 16));
  Must(SetSetting(legacy, kSampleSizeSetting, 16));
  Must(SetSetting(legacy, kChannelCountSetting, 2));
  OwnedAtomContainer given;
  Must(StdCompressionGetSettingsAsAtomContainer(legacy, given.out()));
  for (const bool converterBuild : {false, true}) {
    SCOPED_TRACE(converterBuild);
    const OwnedComponent exporter = OpenSoundExporter("AIFF"_4cc, converterBuild);
    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, given));
    // The test's own instance counts as one. The main build adds the one it keeps, which makes
    // two, and the sound converter has closed its instance by the time the call returns.
    EXPECT_EQ(HostCountComponentInstances(component), converterBuild ? 1 : 2);
    const OwnedAtomContainer taken = SettingsOf(exporter);
    bool cancelled = false;
    DialogScript user;
    user.cancel();
    ASSERT_OK(MovieExporterDoUserDialog(exporter, nullptr, nullptr, 0, 0, &cancelled));
    EXPECT_TRUE(cancelled);
    // Cancelling the dialog changes nothing in the count: the main build still has its single
    // instance, and the one the sound converter opened for the dialog is gone.
    EXPECT_EQ(HostCountComponentInstances(component), converterBuild ? 1 : 2);
    const AtomRef before = *AtomRef(given).child("soun"_4cc);
    const AtomRef after = *AtomRef(taken).child("soun"_4cc);
    for (const FourCC id : {"ssct"_4cc, "ssrt"_4cc, "ssss"_4cc, "sscc"_4cc}) {
      SCOPED_TRACE(FourCCText(id));
      ASSERT_TRUE(after.child(id));
      EXPECT_EQ(after.child(id)->data(), before.child(id)->data());
    }
    if (converterBuild) {
      EXPECT_FALSE(after.child("ssir"_4cc));
    } else {
      ASSERT_TRUE(after.child("ssir"_4cc));
      EXPECT_EQ(after.child("ssir"_4cc)->data(), before.child("ssir"_4cc)->data());
    }
  }
}

// The audio settings instance lasts between requests until one of them fails: then it is closed, and the next
// request starts from a new one, which is told the file's restrictions again.
TEST_F(SoundExporter, AFailedSettingsRequestClosesTheAudioSettings) {
  const Component component = HostFindNextComponent({}, {kStdCompressionType, kStdAudioSubtype});
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(4410), 22050, 1);
  const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, false, true);
  const OwnedAtomContainer given = SettingsOf(exporter);
  std::vector<std::string> offered;
  // The scripted user cancels after noting which formats were offered. The list is emptied each
  // time, so what remains at the end is from the last dialog, which was shown after earlier
  // requests had failed.
  standin::StandInSetFormUser([&](Form& form) {
    offered.clear();
    for (const FormChoice& choice : RowOf(form, KV_FORMAT_LIST).choices) offered.push_back(choice.text);
    return false;
  });
  const std::pair<const char*, std::function<Status()>> requests[] = {
      {"settings from atoms", [&] { return MovieExporterSetSettingsFromAtomContainer(exporter, given); }},
      {"settings as atoms",
       [&] {
         OwnedAtomContainer taken;
         return MovieExporterGetSettingsAsAtomContainer(exporter, taken.out());
       }},
      {"dialog", [&] {
         bool cancelled = false;
         const Status status = MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 600, &cancelled);
         // The user always cancels, so a dialog that returns Ok must also report that. Otherwise a
         // failure on the way could pass for a confirmed choice.
         EXPECT_TRUE(status != Status::Ok || cancelled);
         return status;
       }}};
  for (const auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    // Each allocation is made to fail in turn. A failed request has to leave no instance behind
    // and a successful one exactly one, and the request that follows a failure has to manage from
    // that empty state.
    FailEachInTurn(standin::Fallible::Allocation, request, [&](Status status) {
      EXPECT_EQ(HostCountComponentInstances(component), status == Status::Ok ? 1 : 0) << StatusText(status);
    });
    EXPECT_EQ(HostCountComponentInstances(component), 1);
  }
  EXPECT_THAT(offered, ::testing::ElementsAre("Linear PCM", "-"));
}

// Stands in front of the library's audio settings, to note which of their properties are set.
struct WatchedAudioSettings {
  static int32_t Entry(ComponentCallBlock* block, void*) {
    // Opening the watcher opens the library's component behind it, and closing it closes that one.
    // There is room for one such instance, so the watcher serves a single settings instance at a
    // time. The exchange clears the handle on closing, so the old instance cannot be used by
    // mistake.
    if (block->selector == ComponentOpen.selector)
      return ShortStatus(HostOpenComponentWithError(watched, &instance)).code;
    if (block->selector == ComponentClose.selector)
      return ShortStatus(HostCloseComponent(std::exchange(instance, {}))).code;
    // The second parameter of the call is the property's id. The call is noted before it is passed
    // on, so it counts even if the library then refuses it.
    if (block->selector == ComponentSetProperty.selector)
      set.push_back(FromWord<FourCC>(block->parameters[1]));
    // All other calls, and the noted ones too, go to the real instance, so the exporter works with
    // genuine settings while being watched.
    return ShortStatus(HostDelegateComponentCall(block, instance)).code;
  }

  static inline Component watched;
  static inline ComponentInstance instance;
  static inline std::vector<FourCC> set;
};

// A movie's mix, and for an AIFF file the layouts of its channels, are told once, and again only for another
// movie or after settings from atoms.
TEST_F(SoundExporter, TheAudioSettingsHearOfAMovieOnce) {
  // The library's component has to be looked up before the watcher is registered under the same
  // type and subtype. A search made afterwards could find the watcher, which would then open
  // itself.
  WatchedAudioSettings::watched = HostFindNextComponent({}, {kStdCompressionType, kStdAudioSubtype});
  WatchedAudioSettings::set.clear();
  standin::StandInRegisterComponent({{kStdCompressionType, kStdAudioSubtype}}, WatchedAudioSettings::Entry);
  standin::StandInSetFormUser([](Form&) { return false; });
  OwnedMovie movies[2] = {Must(NewMovie()), Must(NewMovie())};
  for (const OwnedMovie& movie : movies) AddSoundTrack(movie, Noise(4410), 22050, 1);
  const OwnedComponent exporter = OpenSoundExporter("AIFF"_4cc, false, true);
  const auto dialog = [&](Movie movie) {
    bool cancelled = false;
    return MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 600, &cancelled);
  };
  const OwnedAtomContainer settings = SettingsOf(exporter);
  const Movie first = movies[0].get();
  const std::pair<const char*, std::function<Status()>> requests[] = {
      {"a dialog", [&] { return dialog(first); }},
      {"a dialog of the same movie", [&] { return dialog(first); }},
      {"settings as atoms", [&] { return SettingsOf(exporter) ? Status::Ok : Status::Failed; }},
      {"settings from atoms",
       [&] {
         // The request for settings from atoms names no movie, so the movie is given as a property
         // first. It is the one already told, which shows that the atoms are the reason for
         // telling it again.
         KV_TRY(SetProperty(exporter, kMovieExporterType, "kvmv"_4cc, first));
         return MovieExporterSetSettingsFromAtomContainer(exporter, settings);
       }},
      {"a dialog of another movie", [&] { return dialog(movies[1]); }}};
  // One number for each request above: the first dialog tells the movie, the same movie and the
  // reading of settings tell nothing, and both settings from atoms and a second movie tell it once
  // more.
  const int told[] = {1, 0, 0, 1, 1};
  for (size_t step = 0; step < std::size(requests); ++step) {
    SCOPED_TRACE(requests[step].first);
    // Emptied for each step, so that the counts are of that request alone and leave out what was
    // set when the exporter first made its settings, before it had a movie.
    WatchedAudioSettings::set.clear();
    ASSERT_OK(requests[step].second());
    const std::vector<FourCC>& set = WatchedAudioSettings::set;
    EXPECT_EQ(std::ranges::count(set, kAudioInputDescription), told[step]);
    EXPECT_EQ(std::ranges::count(set, kAudioLayoutRestriction), told[step]);
  }
}

// A description that the host cannot decode to floats, such as 16-bit floats, is refused with -2003; with
// 'hrau' it is not fitted to the file first. So is one that neither form of description can hold, with the
// host's own answer for the newer form. The description set before stays, as it does for an empty one.
TEST_F(SoundExporter, ASampleDescriptionTheHostCannotDecodeLeavesTheLastOne) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2 * 2205), 22050, 2);
  const auto linear = [](uint32_t flags, uint32_t bits) {
    // For two channels, the bytes of a frame are 2 * bits / 8, which is bits / 4: 4 bytes at 16
    // bits and 2 at 8.
    const AudioStreamFormat format{22050, kLinearPcmFormat, flags, bits / 4, 1, bits / 4, 2, bits};
    return Must(NewSoundDescriptionFromFormat(format, SoundForm::Version2));
  };
  const OwnedHandle floats16 = linear(kPcmIsFloat | kPcmIsPacked, 16);
  const OwnedHandle empty = Must(NewHandle());
  const OwnedHandle damaged = Must(NewHandleFrom(Bytes{0, 0, 0, 4}));
  // The expected answer is taken from the host's own conversion and not written down as a number.
  // It is checked not to be Ok, since the last row would otherwise prove nothing.
  const Status neither = ConvertSoundDescription(damaged, SoundForm::Version2).status();
  ASSERT_NE(neither, Status::Ok);
  const struct {
    FourCC type;
    bool highResolution;
    int kept;  // libsndfile's sub-format of what was set first
    Handle refused;
    Status answer;
  } rows[] = {
      {"WAVE"_4cc, true, SF_FORMAT_PCM_U8, floats16, Status::ComponentNotFound},
      {"WAVE"_4cc, false, SF_FORMAT_PCM_U8, empty, Status::Ok},
      {"ULAW"_4cc, false, SF_FORMAT_ALAW, damaged, neither},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(FourCCText(row.type) + (row.highResolution ? " hrau " : " ") +
                 std::to_string(int(row.answer)));
    const OwnedComponent exporter = OpenSoundExporter(row.type, false, row.highResolution);
    // The first description is one that the file type does not choose by itself, unsigned 8-bit or
    // A-law, so finding it in the file shows that it was kept and not replaced by a default.
    const OwnedHandle first = row.type == "ULAW"_4cc
                                  ? Must(NewSoundDescription(SoundDescription("alaw"_4cc, 22050, 2)))
                                  : linear(kPcmIsPacked, 8);
    ASSERT_OK(MovieExporterSetSampleDescription(exporter, first, kSoundMedia));
    EXPECT_EQ(MovieExporterSetSampleDescription(exporter, row.refused, kSoundMedia), row.answer);
    // A description for another medium is refused in every row and must leave the sound
    // description alone as well. It comes after the other refusal, so the export below covers
    // both.
    EXPECT_EQ(MovieExporterSetSampleDescription(exporter, first, kVideoMedia),
              Status::UnsupportedDescription);
    ASSERT_OK(ExportMovie(exporter, movie, path));
    std::vector<uint8_t> bytes = ReadFile(path);
    const MemorySoundFile file(bytes, SFM_READ);
    SF_INFO info{};
    sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, row.kept);
  }
}

// The sound-converter build describes the mix from the tracks' own descriptions, and takes what its mixer
// cannot as 16 bits.
TEST_F(SoundExporter, TheSoundConverterBuildDescribesTheMixFromTheTracks) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const StoredSound wide("in24"_4cc, 24, 2205);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Must(NewSoundDescription(wide.description)).get(), wide.bytes, 2205);
  for (const FourCC type : {"WAVE"_4cc, "AIFF"_4cc}) {
    SCOPED_TRACE(FourCCText(type));
    // No description or settings are given, so the format of the file follows from the exporter's
    // view of the movie alone.
    const OwnedComponent exporter = OpenSoundExporter(type, true);
    ASSERT_OK(ExportMovie(exporter, movie, path));
    std::vector<uint8_t> bytes = ReadFile(path);
    const MemorySoundFile file(bytes, SFM_READ);
    SF_INFO info{};
    sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(std::pair(info.samplerate, info.channels), std::pair(22050, 2));
    std::vector<int32_t> read(wide.read.size());
    ASSERT_EQ(sf_read_int(file, read.data(), std::ssize(read)), std::ssize(read));
    // Both sides are brought to their top 16 bits. Equality then says that the 24-bit samples were
    // cut to 16 bits and not rounded, since rounding would raise about half of them by one.
    for (int32_t& sample : read) sample >>= 16;
    std::vector<int32_t> top = wide.read;
    for (int32_t& sample : top) sample >>= 16;
    EXPECT_TRUE(read == top);
  }
}

// What the export does to a movie it does to a copy of the caller's, which keeps its audio copy policy and
// its settings.
TEST_F(SoundExporter, TheExportWorksOnACopyOfTheMovie) {
  const ScratchFolder folder;
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(4410));
  // The policy and the volume are set to values that can be told from the defaults, so that
  // finding them on the exported movie means they were copied.
  Must(SetPropertyOf<uint8_t>(movie, kAudioCopyPolicyProperty, 3));
  HostSetMovieVolume(movie, kFullVolume / 2);
  struct Seen {
    Movie movie = nullptr;
    uint8_t copyPolicy = 0;
    int16_t volume = 0;
  } seen;
  // The progress procedure is the way to see the movie being exported while the export runs. It
  // stores what it finds through its reference, and later calls overwrite earlier ones. Afterwards
  // the movie's pointer is just compared, not used, since the copy need not exist any longer.
  const auto proc = [](Movie exported, ProgressPhase, ProgressOperation, Fixed,
                       RefCon refCon) -> ShortStatus {
    auto& into = *static_cast<Seen*>(refCon);
    into.movie = exported;
    const Result<uint8_t> copyPolicy = PropertyOf<uint8_t>(exported, kAudioCopyPolicyProperty);
    into.copyPolicy = copyPolicy ? *copyPolicy : 0;
    into.volume = HostGetMovieVolume(exported);
    return Status::Ok;
  };
  const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc);
  ASSERT_OK(MovieExporterSetProgressProc(exporter, proc, &seen));
  ASSERT_OK(ExportMovie(exporter, movie, folder.file("sound.wav")));
  EXPECT_NE(seen.movie, nullptr);
  EXPECT_NE(seen.movie, movie.get());
  EXPECT_EQ(seen.copyPolicy, 3);
  EXPECT_EQ(seen.volume, kFullVolume / 2);
}

// The layouts that an AIFF file offers, 0x640001 to 0x7C0006, are offered before any movie is known.
TEST_F(SoundExporter, AnAiffDialogWithoutAMovieOffersTheFilesLayouts) {
  const OwnedComponent exporter = OpenSoundExporter("AIFF"_4cc, false, true);
  std::vector<std::string> texts;
  standin::StandInSetFormUser([&](Form& form) {
    for (const FormChoice& choice : RowOf(form, KV_CHANNELS_LIST).choices) texts.push_back(choice.text);
    return false;
  });
  bool cancelled = false;
  // Neither a movie nor a duration is given, so nothing but the file type can have supplied the
  // list. The low half of a layout's tag counts its channels, from 1 for 0x640001 to 6 for
  // 0x7C0006.
  ASSERT_OK(MovieExporterDoUserDialog(exporter, nullptr, nullptr, 0, 0, &cancelled));
  EXPECT_THAT(texts,
              ::testing::ElementsAre("Mono", "Stereo", "Quadraphonic (L R Ls Rs)", "5.0 (L R C Ls Rs)",
                                     "5.0 (C L R Ls Rs)", "5.1 (L R C LFE Ls Rs)", "5.1 (C L R Ls Rs LFE)"));
}

// The dialog lists the formats that the file type can hold and no others, and what is chosen there
// is what the exported file contains.
TEST_F(SoundExporter, TheAudioDialogOffersOnlyWhatTheFileHolds) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2 * 4410), 22050, 2);
  const std::tuple<FourCC, std::vector<std::string>, std::string, int> cases[] = {
      {"WAVE"_4cc, {"Linear PCM", "-"}, "Linear PCM", SF_FORMAT_PCM_24},
      {"ULAW"_4cc, {"Linear PCM", "-", "A-law 2:1", "mu-law 2:1"}, "A-law 2:1", SF_FORMAT_ALAW}};
  for (const auto& [type, offered, chosen, subformat] : cases) {
    for (const bool legacyFirst : {false, true}) {
      const OwnedComponent exporter = OpenSoundExporter(type);
      // The settings of the other path are restricted as well.
      if (legacyFirst) SettingsOf(exporter);
      Must(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, true));
      // The second run uses the same exporter after a choice has been confirmed. The list must be
      // offered whole again, so a choice made once does not narrow what can be chosen later.
      for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(FourCCText(type) + std::to_string(legacyFirst) + std::to_string(run));
        standin::StandInSetFormUser([&](Form& form) {
          std::vector<std::string> texts;
          for (const FormChoice& choice : RowOf(form, KV_FORMAT_LIST).choices) texts.push_back(choice.text);
          EXPECT_THAT(texts, ::testing::ElementsAreArray(offered));
          Choose(form, KV_FORMAT_LIST, chosen);
          Choose(form, KV_CHANNELS_LIST, "Mono");
          // The size is chosen for linear sound alone, and 24 bits are more than the movie's 16,
          // so the file can have them from nowhere but the dialog.
          if (subformat == SF_FORMAT_PCM_24) Choose(form, KV_SIZE_LIST, "24");
          return true;
        });
        // Starts as true, so the dialog has to clear it itself for the check below to pass.
        bool cancelled = true;
        ASSERT_OK(MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 600, &cancelled));
        EXPECT_FALSE(cancelled);
        ASSERT_OK(ExportMovie(exporter, movie, path));
        SF_INFO info{};
        // The movie holds 4410 stereo frames, 8820 samples. Reading 4410 samples back shows that
        // the choice of mono joined the two channels and kept the length.
        EXPECT_EQ(ReadShorts(ReadFile(path), &info).size(), 4410u);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, subformat);
      }
    }
  }
}

// Exporting one track with a reference to another as a source of sound gives two channels,
// although both tracks are mono. The other track is silent, so the first one's samples are
// expected unchanged on both sides.
TEST_F(SoundExporter, ATrackThatTakesSoundFromOthersIsMixedOnTwoChannels) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound.wav");
  const Samples sound = Noise(4410);
  const OwnedMovie movie = Must(NewMovie());
  const Track track = AddSoundTrack(movie, sound);
  const Track other = AddSoundTrack(movie, Samples(4410));
  // A track cannot be its own source. The index returned for the real reference below starts from
  // 1 and is the number by which it is looked up.
  EXPECT_EQ(HostAddTrackReference(track, track, kSoundSourceReference, nullptr), Status::BadParameter);
  int32_t index = 0;
  ASSERT_OK(HostAddTrackReference(track, other, kSoundSourceReference, &index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(HostGetTrackReference(track, kSoundSourceReference, 1), other);
  for (const bool converterBuild : {false, true}) {
    SCOPED_TRACE(converterBuild);
    // The movie is put at a time that the export would not leave it at by chance, so that the
    // check after the export can tell whether the time was restored.
    HostSetMovieTimeValue(movie, 17);
    const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, converterBuild);
    const FileSpec file = FileSpecOf(path);
    // The export is of the single track, from 0 to 120 units. That is 0.2 seconds, or 4410 frames
    // at 22050 Hz, the whole of the sound.
    ASSERT_OK(MovieExporterToFile(exporter, &file, movie, track, 0, 120));
    EXPECT_EQ(HostGetMovieTime(movie), 17) << "the time that reading moved is restored";
    SF_INFO info{};
    const Samples read = ReadShorts(ReadFile(path), &info);
    EXPECT_EQ(info.channels, 2);
    EXPECT_TRUE(read == Interleave(sound, sound));
  }
}

// The scale of floats is the description's to give, both to the mixer's decompressor and to the movie's mix.
TEST_F(SoundExporter, FloatsAreReadAtTheScaleThatTheirDescriptionGives) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound.wav");
  const Samples sound = Noise(4410);
  Bytes floats;
  for (const int16_t sample : sound) {
    // The samples are stored as floats without being divided, so they reach into the thousands
    // where floats usually stay within 1. The bytes are then written high byte first, as 'fl32'
    // has them.
    const auto bits = std::bit_cast<uint32_t>(static_cast<float>(sample));
    floats.insert(floats.end(),
                  {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
  }
  const OwnedHandle description = Must(NewSoundDescription(SoundDescription("fl32"_4cc, 22050, 1, 32)));
  // With a full scale of 32767, a stored 16384 stands for about half of the loudest level. The
  // result is measured as a ratio of signal to noise and not for equality, because ReadShorts
  // multiplies by 32768 and the two scales differ slightly.
  const FloatSampleScaling scaling{.fullScale = INT16_MAX};
  const OwnedHandle extension =
      Must(NewHandleFrom({reinterpret_cast<const uint8_t*>(&scaling), sizeof scaling}));
  ASSERT_OK(SetSoundExtension(description, kSoundInfoFloatScaling, extension));
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, description, floats, 4410);
  for (const bool converterBuild : {false, true}) {
    const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, converterBuild);
    ASSERT_OK(ExportMovie(exporter, movie, path));
    // Unscaled, nearly every sample would be clipped.
    EXPECT_GT(Snr(sound, ReadShorts(ReadFile(path))), 60) << converterBuild;
  }
}

// DV frames are decoded whole, so an edit that reaches only just into one leaves it out.
TEST_F(SoundExporter, TheMixerLeavesOutADvFrameThatAnEditOnlyJustReaches) {
  constexpr uint32_t kRate = 48000, kFrameSamples = 1920;  // at 25 frames a second
  constexpr size_t kFrameBytes = 144000;
  const ScratchFolder folder;
  const std::string path = folder.file("sound.wav");
  // Three frames of noise for 0.12 seconds of picture at 25 frames a second, so the sound fills
  // each frame written. The two sides use different noise, which would show them being exchanged.
  const Samples sound = Interleave(Noise(3 * kFrameSamples, 0.5, 1), Noise(3 * kFrameSamples, 0.5, 2));
  const ProgramRun dv = RunFfmpeg(
      "-f s16le -ac 2 -ar 48000 -i - -f lavfi -i color=d=0.12:s=720x576:r=25 -pix_fmt yuv420p -f dv -",
      AsBytes(sound));
  ASSERT_TRUE(dv.clean()) << dv.errors;
  ASSERT_GE(dv.output.size(), 2 * kFrameBytes);

  const OwnedMovie movie = Must(NewMovie());
  OwnedTrack track = Must(NewTrack(movie, 0, 0, kFullVolume));
  const Media media = Must(NewMedia(track, kSoundMedia, kRate));
  // What a description adds to its fixed part goes to the decompressor, which has no need of it here.
  SoundFormatDescriptionV1 fixedPart{SoundDescription(kVariableDvAudioFormat, kRate, 2)};
  fixedPart.base.version = 1;
  fixedPart.base.compressionId = kSoundVariablePackets;
  const OwnedHandle description = Must(NewSoundDescription(fixedPart));
  const OwnedHandle added = Must(NewHandleFrom(Bytes{1, 2, 3}));
  ASSERT_OK(SetSoundExtension(description, "dvcf"_4cc, added));
  ASSERT_OK(HostBeginMediaEdits(media));
  // Each media sample is one whole DV frame with the duration of its sound, 1920 units of the
  // media's scale. The first two frames are added, so the media has data beyond the end of the
  // edit.
  for (size_t frame = 0; frame < 2; ++frame) {
    const OwnedHandle data =
        Must(NewHandleFrom(ByteSpan(dv.output).subspan(frame * kFrameBytes, kFrameBytes)));
    ASSERT_OK(HostAddMediaSample(media, data, 0, kFrameBytes, kFrameSamples, description, 1, 0, nullptr));
  }
  ASSERT_OK(HostEndMediaEdits(media));
  // In the movie's scale of 600, 100 samples more than a frame.
  ASSERT_OK(HostInsertMediaIntoTrack(track, 0, 0, kFrameSamples + 100, kFixedOne));
  // The track belongs to the movie from here on. Giving up ownership keeps this variable from
  // disposing of it as well.
  static_cast<void>(track.release());

  const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, true);
  ASSERT_OK(ExportMovie(exporter, movie, path));
  const Samples read = ReadShorts(ReadFile(path));
  // The file holds the 1920 stereo frames of the first DV frame and nothing of the second, not
  // even silence in place of the 100 samples.
  EXPECT_TRUE(read == Samples(sound.begin(), sound.begin() + 2 * kFrameSamples));
}

// The file is checked in two ways: its resource part is decoded directly and the head compared,
// and the host's importer reads it into a new movie, whose sound must equal the original.
TEST_F(SoundExporter, ASystemSoundFileImportsBackExactly) {
  const ScratchFolder folder;
  const FileSpec file = FileSpecOf(folder.file("sound.sfil"));
  const Samples sound = Noise(2 * 4410);
  // A system sound file keeps little-endian samples as they are.
  const Bytes head =
      SoundResource(SoundDescription("sowt"_4cc, 22050, 2), 4410, {}, SoundHeaderForm::Compressed);
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, sound, 22050, 2);
  for (const bool converterBuild : {false, true}) {
    SCOPED_TRACE(converterBuild);
    const OwnedComponent exporter = OpenSoundExporter("sfil"_4cc, converterBuild);
    // The second export finds the file of the first, and starts it anew.
    for (int round = 0; round < 2; ++round)
      ASSERT_OK(MovieExporterToFile(exporter, &file, movie, nullptr, 0, 120));
    const standin::ResourceList resources = Must(standin::DecodeResourcePart(ReadFile(file.path)));
    // A single resource after two exports shows that the second one replaced the file's content
    // and did not add to it.
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(std::pair(resources[0].type, resources[0].id), std::pair("snd "_4cc, int16_t{128}));
    // The expected head was built without samples, so just that many bytes at the front of the
    // resource are compared. The samples are checked through the importer.
    EXPECT_TRUE(std::ranges::equal(ByteSpan(resources[0].data).first(head.size()), head));
    const OwnedComponent importer = Must(OpenDefault(kMovieImporterType, "sfil"_4cc));
    const OwnedMovie imported = Must(NewMovie());
    Track used = nullptr;
    TimeValue added = 0;
    uint32_t flags = 0;
    ASSERT_OK(MovieImporterImportFile(importer, &file, imported, nullptr, &used, 0, &added, 0, &flags));
    EXPECT_EQ(HostGetMovieTrackCount(imported), 1);
    EXPECT_EQ(ExtractSound(imported, 22050, 2), sound);
  }
}

// At the movie's 600 units a second, 250 frames at 22050 Hz last 6.8 units and 1001 at 48000 Hz 12.5125: the
// track lasts 7 and 13 units, 257 and 1040 frames, but its media holds no more than it holds.
TEST_F(SoundExporter, ATrackEndsWhereItsMediaEndsInBothBuilds) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound.wav");
  for (const auto& [rate, frames] : {std::pair(22050u, 250u), {48000u, 1001u}}) {
    const Samples sound = Noise(frames);
    const OwnedMovie movie = Must(NewMovie());
    AddSoundTrack(movie, sound, rate);
    for (const bool converterBuild : {false, true}) {
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(converterBuild));
      const OwnedComponent exporter = OpenSoundExporter("WAVE"_4cc, converterBuild);
      ASSERT_OK(ExportMovie(exporter, movie, path));
      SF_INFO info{};
      const Samples read = ReadShorts(ReadFile(path), &info);
      EXPECT_EQ(info.samplerate, static_cast<int>(rate));
      // Equality includes the length, so the file has exactly 250 or 1001 frames. A file as long
      // as the track would have 7 or 39 frames of silence at its end.
      EXPECT_TRUE(read == sound) << read.size() << " frames";
    }
  }
}

// The sound converter's mix goes in parts when it mixes more than one track; the second one here is silent.
TEST_F(SoundExporter, AdjacentSegmentsJoinToTheWholeInBothBuilds) {
  constexpr size_t kHeadSize = 84;
  const Samples sound = Noise(22050);
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    const OwnedMovie movie = Must(NewMovie());
    AddSoundTrack(movie, sound);
    if (build != kSoundMedia) AddSoundTrack(movie, Samples(22050));
    const OwnedComponent exporter =
        Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "snd "_4cc, build})));
    Bytes joined;
    // Eight parts of 75 units, 2756.25 frames each, so most boundaries fall between two frames.
    // The parts come from one exporter in order, and each boundary must be rounded alike as the
    // end of one part and the start of the next.
    for (TimeValue start = 0; start < 600; start += 75) {
      const OwnedHandle segment = Must(NewHandle());
      ASSERT_OK(MovieExporterToHandle(exporter, segment, movie, nullptr, start, 75));
      // Every part is a complete resource with a head of its own. The heads are cut off, so that
      // the joined samples can be compared with the sound as a whole.
      joined.insert(joined.end(), BytesOf(segment).begin() + kHeadSize, BytesOf(segment).end());
    }
    EXPECT_TRUE(ValuesIn<int16_t>(joined) == sound) << FourCCText(build);
  }
}

// Parts of a movie exported one after another into sound resources end on whole packets, each as near its
// own end as that allows, and join to the whole: a third of a second at 22050 Hz is 7350 frames, 115 packets
// of 64 frames of 'ima4', and parts of 75 units end at 2756, 5513 ... frames, after 44, 87 ... packets.
TEST_F(SoundExporter, SegmentsOfASoundResourceEndOnWholePacketsAndJoinToTheWholeInBothBuilds) {
  // 16-bit integers at 22050 Hz, and big-endian floats at 48000 Hz. The sound converter's mix goes in parts
  // when it mixes more than one track, so its movies have a silent one as well.
  const auto movieOf = [](bool floats, bool converterBuild) {
    OwnedMovie movie = Must(NewMovie());
    const uint32_t rate = floats ? 48000 : 22050;
    const Samples noise = Noise(2 * rate, 0.5);
    if (converterBuild) AddSoundTrack(movie, Samples(2 * rate), rate, 2);
    if (!floats) {
      AddSoundTrack(movie, noise, rate, 2);
      return movie;
    }
    Bytes data;
    for (const int16_t sample : noise) {
      // Dividing by 32768 loses nothing, as it changes just the exponent of the float, so the
      // floats are exact copies of the 16-bit noise.
      const auto bits = std::bit_cast<uint32_t>(static_cast<float>(sample) / 32768);
      data.insert(data.end(), {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
    }
    const OwnedHandle description = Must(NewSoundDescription(SoundDescription("fl32"_4cc, rate, 2, 32)));
    AddSoundTrack(movie, description, data, rate);
    return movie;
  };
  for (const bool floats : {false, true}) {
    const int64_t frames = floats ? 48000 : 22050;
    // 36.75 frames at 22050 Hz and 80 at 48000 Hz. The first makes boundaries fall between frames
    // and the second never does.
    const double framesPerUnit = static_cast<double>(frames) / 600;
    const OwnedHandle ima = Must(NewSoundDescription(SoundDescription("ima4"_4cc, frames, 2, 16)));
    const OwnedHandle linear = Must(NewSoundDescription(SoundDescription("twos"_4cc, frames, 2, 16)));
    for (const bool converterBuild : {false, true}) {
      const OwnedMovie movie = movieOf(floats, converterBuild);
      const auto resource = [&](ComponentInstance exporter, TimeValue start, TimeValue duration) {
        const OwnedHandle sound = Must(NewHandle());
        EXPECT_OK(MovieExporterToHandle(exporter, sound, movie, nullptr, start, duration));
        return Bytes(BytesOf(sound).begin(), BytesOf(sound).end());
      };
      // A packet of 'ima4' takes 34 bytes a channel, so 68 in stereo, and holds 64 frames. Linear
      // sound counts as packets of one frame of 4 bytes, so the same sums serve for both.
      for (const auto& [compressed, packetBytes, packetFrames] : {std::tuple(false, 4, 1), {true, 68, 64}}) {
        // The whole and each series of parts get a new exporter, because an exporter remembers
        // where its last part ended. One used before could start the next series from that place
        // and not from 0.
        const auto exporter = [&] {
          OwnedComponent opened = OpenSoundExporter("snd "_4cc, converterBuild);
          Must(MovieExporterSetSampleDescription(opened, compressed ? ima : linear, kSoundMedia));
          return opened;
        };
        const Bytes whole = resource(exporter().get(), 0, 600);
        // Rounds up, because a packet that holds any wanted frame is needed whole: 7350 frames
        // take 115 packets, although 114 of them hold 7296.
        const auto packetsTo = [&](int64_t frame) { return (frame + packetFrames - 1) / packetFrames; };
        ASSERT_GT(whole.size(), packetsTo(frames) * packetBytes);
        // The length of the head is what remains of the whole resource once its packets are taken
        // off. The assertion before it keeps this subtraction of unsigned numbers from going below
        // zero.
        const size_t head = whole.size() - packetsTo(frames) * packetBytes;
        // A third, a PAL frame and about an NTSC one, and a length of a fractional number of packets.
        for (const TimeValue length : {200, 75, 24, 20}) {
          SCOPED_TRACE(std::to_string(frames) + (converterBuild ? " Hz, sound converter, " : " Hz, ") +
                       (compressed ? "ima4, " : "linear, ") + std::to_string(length));
          const OwnedComponent segments = exporter();
          // The joined bytes begin with the head of the whole export, so the final comparison can
          // be made against that export directly. The parts' own heads are left out, since they
          // describe shorter sounds.
          Bytes joined(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(head));
          for (TimeValue start = 0; start < 600; start += length) {
            const Bytes part = resource(segments, start, length);
            const int64_t end = std::min<int64_t>(std::llround((start + length) * framesPerUnit), frames);
            // A part holds the packets up to its end less those up to its start. From 75 to 150
            // units the frames are 2756 and 5513, in 44 and 87 packets, so the part has 43. Taking
            // the difference of two rounded counts keeps the sum over all parts right.
            const int64_t packets = packetsTo(end) - packetsTo(std::llround(start * framesPerUnit));
            EXPECT_EQ(part.size(), head + packets * packetBytes) << "from " << start;
            joined.insert(joined.end(), part.begin() + static_cast<ptrdiff_t>(head), part.end());
          }
          EXPECT_TRUE(joined == whole);
        }
      }
    }
  }
}

// A part of 'ima4' from 0 to 200 units at 22050 Hz ends at frame 7360, unit 200.27. One from 205 goes on from
// there to frame 11025 in 58 packets, ending at frame 11072, unit 301.28; one from 307 starts anew at frame
// 11282 and takes 54 packets to frame 14700. The sound converter goes in parts only when it mixes more than
// one track: with one, the part from 205 starts at its own frame, 7534, and takes 55 packets to frame 11025.
TEST_F(SoundExporter, APartGoesOnFromTheLastOnlyWithinFiveUnitsOfItsEnd) {
  const OwnedHandle ima = Must(NewSoundDescription(SoundDescription("ima4"_4cc, 22050, 2, 16)));
  const struct {
    bool converterBuild;
    int tracks;
    size_t secondPackets;
  } rows[] = {{false, 1, 58}, {false, 2, 58}, {true, 1, 55}, {true, 2, 58}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.converterBuild) + ", " + std::to_string(row.tracks) + " tracks");
    const OwnedMovie movie = Must(NewMovie());
    AddSoundTrack(movie, Noise(2 * 22050, 0.5), 22050, 2);
    if (row.tracks == 2) AddSoundTrack(movie, Samples(2 * 22050), 22050, 2);
    const OwnedComponent exporter = OpenSoundExporter("snd "_4cc, row.converterBuild);
    ASSERT_OK(MovieExporterSetSampleDescription(exporter, ima, kSoundMedia));
    std::vector<size_t> sizes;
    // The second part starts 4.73 units after the real end of the first, unit 200.27, and the
    // third 5.72 after that of the second, unit 301.28. The pair lies on either side of the five
    // units.
    for (const auto& [start, duration] : {std::pair(0, 200), {205, 95}, {307, 93}}) {
      const OwnedHandle sound = Must(NewHandle());
      ASSERT_OK(MovieExporterToHandle(exporter, sound, movie, nullptr, start, duration));
      sizes.push_back(BytesOf(sound).size());
    }
    // The head is worked out from the first part, which ends after 115 packets: 7350 frames
    // rounded up to 7360. The other two sizes are then measured against it. Going on from packet
    // 115 to frame 11025, in packet 173, makes the 58.
    const size_t head = sizes[0] - 115 * 68;
    EXPECT_THAT(sizes,
                ::testing::ElementsAre(head + 115 * 68, head + row.secondPackets * 68, head + 54 * 68));
  }
}

// Silence from an empty edit and a lowered track volume have to reach the file in linear and
// logarithmic formats alike, and the format must survive a round of settings being taken and given
// back.
TEST_F(SoundExporter, EmptyEditsAndVolumeReachEveryFormatInBothBuilds) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  const Track track = AddSoundTrack(movie, Tone(22050, 440, 22050, 0.8));
  // The 300 units put in at the start are half a second, the 11025 frames of silence with which
  // the expected sound begins. Half the track volume turns the tone's 0.8 into 0.4.
  Must(HostInsertEmptyTrackSegment(track, 0, 300));
  HostSetTrackVolume(track, kFullVolume / 2);
  Samples expected(11025);
  std::ranges::copy(Tone(22050, 440, 22050, 0.4), std::back_inserter(expected));
  const std::tuple<FourCC, FourCC, int> cases[] = {{"WAVE"_4cc, "raw "_4cc, 8},  {"WAVE"_4cc, "in24"_4cc, 24},
                                                   {"ULAW"_4cc, "raw "_4cc, 8},  {"ULAW"_4cc, "ulaw"_4cc, 16},
                                                   {"AIFF"_4cc, "alaw"_4cc, 16}, {"AIFF"_4cc, "raw "_4cc, 8}};
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    for (const auto& [type, format, bits] : cases) {
      SCOPED_TRACE(FourCCText(build) + FourCCText(type) + FourCCText(format));
      const OwnedComponent exporter =
          Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, type, build})));
      const OwnedHandle description = Must(NewSoundDescription(SoundDescription(format, 22050, 1, bits)));
      ASSERT_OK(MovieExporterSetSampleDescription(exporter, description, kSoundMedia));
      const OwnedAtomContainer settings = SettingsOf(exporter);
      // The exporter gets back the settings it has just given, so the export depends on the atoms
      // holding the described format and not on the description alone.
      ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
      ASSERT_OK(ExportMovie(exporter, movie, path));
      std::vector<uint8_t> bytes = ReadFile(path);
      const MemorySoundFile file(bytes, SFM_READ);
      Samples read(expected.size());
      read.resize(sf_read_short(file, read.data(), std::ssize(read)));
      // One bound serves 8-bit, logarithmic and 24-bit sound, so it is set for the coarsest of
      // them. A missing edit or a wrong volume would still fall far below it.
      EXPECT_GT(Snr(expected, read), 30);
    }
  }
}

// When memory or the disk fails at any point, the export either reports it or still writes the
// complete file. A cancel through the progress procedure has to come back as an error too.
TEST_F(SoundExporter, AFailureOrACancelIsNeverReportedAsSuccess) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(22050));
  for (const FourCC build : {kSoundMedia, "smgr"_4cc}) {
    SCOPED_TRACE(FourCCText(build));
    const OwnedComponent exporter =
        Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "WAVE"_4cc, build})));
    const auto run = [&] { return ExportMovie(exporter, movie, path); };
    ASSERT_OK(run());
    // The file of an undisturbed export serves as the measure for the runs that follow.
    const Bytes whole = ReadFile(path);
    for (const auto kind : {standin::Fallible::Allocation, standin::Fallible::Write}) {
      FailEachInTurn(kind, run,
                     [&](Status status) { EXPECT_TRUE(status != Status::Ok || ReadFile(path) == whole); });
    }

    ProgressLog progress;
    ASSERT_OK(MovieExporterSetProgressProc(exporter, ProgressLog::Proc, &progress));
    ASSERT_OK(run());
    EXPECT_TRUE(progress.isOrderly());
    // The exporter holds the address of this log, so it is reset in place and need not be set
    // again. The second call is now answered with a cancel.
    progress = {.cancelAtCall = 2};
    EXPECT_EQ(run(), Status::UserCancelled);
  }
}

// The sound converter's dialog is first cancelled and then confirmed with the same choice, on the
// same exporter. The file must keep its default after the first and change after the second.
TEST_F(SoundExporter, TheDialogsChoiceReachesTheFile) {
  constexpr int16_t kCompressor = 13;
  const ScratchFolder folder;
  const std::string path = folder.file("sound");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2205));
  const OwnedComponent exporter =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "ULAW"_4cc, "smgr"_4cc})));
  DialogScript script;
  for (const bool confirms : {false, true}) {
    script.choose(kCompressor, "A-law 2:1").click(confirms ? kOkButton : kCancelButton);
    // Starts as the opposite of what is expected, so the check fails if the dialog does not set
    // it.
    bool cancelled = confirms;
    ASSERT_OK(MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 600, &cancelled));
    EXPECT_EQ(cancelled, !confirms);
    ASSERT_OK(ExportMovie(exporter, movie, path));
    constexpr size_t kEncodingOffset = 12;
    constexpr uint32_t kMuLaw = 1;  // the default of this file type
    constexpr uint32_t kALaw = 27;
    // The encoding is the fourth number of the head, after the letters, the head's length and the
    // data's length. The bytes of the temporary file copy stay valid until the end of this whole
    // expression, which is as long as they are needed.
    EXPECT_EQ(LoadBig<uint32_t>(&ReadFile(path).at(kEncodingOffset)), confirms ? kALaw : kMuLaw);
  }
}

// The encoder takes the cookie of the codec that the file is described with. Audio settings made for another
// codec would outlast high-resolution sound being turned off again, and their cookie make this codec's
// encoder refuse the export; settings of HVK2, which the host codes but does not decode, are refused as a
// description that the host cannot decode is, and their instance goes.
TEST_F(SoundExporter, TheEncoderTakesTheCookieOfTheDescribedCodec) {
  const ScratchFolder folder;
  const std::string path = folder.file("sound.aif");
  const OwnedMovie movie = Must(NewMovie());
  AddSoundTrack(movie, Noise(2 * 22050, 0.5), 22050, 2);
  const OwnedComponent exporter = OpenSoundExporter("AIFF"_4cc, false, true);
  const OwnedComponent chooser = Must(OpenDefault(kStdCompressionType, kStdAudioSubtype));
  // The settings are made in an instance apart from the exporter, so they arrive as a client's
  // atoms would and the exporter has had no part in choosing the codec.
  ASSERT_OK(SetProperty(chooser, kStdAudioClass, kAudioOutputFormat,
                        AudioStreamFormat{22050, "HVK2"_4cc, 0, 0, 0, 0, 2, 0}));
  OwnedAtomContainer atoms;
  ASSERT_OK(StdCompressionGetSettingsAsAtomContainer(chooser, atoms.out()));
  EXPECT_EQ(MovieExporterSetSettingsFromAtomContainer(exporter, atoms.get()), Status::ComponentNotFound);
  // An export right after the refusal shows that the exporter is still usable with high resolution
  // on, in spite of the settings it turned down.
  ASSERT_OK(ExportMovie(exporter, movie, path));
  // The same exporter is used further, so anything that the refused settings had left in it would
  // still be there when 'ima4' is encoded.
  ASSERT_OK(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, false));
  const OwnedHandle ima = Must(NewSoundDescription(SoundDescription("ima4"_4cc, 22050, 2, 16)));
  ASSERT_OK(MovieExporterSetSampleDescription(exporter, ima, kSoundMedia));
  ASSERT_OK(ExportMovie(exporter, movie, path));
  const std::string probe =
      "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 ";
  // An outside program names the codec, the rate and the channels, so the check does not rest on
  // the host's own reading of its files.
  EXPECT_EQ(RunProgram(probe + "'" + path + "'").text(), "adpcm_ima_qt,22050,2\n");
}

}  // namespace
}  // namespace kv::test
