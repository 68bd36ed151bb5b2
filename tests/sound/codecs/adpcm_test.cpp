/*
 * Checks the decoding of MS and DVI ADPCM, first against libsndfile on files from two outside
 * encoders, then on blocks built by hand. A wave list carries the format block that tells a codec
 * its channels, block size and frames per block. Without one the codec keeps its default geometry,
 * 500 frames in 256 bytes for MS and 2041 in 1024 for DVI. Several tests rely on those defaults,
 * so they pass no list at all.
 */
#include "sound_test.h"
#include "support/random.h"
#include "support/sndfile_memory.h"

namespace kv::test {
namespace {

using Adpcm = HostTest;

constexpr FourCC kMs = kMsAdpcmFormat;
constexpr FourCC kDvi = kDviAdpcmFormat;

Bytes EncodedBySndfile(FourCC format, const Samples& sound, int channels) {
  Bytes wave;
  const int coding = format == kMs ? SF_FORMAT_MS_ADPCM : SF_FORMAT_IMA_ADPCM;
  // The count is in single samples and not in frames, so the size of the interleaved sound fits
  // for stereo too. The temporary file object is gone at the end of this statement, before the
  // wave is returned.
  sf_write_short(MemorySoundFile(wave, SFM_WRITE, {0, 22050, channels, SF_FORMAT_WAV | coding}), sound.data(),
                 std::ssize(sound));
  return wave;
}

Bytes EncodedByFfmpeg(FourCC format, const Samples& sound, int channels) {
  const ScratchFolder folder;
  const std::string coding = format == kMs ? "adpcm_ms " : "adpcm_ima_wav ";
  // ffmpeg writes to a file because a WAV header holds sizes that are known only at the end, and a
  // pipe cannot be wound back to fill them in.
  EXPECT_TRUE(
      RunFfmpeg("-f s16le -ac " + std::to_string(channels) + " -i - -c:a " + coding + folder.file("a.wav"),
                AsBytes(sound))
          .clean());
  return ReadFile(folder.file("a.wav"));
}

TEST_F(Adpcm, BlocksFromOutsideEncodersDecodeAsLibsndfileDecodesThem) {
  for (const FourCC format : {kMs, kDvi}) {
    for (uint16_t channels : {1, 2}) {
      for (const auto encode : {EncodedBySndfile, EncodedByFfmpeg}) {
        Samples sound = Music(9000, channels);
        // Loud noise in the middle of the music forces large jumps, which smooth sound would not
        // ask of the step adaptation.
        std::ranges::copy(Noise(2000, 1.0), sound.begin() + 3000);
        Bytes wave = encode(format, sound, channels);
        // The input arrives in pieces of 5000 bytes, which is no multiple of 256 or 1024, so
        // blocks can be split between two pieces.
        const SoundConversion conversion{SoundFormat(format, channels),
                                         SoundFormat(kNative, channels),
                                         FormatBlockList(format, WaveChunk(wave, "fmt "_4cc)),
                                         {},
                                         5000};
        Samples decoded = FromBytes<int16_t>(Must(conversion.run(WaveChunk(wave, "data"_4cc))));
        // The last block is decoded whole and may hold padding behind the sound, so the result may
        // be longer and is cut to length.
        ASSERT_GE(decoded.size(), sound.size());
        decoded.resize(sound.size());
        // The original sound is overwritten with what libsndfile decodes. The coding is lossy, so
        // the two decoders are compared with each other and not with the input.
        sf_read_short(MemorySoundFile(wave, SFM_READ), sound.data(), std::ssize(sound));
        EXPECT_TRUE(decoded == sound) << format << ", " << channels << " channels";
      }
    }
  }
}

// The fields from frames on have defaults. pairsPresent copies pairs and so must be declared after
// it; giving both makes a block that claims more coefficient pairs than it carries.
struct FormatBlock {
  FourCC format;
  uint16_t channels, blockAlign, frames = 0, pairs = 7, pairsPresent = pairs;

  Bytes list() const {
    ByteBuilder block;
    block.little<uint16_t>(format & 0xFFFF).little<uint16_t>(channels).fill(8).little<uint16_t>(blockAlign);
    block.little<uint16_t>(4).fill(2).little<uint16_t>(frames).little<uint16_t>(pairs);
    // Each pair takes 4 bytes. Bytes of 0x80 make every coefficient -32640, close to the lowest
    // 16-bit value, which strains the arithmetic in the noise test.
    return FormatBlockList(format, block.fill(4 * pairsPresent, 0x80).written());
  }
};

TEST_F(Adpcm, ADamagedListIsRefusedAndChangesNothing) {
  // Each row breaks a limit. An MS mono block has a 7-byte header with 2 samples and then 2
  // samples a byte, so 256 bytes hold 2 + 2 * 249 = 500 frames and 501 is one too many. A stereo
  // DVI block of 12 bytes has an 8-byte header and only half of the 8 bytes that a group for both
  // channels takes.
  const FormatBlock damaged[] = {
      {kMs, 0, 256, 500},
      {kMs, 3, 2048, 100},
      {kMs, 1, 256, 0},
      {kMs, 1, 2048, 2049},
      {kMs, 1, 256, 501},
      {kMs, 1, 128, 100, 40},
      {kMs, 1, 128, 100, 7, 6},
      {kDvi, 0, 256},
      {kDvi, 3, 252},
      {kDvi, 1, 3},
      {kDvi, 2, 12},
      {kDvi, 1, 4100},
      {kDvi, 2, 4104},
      {kDvi, 1, 32772},
  };
  for (const FormatBlock& block : damaged) {
    SCOPED_TRACE(&block - damaged);
    const OwnedComponent codec = Must(OpenDefault(kSoundDecompressorType, block.format));
    for (const Bytes& list : {block.list(), FormatBlockList(block.format, Bytes(9)), PcmWaveList(kRaw, {})}) {
      EXPECT_EQ(SoundComponentSetInfo(codec, nullptr, kSoundInfoWaveList, list.data()), Status::WrongFormat);
    }
    // A list without a format block is accepted, but like the refused ones it must leave the
    // default geometry in place.
    EXPECT_OK(SoundComponentSetInfo(codec, nullptr, kSoundInfoWaveList, Bytes{0, 0, 0, 4}.data()));
    EXPECT_EQ(InfoOf(codec).samplesPerPacket, block.format == kMs ? 500 : 2041);
    EXPECT_EQ(InfoOf(codec).bytesPerFrame, block.format == kMs ? 256 : 1024);
  }
}

TEST_F(Adpcm, NoiseInTheMostAwkwardBlocksStaysInBounds) {
  // The smallest and largest blocks that are accepted. An MS block of 7 bytes is all header and
  // gives 2 frames; a DVI block of 4099 bytes gives 1 + 2 * 4095 = 8191.
  const FormatBlock extremes[] = {{kMs, 1, 7, 2},  {kMs, 1, 8, 3},        {kMs, 2, 2060, 2048},
                                  {kDvi, 1, 4, 1}, {kDvi, 1, 4099, 8191}, {kDvi, 2, 4096, 4089}};
  for (const FormatBlock& block : extremes) {
    Bytes blocks = Random().bytes(3 * block.blockAlign);
    // In an MS block these bytes select the predictor, for stereo one per channel. Random values
    // would mostly be unknown predictors, whose blocks come out silent without being decoded.
    for (size_t at = 0; at < blocks.size(); at += block.blockAlign) blocks[at] = blocks[at + 1] = 1;
    const SoundConversion conversion{SoundFormat(block.format, block.channels),
                                     SoundFormat(kNative, block.channels), block.list()};
    EXPECT_EQ(Must(conversion.run(blocks)).size(), 3u * block.frames * block.channels * 2);
  }
}

TEST_F(Adpcm, MonoGeometryCannotServeAStereoSource) {
  for (const FourCC format : {kMs, kDvi}) {
    SoundLinkUnderTest link(kSoundDecompressorType, format);
    link.queue(SoundFormat(format, 2), 2041, Bytes(1024));
    EXPECT_EQ(link.pull().status(), Status::BadParameter);
  }
}

TEST_F(Adpcm, MsBlocksFromAnUnknownPredictorOnAreSilent) {
  // Predictor 0 repeats the last sample, 0x0101, while the codes are 0.
  Bytes block(256);
  // These bytes are the two starting samples of an MS mono block, so both are 0x0101.
  std::fill_n(&block[3], 4, 1);
  Bytes blocks;
  for (int i = 0; i < 7; ++i) blocks.insert(blocks.end(), block.begin(), block.end());
  // Predictors run from 0 to 6, so the sixth block has the first number that is unknown.
  blocks[5 * 256] = 7;

  SoundLinkUnderTest link(kSoundDecompressorType, kMs);
  SoundDataRecord format = SoundFormat(kMs);
  format.sampleSize = 8;  // the output's size counts, not this one
  const SoundDataRecord& source = link.queue(format, 3999, blocks).data;
  EXPECT_EQ(WordsOf(Must(link.pull())), Samples(2000, 0x0101));
  // The second pull covers the last three blocks. The fifth still sounds, the sixth is damaged,
  // and the seventh is silent too although nothing is wrong with it.
  Samples expected(500, 0x0101);
  expected.resize(1500);
  EXPECT_EQ(WordsOf(Must(link.pull())), expected);
  // The record claimed 3999 frames and the seven blocks gave 3500, which leaves 499.
  EXPECT_EQ(source.sampleCount, 499u);
}

TEST_F(Adpcm, DviMakesBytesUntilAskedForWordsAndCanReadFromTheEnd) {
  SoundLinkUnderTest link(kSoundDecompressorType, kDvi);
  Bytes blocks(2048);
  blocks[1] = 0x11;
  blocks[1024 + 1] = 0x22;
  blocks[1024 + 2] = 120;  // counts as 88, whose code 0 adds 4095
  SoundDataRecord format = SoundFormat(kDvi);
  format.flags = kSoundFromTheEnd;
  link.queue(format, 2 * 2041 + 5, blocks);

  const uint8_t* bytes = Must(link.pull())->buffer;
  // The last block comes first. It starts at 0x2200, and the next sample is 0x2200 + 4095 =
  // 0x31FF. The high bytes 0x22 and 0x31 become 0xA2 and 0xB1 as unsigned bytes centred on 0x80.
  EXPECT_THAT(Bytes(bytes, bytes + 2), ElementsAre(0xA2, 0xB1));
  ASSERT_OK(link.setOutput(SoundFormat(kNative)));
  EXPECT_EQ(WordsOf(Must(link.pull())), Samples(2041, 0x1100));
  // The record claims 5 frames more than its two blocks hold, and those yield nothing.
  EXPECT_EQ(Must(link.pull())->sampleCount, 0u);
}

}  // namespace
}  // namespace kv::test
