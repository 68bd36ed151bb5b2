/*
 * Compresses generated sounds with the HVK2 codec and checks what comes out, by direct conversion
 * and inside exported movie files. Stream is the common model: from channel count, sample rate and
 * bit rate it derives the block and packet sizes, builds the matching settings list and cuts the
 * output into packets for Hvk2Parser. The expected sizes are thus computed here and not asked of
 * the codec. Rebuild turns parsed tones back into samples, and ExportAndCheck holds a written
 * file's description, duration and packet count against the same Stream.
 */
#include <cmath>
#include <numbers>

#include "base/atoms.h"
#include "base/numeric.h"
#include "host/components.h"
#include "host/memory.h"
#include "host/movie_files.h"
#include "host/properties.h"
#include "host/wave_list.h"
#include "sound/hvk2/hvk2_levels.h"
#include "sound/hvk2/hvk2_parser.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"
#include "support/test_sounds.h"

namespace kv::test {
namespace {

using std::numbers::pi;
using Hvk2 = HostTest;

constexpr FourCC kHvk2 = "HVK2"_4cc;

// The parameters go in as big-endian 32-bit values, in the order version-like 1, channels, rate,
// bit rate, block, block / 16, packet size. The list ends with an atom that is nothing but its
// 8-byte header.
Bytes WaveList(std::initializer_list<int32_t> parameters) {
  ByteBuilder list;
  WriteFlatAtom(list, "frma"_4cc, [&] { list.big<FourCC>(kHvk2); });
  WriteFlatAtom(list, "HVCA"_4cc, [&] {
    for (const int32_t value : parameters) list.big<int32_t>(value);
  });
  return list.big<uint32_t>(8).fill(4).take();
}

struct Stream {
  // The bounds belong to the larger block: 16000 Hz already takes 2048 samples and 32000 Hz takes
  // 4096.
  int block() const { return rate < 16000 ? 1024 : rate < 32000 ? 2048 : 4096; }
  // The bits of one block are rounded down to whole 16-bit words. 24000 * 4096 / 44100 = 2229
  // bits, / 16 = 139 words, * 2 = 278 bytes. The channel count plays no part, so the bit rate is
  // that of all channels together.
  int packetSize() const { return bitRate * block() / rate / 16 * 2; }

  Bytes compress(const Samples& sound, uint32_t pieceBytes = 1 << 16) const {
    const SoundConversion conversion{
        SoundFormat("sowt"_4cc, channels, rate),
        SoundFormat(kHvk2, channels, rate),
        {},
        WaveList({1, channels, rate, bitRate, block(), block() / 16, packetSize()}),
        pieceBytes};
    return Must(conversion.run(AsBytes(sound)));
  }

  // A fresh parser takes each packet, so no packet may depend on the one before it. A remainder
  // fails the expectation but does not stop the parsing of the whole packets in front of it.
  std::vector<ParsedPacket> parse(ByteSpan bytes) const {
    std::vector<ParsedPacket> packets;
    EXPECT_EQ(bytes.size() % packetSize(), 0u);
    for (; std::ssize(bytes) >= packetSize(); bytes = bytes.subspan(packetSize())) {
      packets.push_back(Hvk2Parser(channels, rate, bitRate).parse(bytes.first(packetSize())));
    }
    return packets;
  }

  int channels = 1;
  int rate = 44100;
  int bitRate = 24000;
};

// Tones in plain sines, under the window that their overlapping frames add up to on average.
std::vector<double> Rebuild(const Stream& stream, const std::vector<ParsedPacket>& packets, int channel) {
  // Three blocks more than the packets cover, because a tone starts at an offset into its packet's
  // block and can run on past the block's end.
  std::vector<double> sound((packets.size() + 3) * stream.block());
  for (size_t p = 0; p < packets.size(); ++p) {
    for (const ParsedTone& tone : packets[p].tones) {
      // The channel test sits in the loop condition, so tones of the other channel add nothing.
      for (int n = 0; tone.channel == channel && n < tone.size; ++n) {
        const double arch = std::sin(pi * n / tone.size);
        const double window = tone.size == stream.block() / 8 ? arch : 4 / pi * arch * arch;
        // Tones overlap, hence the sum. The bin counts cycles over the tone's length, taken at its
        // middle by the added half, and the phase counts eighths of a turn.
        sound[p * stream.block() + stream.block() / 8 + tone.time + n] +=
            2 * hvk2::AmplitudeOf(tone.amplitude) * window *
            std::sin(2 * pi * ((tone.bin + 0.5) * n / tone.size + tone.phase / 8.0));
      }
    }
  }
  return sound;
}

TEST_F(Hvk2, EveryPacketParsesExactly) {
  constexpr int kRates[] = {8000, 22050, 44100, 65535};
  int turn = 0;
  for (const int bitRate : {8000, 10000, 12000, 16000, 20000, 24000, 32000, 40000, 48000}) {
    for (const int channels : {1, 2}) {
      // Turns 0 to 8 and 9 to 17 walk through the same rates, and as 9 is odd, each rate index
      // meets the other channel count the second time: turn 0 is 8000 Hz in mono, turn 9 is 8000
      // Hz in stereo. With % 4 alone, 8000 Hz would come in mono only.
      const Stream stream{channels, kRates[turn++ % 9 % 4], bitRate};
      SCOPED_TRACE(std::to_string(bitRate) + " bit/s, " + std::to_string(stream.rate) + " Hz");
      // Silence, a sweep, and noise in bursts, which makes the costliest envelopes.
      const size_t block = stream.block();
      Samples sound(2 * block);
      std::ranges::copy(Sweep(block, 200, 3000, stream.rate), std::back_inserter(sound));
      // The growing size is the position: one eighth of a block in three is noise and two are
      // silent. The noise starts at eighth 24, which is a burst, and the next one is 27. The 5
      // samples left out make the last block a partial one.
      for (const int16_t sample : Noise(2 * block - 5, 1))
        sound.push_back(sound.size() * 8 / block % 3 == 0 ? sample : 0);
      const auto packets = stream.parse(
          stream.compress(channels == 1 ? sound : Interleave(sound, Samples(sound.rbegin(), sound.rend()))));
      // Two blocks of silence, one of sweep and two of noise, the last 5 samples short, still make
      // five packets. The assertion must be fatal because packets[2] is read next.
      ASSERT_EQ(packets.size(), 5u);
      // At the highest sample rate the envelopes can take a whole packet.
      EXPECT_TRUE(!packets[2].tones.empty() || stream.rate == 65535);
    }
  }
}

TEST_F(Hvk2, TheTightestPacketsHoldTheirEnvelopes) {
  // The packet has 8001 * 4096 / 65535 = 500 bits, so 31 words or 62 bytes for both channels.
  const Stream stream{2, 65535, 8001};
  Samples sound = Noise(8 * 4096, 1);
  // 1024 interleaved samples are 512 frames, an eighth of a block. The shifts run 0, 7, 14, 6, 13
  // and so on, so the level jumps at each of these steps and the envelopes stay expensive.
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(sound[i] >> (i / 1024 * 7 % 15));
  // The 8 * 4096 samples are read as stereo, which leaves 4 * 4096 frames.
  EXPECT_EQ(stream.parse(stream.compress(sound)).size(), 4u);
}

TEST_F(Hvk2, TheTonesRebuildTheSound) {
  const Stream stream{2, 22050, 48000};
  const size_t frames = 10 * stream.block();
  // The two channels differ in pitch and level, so tones assigned to the wrong channel would ruin
  // both ratios below.
  const std::array sounds{Tone(frames, 440, stream.rate), Tone(frames, 6001, stream.rate, 0.1)};
  const auto packets = stream.parse(stream.compress(Interleave(sounds[0], sounds[1])));

  const ParsedTone loudest = std::ranges::max(packets[4].tones, {}, &ParsedTone::amplitude);
  // A frequency falls at frequency * size / rate cycles. For a tone of 2048 samples, 440 Hz would
  // be at 40.9, and bin 40 with its middle at 40.5 is near enough. The quieter 6001 Hz tone must
  // not win the maximum.
  EXPECT_NEAR(loudest.bin + 0.5, 440.0 * loudest.size / stream.rate, 1);
  for (const int channel : {0, 1}) {
    Samples rebuilt;
    for (const double sample : Rebuild(stream, packets, channel))
      rebuilt.push_back(ClampToInt16(static_cast<int>(sample)));
    // Leaves out the first two and the last two of the ten blocks, where the sound starts and
    // stops. The span points into its argument, which has to outlive it.
    const auto middle = [&](const Samples& sound) {
      return std::span(sound).subspan(2 * stream.block(), 6 * stream.block());
    };
    EXPECT_GT(Snr(middle(sounds[channel]), middle(rebuilt)), 12) << channel;
  }
}

TEST_F(Hvk2, LevelsFollowNoiseAndCutsDoNotMatter) {
  const Stream stream;
  Samples sound = Noise(8 * 4096, 0.4);
  std::transform(sound.begin() + 4 * 4096, sound.end(), sound.begin() + 4 * 4096,
                 [](int sample) { return sample / 16; });
  const Bytes bytes = stream.compress(sound);
  // 1234 bytes are 617 samples, which do not divide a block of 4096, so blocks have to be put
  // together across pieces without changing a byte.
  EXPECT_EQ(stream.compress(sound, 1234), bytes);
  const auto packets = stream.parse(bytes);
  // A sixteenth of the amplitude is 24 dB less, and 8 steps for it make a step 3 dB. Packets 1 and
  // 6 lie well inside the loud and the quiet half, which meet at packet 4.
  EXPECT_NEAR(packets[1].envelopes[7][3] - packets[6].envelopes[7][3], 8, 1);  // 24 dB

  // 100 samples are far less than a block, yet they must yield a packet, or the index would have
  // nothing to read.
  const ParsedPacket silence = stream.parse(stream.compress(Samples(100)))[0];
  EXPECT_TRUE(silence.tones.empty());
  EXPECT_THAT(silence.envelopes, ::testing::Each(std::array<int, 8>{}));
}

TEST_F(Hvk2, TheCodesAndTheFilterBankAreTheFormats) {
  const hvk2::Hvk2HuffmanTable& table = hvk2::HuffmanTableOf(hvk2::CodeTable::SegmentLength);
  // Symbol n is written as n ones and a zero: symbol 3 has code 7 in 4 bits, 0111. The escape's 31
  // is five ones, the pattern that these five codes leave free.
  for (int symbol = 0; symbol < 5; ++symbol)
    EXPECT_EQ(std::pair(table.symbols[symbol].code, table.symbols[symbol].length),
              std::pair((1u << symbol) - 1, symbol + 1));
  EXPECT_EQ(table.escape.code, 31u);

  // The standard's window passes a sub-band whole and keeps 90 dB of it from all but its neighbours.
  hvk2::Hvk2FilterBank bank;
  std::array<double, 32> energies{};
  // The first 16 steps feed 512 samples to fill the bank's history and are not counted. The other
  // 400 are summed and divided by 200, as a sine of amplitude 1 has a mean square of a half, so a
  // band that passes it whole comes to 1.
  for (int step = 0; step < 16 + 400; ++step) {
    hvk2::Hvk2FilterBank::Samples input;
    // The sine lies at 9.45 band widths, inside band 9, and 32 * step + i keeps its phase running
    // from step to step.
    for (int i = 0; i < 32; ++i) input[i] = static_cast<float>(std::sin(pi * 9.45 / 32 * (32 * step + i)));
    const auto output = bank.step(input);
    for (int band = 0; step >= 16 && band < 32; ++band) energies[band] += output[band] * output[band] / 200;
  }
  EXPECT_NEAR(energies[9], 1, 0.01);
  // 1e-9 of the energy is 90 dB down. Bands 8 and 10 are exempt.
  for (int band = 0; band < 32; ++band) EXPECT_TRUE(std::abs(band - 9) <= 1 || energies[band] < 1e-9) << band;
}

TEST_F(Hvk2, ParametersAreDerivedAndCheckedAndTheDialogSetsTheBitRate) {
  const OwnedComponent codec = Must(OpenDefault(kSoundCompressorType, kHvk2));
  const auto list = [&] {
    OwnedHandle handle;
    Must(SoundComponentGetInfo(codec, nullptr, "evaw"_4cc, handle.out()));
    return Bytes(BytesOf(handle).begin(), BytesOf(handle).end());
  };
  const auto set = [&](FourCC code, uint32_t value) {
    return SoundComponentSetInfo(codec, nullptr, code, &value);
  };
  const auto setList = [&](const Bytes& bytes) {
    return SoundComponentSetInfo(codec, nullptr, "wave"_4cc, bytes.data());
  };
  EXPECT_EQ(ComponentRegister(codec), Status::Ok);

  EXPECT_EQ(set("cpct"_4cc, 3), Status::BadParameter);
  // The rate is passed as 16.16 fixed point, hence the shift.
  for (const uint32_t rate : {0, 1000}) EXPECT_EQ(set("cprt"_4cc, rate << 16), Status::BadParameter);
  // Here the block does not fit the rate, in the next list the bit rate is out of range, and the
  // third list stops after three parameters, which is an error of the atom and not of a value.
  EXPECT_EQ(setList(WaveList({1, 2, 44100, 24000, 8192, 256, 278})), Status::BadParameter);
  EXPECT_EQ(setList(WaveList({1, 2, 44100, 999'999, 4096, 256, 278})), Status::BadParameter);
  EXPECT_EQ(setList(WaveList({1, 2, 44100})), Status::BadAtom);
  // None of the refused settings above may have left a trace, so these are still the values that
  // the codec opened with.
  EXPECT_EQ(list(), WaveList({1, 2, 44100, 24000, 4096, 256, 278}));

  DialogScript script;
  // The first dialog is confirmed and the second cancelled. Both calls answer Ok, and the
  // cancelled choice must not replace 32 kbit/s.
  script.choose(3, "32 kbit/s").ok().choose(3, 1).cancel();
  for (int i = 0; i < 2; ++i) EXPECT_OK(set("optd"_4cc, 0));
  SoundCompressionInfo info;
  EXPECT_OK(SoundComponentGetInfo(codec, nullptr, "cmfa"_4cc, &info));
  // A packet is 32000 * 4096 / 44100 = 2972 bits, 185 words, 370 bytes. bytesPerFrame is that
  // whole packet, bytesPerPacket one channel's share.
  EXPECT_EQ(std::tuple(info.samplesPerPacket, info.bytesPerPacket, info.bytesPerFrame),
            std::tuple(4096, 185, 370));
  EXPECT_OK(set("cprt"_4cc, 11025 << 16));
  EXPECT_OK(set("cpct"_4cc, 1));
  // The bit rate stays and the rest is derived anew. Rate and block both shrink to a quarter, so
  // the packet keeps its 370 bytes.
  EXPECT_EQ(list(), WaveList({1, 1, 11025, 32000, 1024, 64, 370}));
}

// Exports a third of a second of a tone through the movie exporter, with the codec's settings where given,
// and checks that the file's description states the packets that its track holds, and that its 'wave' list
// holds the settings they were made with: the stream's.
void ExportAndCheck(const Stream& stream, bool soundConverter, const Bytes& codecSettings = {}) {
  SCOPED_TRACE(std::to_string(stream.rate) + " Hz, " + std::to_string(stream.channels) + " channels, " +
               std::to_string(stream.bitRate) + " bit/s" + (soundConverter ? ", sound converter" : ""));
  const ScratchFolder folder;
  const std::string path = folder.file("out.mov");
  // 13230 frames at 44100 Hz, which is not a whole number of blocks, so the last packet is partly
  // filled.
  const size_t frames = stream.rate * 3 / 10;
  const OwnedMovie movie = Must(NewMovie());
  const Samples tone = Tone(frames, 330, stream.rate);
  AddSoundTrack(movie, stream.channels == 1 ? tone : Interleave(tone, tone), stream.rate, stream.channels);
  const OwnedComponent exporter = OpenExporter(kMovieFileType);
  Must(SetProperty<uint8_t>(exporter, kMovieExporterType, "smec"_4cc, soundConverter));
  const OwnedAtomContainer settings =
      ExportSettings{std::nullopt, ExportSettings::Sound{kHvk2, static_cast<uint32_t>(stream.rate), 16,
                                                         static_cast<int16_t>(stream.channels)}}
          .atoms();
  // Without settings the exporter is left to the codec's own, which must then agree with the
  // stream's.
  if (!codecSettings.empty())
    Must(AtomRef(settings).child(kSoundMedia).value().addData(kCodecSettingsSetting, codecSettings));
  Must(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
  ASSERT_OK(ExportMovie(exporter, movie, path));

  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
  const OwnedMovie written = Must(OpenMovie(alias, kAliasDataRef));
  const Media media = HostGetTrackMedia(FindTrackOfType(written, kSoundMedia));
  const OwnedHandle description = Must(SampleDescriptionOf(media, 1));
  const auto& packed = RecordOf<SoundFormatDescriptionV1>(description);
  EXPECT_EQ(packed.base.version, 1);
  EXPECT_EQ(std::tuple(packed.samplesPerPacket, packed.bytesPerFrame),
            std::tuple(stream.block(), stream.packetSize()));
  const OwnedHandle wave = Must(SoundExtensionOf(description, kWaveExtension));
  EXPECT_EQ(Bytes(BytesOf(wave).begin(), BytesOf(wave).end()),
            WaveList({1, stream.channels, stream.rate, stream.bitRate, stream.block(), stream.block() / 16,
                      stream.packetSize()}));
  // Rounded up: 13230 frames make (13230 + 4095) / 4096 = 4 packets. The media lasts 16384
  // samples, longer than the sound.
  const size_t packets = (frames + stream.block() - 1) / stream.block();
  EXPECT_EQ(HostGetMediaDuration(media), static_cast<TimeValue>(packets * stream.block()));
  // Copying the stream without decoding gives the bare packets, so a tool other than the exporter
  // confirms their number and size.
  EXPECT_EQ(stream.parse(RunFfmpeg("-i '" + path + "' -map 0:a -c copy -f data -").output).size(), packets);
}

// At every rate, through the audio converters and through the older sound converter.
TEST_F(Hvk2, AMovieFileDescribesThePacketsOfItsRate) {
  for (const bool soundConverter : {false, true}) {
    for (const int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000}) {
      // The bit rate is left out and takes Stream's default of 24000.
      for (const int channels : {1, 2}) ExportAndCheck({channels, rate}, soundConverter);
    }
  }
}

// Settings that a dialog made for another rate and channel count keep their bit rate, at the rate and the
// channels written.
TEST_F(Hvk2, CodecSettingsOfAnotherRateKeepTheirBitRate) {
  // The packet size in these settings must not be carried over: at 8000 Hz, 32000 bit/s needs 512
  // bytes and not 370.
  const Bytes settings = WaveList({1, 2, 44100, 32000, 4096, 256, 370});
  for (const bool soundConverter : {false, true}) {
    ExportAndCheck({1, 22050, 32000}, soundConverter, settings);
    ExportAndCheck({2, 8000, 32000}, soundConverter, settings);
  }
}

TEST_F(Hvk2, ASourceThatItCannotReadIsRefused) {
  SoundLinkUnderTest link(kSoundCompressorType, kHvk2);
  // Nothing has been queued yet, and that is refused with the same status as the source queued
  // next.
  EXPECT_EQ(link.pull().status(), Status::BadParameter);
  link.queue(SoundFormat("sowt"_4cc, 1), 100, Bytes(200));
  EXPECT_EQ(link.pull().status(), Status::BadParameter);
}

// The record lives in a locked handle that open makes and close gives back, and an open that cannot have it
// answers -108.
TEST_F(Hvk2, TheRecordLivesInALockedHandle) {
  HostCallLog log;
  {
    const OwnedComponent codec = Must(OpenDefault(kSoundCompressorType, kHvk2));
    EXPECT_OK(ComponentRegister(codec));
  }
  // The codec was closed at the end of the scope above, so its disposal is in the log.
  log.stop();
  const size_t allocated = log.find(HostAllocateClearedHandle);
  const size_t locked = log.find(HostLockHandle);
  const size_t registered = log.find(HostSetComponentInstanceStorage);
  EXPECT_LT(allocated, locked);
  EXPECT_LT(locked, registered);
  ASSERT_NE(registered, HostCallLog::npos);
  // The lock call's first argument is the handle itself. Looking for a disposal of just this
  // handle keeps those of other handles from passing the test.
  const uint64_t storage = log.calls()[locked].arguments.at(0);
  EXPECT_NE(log.find(HostMemDisposeHandle, [&](const auto& arguments) { return arguments.at(0) == storage; }),
            HostCallLog::npos);

  ExpectSurvivesAllocationFailures([] { return OpenDefault(kSoundCompressorType, kHvk2).status(); });
}

// Below the encoder's least bit rate play leaves it unready, yet every packet is handed out at its size, as
// many as at the least rate.
TEST_F(Hvk2, BelowItsLeastBitRateItStillHandsOutEveryPacket) {
  const Samples sound = Noise(3 * 4096, 0.4);
  const Stream least{1, 44100, 8000}, below{1, 44100, 4000};
  // 8000 bit/s gives packets of 92 bytes and 4000 bit/s packets of 46, so equal counts mean half
  // the bytes.
  const size_t packets = least.compress(sound).size() / static_cast<size_t>(least.packetSize());
  // With no packets at all the comparison below would hold for empty output.
  ASSERT_GT(packets, 0u);
  const Bytes packed = below.compress(sound);
  EXPECT_EQ(packed.size(), packets * static_cast<size_t>(below.packetSize()));
}

}  // namespace
}  // namespace kv::test
