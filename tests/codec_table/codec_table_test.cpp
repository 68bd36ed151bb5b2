// The ordinary cases, one row each, run as a person runs kvexport: every sound codec at the common rates,
// mono and stereo, into every kind of file that holds it, and every video codec at a few sizes and frame
// rates. A check that is added for one input must not break a rate or a size that no other test tries.
//
// Each row is judged by what a reader outside the library sees: ffprobe's codec, rate and channels or size;
// the packets against the samples and what the description states; the frames and their rate; and the
// samples or pictures decoded, by ffmpeg where it reads the codec, or else by the stand-in's own decoders,
// which are written apart from the compressors. The rows run the release kvexport, which users run, so that
// the table stays quick; the release build must be there (`scripts/build release kvexport`).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string_view>

#include "base/atoms.h"
#include "base/byte_reader.h"
#include "base/value_bytes.h"
#include "host/movie_files.h"
#include "movie_io/avi_exporter/avi_fixture.h"
#include "sound/hvk2/hvk2_parser.h"
#include "standin/components/tmc/decoder.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"
#include "support/test_pictures.h"
#include "support/test_sounds.h"
#include "support/tone_fit.h"

namespace kv::test {
namespace {

const std::string kKvexport = std::string(KV_RELEASE_BIN) + "/kvexport";

// A row runs programs in a folder of its own. Only the stand-in's drawing of pictures needs a host here.
class TableRow : public ::testing::Test {
 protected:
  ProgramRun shell(const std::string& command, ByteSpan input = {}) const {
    return RunProgram("cd '" + folder_.path() + "' && " + command, input);
  }
  ProgramRun ffmpeg(const std::string& arguments, ByteSpan input = {}) const {
    return shell("ffmpeg -v error -nostdin -y -threads 1 " + arguments, input);
  }
  ProgramRun kvexport(const std::string& arguments) const {
    return shell("'" + kKvexport + "' " + arguments);
  }

  // source.mov, made by ffmpeg as a person would make it.
  void writeSound(const Samples& sound, int rate, int channels) const {
    Bytes bigEndian(2 * sound.size());
    for (size_t i = 0; i < sound.size(); ++i)
      StoreBig<uint16_t>(&bigEndian[2 * i], static_cast<uint16_t>(sound[i]));
    const ProgramRun made = ffmpeg("-f s16be -ar " + std::to_string(rate) + " -ac " +
                                       std::to_string(channels) + " -i - -c:a pcm_s16be source.mov",
                                   bigEndian);
    ASSERT_TRUE(made.clean()) << made.errors;
  }

  // source.mov, in which ffmpeg stores the pictures as they are.
  void writePictures(const std::vector<Picture>& pictures, const std::string& rate) const {
    Bytes rgb;
    for (const Picture& picture : pictures) {
      const Bytes frame = ToRgb(picture);
      rgb.insert(rgb.end(), frame.begin(), frame.end());
    }
    const std::string size =
        std::to_string(pictures.front().width) + "x" + std::to_string(pictures.front().height);
    const ProgramRun made = ffmpeg("-f rawvideo -pix_fmt rgb24 -s " + size + " -r " + rate +
                                       " -i - -c:v rawvideo -pix_fmt rgb24 source.mov",
                                   rgb);
    ASSERT_TRUE(made.clean()) << made.errors;
  }

  static void SetUpTestSuite() {
    ASSERT_TRUE(std::filesystem::exists(kKvexport))
        << kKvexport << " is missing: the table runs the release build (scripts/build release kvexport)";
  }

  const ScratchFolder folder_;
};

// ffprobe's view of the first stream of a kind: its fields, and each packet's size and duration.
struct Probe {
  std::string field(const std::string& name) const {
    const auto found = stream.find(name);
    return found == stream.end() ? "" : found->second;
  }
  int64_t number(const std::string& name) const { return std::atoll(field(name).c_str()); }
  // Of the time base, which is a fraction.
  double seconds(int64_t units) const {
    const std::string base = field("time_base");
    const size_t slash = base.find('/');
    if (slash == std::string::npos) return 0;
    return static_cast<double>(units) * std::atof(base.c_str()) / std::atof(base.c_str() + slash + 1);
  }

  std::map<std::string, std::string> stream;
  std::vector<std::pair<int64_t, int64_t>> packets;  // size, duration
  std::string errors;
};

Probe ProbeFile(const ProgramRun& run) {
  Probe probe;
  probe.errors = run.errors;
  std::istringstream lines(run.text());
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    std::string section;
    std::getline(parts, section, '|');
    for (std::string part; std::getline(parts, part, '|');) {
      const size_t equals = part.find('=');
      if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
    }
    if (section == "stream") probe.stream = fields;
    if (section == "packet")
      probe.packets.emplace_back(std::atoll(fields["size"].c_str()), std::atoll(fields["duration"].c_str()));
  }
  return probe;
}

int64_t TotalSize(const Probe& probe) {
  int64_t total = 0;
  for (const auto& [size, duration] : probe.packets) total += size;
  return total;
}

int64_t TotalDuration(const Probe& probe) {
  int64_t total = 0;
  for (const auto& [size, duration] : probe.packets) total += duration;
  return total;
}

// The atoms of a movie file on the way to a track's description.
std::optional<ByteSpan> Child(ByteSpan atoms, FourCC type, size_t skip = 0) {
  const std::optional<ByteSpan> found = FindFlatAtom(atoms, type);
  if (!found || found->size() < skip) return std::nullopt;
  return found->subspan(skip);
}

// The first track of the kind in a movie file: its time scale and length, and its first description.
struct StoredTrack {
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  Bytes description;
};

std::optional<StoredTrack> TrackOf(ByteSpan file, FourCC handler) {
  const std::optional<ByteSpan> movie = Child(file, "moov"_4cc);
  if (!movie) return std::nullopt;
  AtomWalker tracks(*movie);
  while (const auto track = tracks.next()) {
    const std::optional<ByteSpan> media =
        track->type == "trak"_4cc ? Child(track->payload, "mdia"_4cc) : std::nullopt;
    const std::optional<ByteSpan> kind = media ? Child(*media, "hdlr"_4cc) : std::nullopt;
    if (!kind || kind->size() < 12 || LoadBig<FourCC>(kind->data() + 8) != handler) continue;
    const std::optional<ByteSpan> header = Child(*media, "mdhd"_4cc);
    const std::optional<ByteSpan> minf = Child(*media, "minf"_4cc);
    const std::optional<ByteSpan> stbl = minf ? Child(*minf, "stbl"_4cc) : std::nullopt;
    const std::optional<ByteSpan> entries = stbl ? Child(*stbl, "stsd"_4cc, 8) : std::nullopt;
    if (!header || header->size() < 20 || !entries || entries->size() < 4) return std::nullopt;
    const uint32_t size = LoadBig<uint32_t>(entries->data());
    if (size < 8 || size > entries->size()) return std::nullopt;
    ByteReader times(*header);
    times.skip(4);
    const bool wide = (*header)[0] == 1;
    times.skip(wide ? 16 : 8);
    StoredTrack stored;
    stored.timeScale = times.big<uint32_t>();
    stored.duration = wide ? times.big<uint64_t>() : times.big<uint32_t>();
    stored.description.assign(entries->begin(), entries->begin() + size);
    return stored;
  }
  return std::nullopt;
}

// A sound description as a file stores it: big-endian, from its size on.
struct StoredSoundDescription {
  explicit StoredSoundDescription(ByteSpan bytes) {
    ByteReader in(bytes);
    in.skip(4);
    format = in.big<FourCC>();
    in.skip(8);
    version = in.big<uint16_t>();
    in.skip(6);
    channels = in.big<uint16_t>();
    sampleSize = in.big<uint16_t>();
    in.skip(4);
    rate = in.big<uint32_t>();
    if (version == 1) {
      samplesPerPacket = in.big<uint32_t>();
      bytesPerPacket = in.big<uint32_t>();
      bytesPerFrame = in.big<uint32_t>();
      in.skip(4);
    }
    if (const std::optional<ByteSpan> list = FindFlatAtom(in.rest(), "wave"_4cc))
      wave.assign(list->begin(), list->end());
  }

  FourCC format = 0;
  int version = 0;
  int channels = 0;
  int sampleSize = 0;
  UnsignedFixed rate = 0;
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  Bytes wave;
};

// ---------------------------------------------------------------------------------------------------------
// Sound

struct SoundRow {
  std::string_view output;  // the extension
  std::string_view code;    // as --sound takes it
  int rate;
  int channels;
};

// The kinds of file that hold sound, each with the codes that it holds.
struct SoundOutput {
  std::string_view extension;
  bool littleEndian;  // how it stores samples wider than a byte
  std::vector<std::string_view> codes;
};

const SoundOutput kSoundOutputs[] = {
    {"mov",
     false,
     {"raw", "alaw", "fl32", "fl64", "HVK2", "ima4", "in24", "in32", "sowt", "twos", "ulaw", "VOX3", "VOX6"}},
    {"avi", true, {"raw", "alaw", "fl32", "fl64", "in24", "in32", "sowt", "ulaw"}},
    {"wav", true, {"raw", "in24", "in32", "sowt"}},
    {"aif", false, {"alaw", "fl32", "fl64", "ima4", "in24", "in32", "twos", "ulaw", "VOX3", "VOX6"}},
    {"au", false, {"alaw", "fl32", "fl64", "in32", "twos", "ulaw"}},
    {"sfil", false, {"raw", "alaw", "ima4", "twos", "ulaw", "VOX3", "VOX6"}},
};

constexpr int kSoundRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr double kToneSeconds = 0.3;
constexpr double kToneFrequencies[] = {330, 495};  // of the left and the right channel
constexpr int kHvk2BitRate = 24000;                // its compressor's own

void PrintTo(const SoundRow& row, std::ostream* out) {
  *out << row.code << " into ." << row.output << " at " << row.rate << " Hz, " << row.channels << " channels";
}

const SoundOutput& OutputOf(const SoundRow& row) {
  return *std::ranges::find(kSoundOutputs, row.output, &SoundOutput::extension);
}

// Frames in a packet, and bytes in a packet of all channels.
struct PacketShape {
  int frames;
  int bytes;
};

// HVK2's packets follow the rate: longer blocks at higher rates, and as many bytes as the bit rate gives
// them.
PacketShape Hvk2Packets(int rate) {
  const int block = rate < 16000 ? 1024 : rate < 32000 ? 2048 : 4096;
  const auto bits = static_cast<int>(static_cast<double>(kHvk2BitRate) * block / rate);
  return {block, bits / 8 / 2 * 2};
}

PacketShape PacketsOf(const SoundRow& row) {
  const std::string_view code = row.code;
  if (code == "HVK2") return Hvk2Packets(row.rate);
  if (code == "ima4") return {64, 34 * row.channels};
  if (code == "VOX3" || code == "VOX6") return {6, (code == "VOX3" ? 2 : 1) * row.channels};
  const int bytes = code == "twos" || code == "sowt"   ? 2
                    : code == "in24"                   ? 3
                    : code == "in32" || code == "fl32" ? 4
                    : code == "fl64"                   ? 8
                                                       : 1;
  return {1, bytes * row.channels};
}

// ffmpeg's name of the codec; "unknown" where ffmpeg has none.
std::string OutsideName(const SoundRow& row) {
  const std::string_view code = row.code;
  const std::string order = OutputOf(row).littleEndian ? "le" : "be";
  if (code == "raw") return "pcm_u8";
  if (code == "alaw") return "pcm_alaw";
  if (code == "ulaw") return "pcm_mulaw";
  if (code == "twos") return "pcm_s16be";
  if (code == "sowt") return "pcm_s16le";
  if (code == "ima4") return "adpcm_ima_qt";
  if (code == "in24") return "pcm_s24" + order;
  if (code == "in32") return "pcm_s32" + order;
  if (code == "fl32") return "pcm_f32" + order;
  if (code == "fl64") return "pcm_f64" + order;
  return "unknown";
}

// How near the decoded samples come to the source, in dB; 200 for the same samples.
double LeastSnr(std::string_view code) {
  if (code == "raw") return 35;
  if (code == "alaw" || code == "ulaw") return 30;
  if (code == "ima4") return 20;
  if (code == "VOX3") return 15;
  if (code == "VOX6") return 8;
  return 200;
}

bool IsOwnCodec(std::string_view code) {
  return code == "HVK2" || code == "VOX3" || code == "VOX6";
}

Samples ToneOf(const SoundRow& row) {
  const size_t frames = static_cast<size_t>(row.rate * kToneSeconds);
  const Samples left = Tone(frames, kToneFrequencies[0], row.rate);
  return row.channels == 1 ? left : Interleave(left, Tone(frames, kToneFrequencies[1], row.rate));
}

Samples SamplesOf(ByteSpan littleEndian) {
  Samples samples(littleEndian.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(LoadLittle<uint16_t>(&littleEndian[2 * i]));
  return samples;
}

// An AIFF-C file's common chunk, and the size of its sound data.
struct AiffSound {
  int channels = 0;
  uint32_t frames = 0;  // packets, for compressed sound
  double rate = 0;
  FourCC compression = 0;
  uint32_t dataBytes = 0;
};

std::optional<AiffSound> AiffSoundOf(ByteSpan file) {
  ByteReader in(file);
  if (in.big<FourCC>() != "FORM"_4cc) return std::nullopt;
  in.skip(4);
  if (in.big<FourCC>() != "AIFC"_4cc) return std::nullopt;
  AiffSound sound;
  while (in.remaining() >= 8) {
    const FourCC id = in.big<FourCC>();
    const uint32_t size = in.big<uint32_t>();
    ByteReader chunk(in.bytes(size));
    in.skip(size % 2);
    if (id == "COMM"_4cc) {
      sound.channels = chunk.big<uint16_t>();
      sound.frames = chunk.big<uint32_t>();
      chunk.skip(2);
      const int exponent = chunk.big<uint16_t>() & 0x7FFF;
      const uint64_t mantissa = chunk.big<uint64_t>();
      sound.rate = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
      sound.compression = chunk.big<FourCC>();
    }
    if (id == "SSND"_4cc) sound.dataBytes = size - 8;
  }
  return in.ok() ? std::optional(sound) : std::nullopt;
}

class SoundTable : public TableRow, public ::testing::WithParamInterface<SoundRow> {
 protected:
  // The decoded samples of a file that ffmpeg reads, interleaved.
  Samples decode(const std::string& file) const {
    const ProgramRun run = ffmpeg("-i '" + file + "' -f s16le -acodec pcm_s16le -");
    EXPECT_TRUE(run.clean()) << run.errors;
    return SamplesOf(run.output);
  }

  Probe probe(const std::string& file) const {
    return ProbeFile(
        shell("ffprobe -v error -select_streams a -show_entries "
              "stream=codec_name,codec_tag_string,sample_rate,channels,time_base "
              "-show_entries packet=size,duration -of compact '" +
              file + "'"));
  }

  void checkStream(const Probe& probe, const std::string& codec) const {
    const SoundRow& row = GetParam();
    EXPECT_EQ(probe.errors, "");
    EXPECT_EQ(probe.field("codec_name"), codec);
    EXPECT_EQ(probe.number("sample_rate"), row.rate);
    EXPECT_EQ(probe.number("channels"), row.channels);
  }

  // HVK2's packets, as its syntax has them, hold tones at the source's frequencies.
  void checkHvk2Packets(const PacketShape& shape, size_t count) const {
    const SoundRow& row = GetParam();
    const Bytes stream = ffmpeg("-i out.mov -map 0:a -c copy -f data -").output;
    ASSERT_EQ(stream.size(), count * shape.bytes);
    std::vector<ParsedTone> tones;
    for (size_t at = 0; at < stream.size(); at += shape.bytes) {
      try {
        const ParsedPacket packet =
            Hvk2Parser(row.channels, row.rate, kHvk2BitRate).parse(ByteSpan(stream).subspan(at, shape.bytes));
        tones.insert(tones.end(), packet.tones.begin(), packet.tones.end());
      } catch (const std::runtime_error& error) {
        ADD_FAILURE() << "packet " << at / shape.bytes << ": " << error.what();
      }
    }
    for (int channel = 0; channel < row.channels; ++channel) {
      std::vector<ParsedTone> own;
      std::ranges::copy_if(tones, std::back_inserter(own),
                           [&](const ParsedTone& tone) { return tone.channel == channel; });
      ASSERT_FALSE(own.empty()) << "channel " << channel;
      const ParsedTone loudest = std::ranges::max(own, {}, &ParsedTone::amplitude);
      EXPECT_NEAR(loudest.bin + 0.5, kToneFrequencies[channel] * loudest.size / row.rate, 1)
          << "channel " << channel;
    }
  }

  // What the movie file's description states, and what its track holds.
  void checkMovieTrack(const PacketShape& shape, size_t count) const {
    const SoundRow& row = GetParam();
    const std::optional<StoredTrack> track = TrackOf(ReadFile(folder_.file("out.mov")), kSoundMedia);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->timeScale, static_cast<uint32_t>(row.rate));
    EXPECT_EQ(track->duration, count * shape.frames);
    const StoredSoundDescription description(track->description);
    EXPECT_EQ(description.channels, row.channels);
    EXPECT_EQ(description.rate, static_cast<UnsignedFixed>(row.rate) << 16);
    if (description.version == 0) {
      EXPECT_EQ(shape.frames, 1);
      EXPECT_EQ(description.sampleSize / 8 * row.channels, shape.bytes);
    } else {
      EXPECT_EQ(description.samplesPerPacket, static_cast<uint32_t>(shape.frames));
      EXPECT_EQ(description.bytesPerFrame, static_cast<uint32_t>(shape.bytes));
      EXPECT_EQ(description.bytesPerPacket * row.channels, static_cast<uint32_t>(shape.bytes));
    }
    if (row.code != "HVK2") return;
    // The settings that the packets were made with, which a reader needs to read them.
    ByteBuilder wave;
    WriteFlatAtom(wave, "frma"_4cc, [&] { wave.big<FourCC>("HVK2"_4cc); });
    WriteFlatAtom(wave, "HVCA"_4cc, [&] {
      for (const int value :
           {1, row.channels, row.rate, kHvk2BitRate, shape.frames, shape.frames / 16, shape.bytes})
        wave.big<int32_t>(value);
    });
    WriteFlatAtom(wave, 0, [] {});
    EXPECT_EQ(description.wave, wave.take());
  }
};

TEST_P(SoundTable, Exports) {
  const SoundRow& row = GetParam();
  const Samples tone = ToneOf(row);
  ASSERT_NO_FATAL_FAILURE(writeSound(tone, row.rate, row.channels));
  const std::string output = "out." + std::string(row.output);
  const ProgramRun exported = kvexport("--input source.mov --sound " + std::string(row.code) + " " + output);
  ASSERT_TRUE(exported.clean()) << exported.errors;

  const size_t frames = tone.size() / row.channels;
  const PacketShape shape = PacketsOf(row);
  const size_t count = (frames + shape.frames - 1) / shape.frames;
  const bool probed = row.output != "sfil" && !(row.output == "aif" && IsOwnCodec(row.code));
  if (probed) {
    const Probe probe = this->probe(output);
    checkStream(probe, OutsideName(row));
    if (row.output == "mov") {
      EXPECT_EQ(probe.field("codec_tag_string"), FourCCText(MakeFourCC(row.code)));
    }
    EXPECT_EQ(TotalSize(probe), static_cast<int64_t>(count * shape.bytes));
    // Without an edit that ends it where the sound does, the last packet lasts whole.
    const double seconds = probe.seconds(TotalDuration(probe));
    EXPECT_GE(seconds * row.rate, frames - 0.5);
    EXPECT_LE(seconds * row.rate, count * shape.frames + 0.5);
    if (row.code == "HVK2") {
      EXPECT_EQ(probe.packets.size(), count);
      for (const auto& [size, duration] : probe.packets) EXPECT_EQ(size, shape.bytes);
    }
  } else if (row.output == "aif") {
    // No reader outside knows these codecs in an AIFF-C file, so its chunks are read here.
    const std::optional<AiffSound> sound = AiffSoundOf(ReadFile(folder_.file(output)));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->compression, MakeFourCC(row.code));
    EXPECT_EQ(sound->channels, row.channels);
    EXPECT_EQ(sound->rate, row.rate);
    EXPECT_EQ(sound->frames, count);
    EXPECT_EQ(sound->dataBytes, count * shape.bytes);
  }
  if (row.output == "mov") {
    ASSERT_NO_FATAL_FAILURE(checkMovieTrack(shape, count));
  }
  if (row.code == "HVK2") return checkHvk2Packets(shape, count);

  // No reader outside decodes a system sound file, nor Voxa; the stand-in does, through kvexport.
  Samples decoded;
  if (row.output == "sfil" || IsOwnCodec(row.code)) {
    if (row.output == "aif") return;
    const ProgramRun back = kvexport("--input " + output + " back.wav");
    ASSERT_TRUE(back.clean()) << back.errors;
    const Probe probe = this->probe("back.wav");
    checkStream(probe, "pcm_s16le");
    decoded = decode("back.wav");
  } else {
    decoded = decode(output);
  }
  ASSERT_GE(decoded.size(), tone.size());
  EXPECT_LE(decoded.size(), count * shape.frames * row.channels);
  decoded.resize(tone.size());
  const double least = LeastSnr(row.code);
  if (least >= 200) {
    EXPECT_EQ(decoded, tone);
  } else {
    EXPECT_GE(Snr(tone, decoded), least);
  }
}

// A rate at which HVK2's packets would not fit its packet buffer is refused before anything is written, and
// the refusal names it.
TEST_F(TableRow, Hvk2RefusesARateThatItCannotCode) {
  ASSERT_NO_FATAL_FAILURE(writeSound(Tone(300, kToneFrequencies[0], 1000), 1000, 1));
  const ProgramRun exported = kvexport("--input source.mov --sound HVK2 out.mov");
  EXPECT_FALSE(exported.succeeded);
  EXPECT_EQ(exported.errors, "kvexport: cannot write out.mov: HVK2 codes no sound at 1 kHz (-225)\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.file("out.mov")));
}

// 32-bit integers, which floats of 32 bits hold only in part, reach a file of 64-bit floats whole, in the
// high-resolution settings too: above 64 kHz and past two channels, at rates in common use or not.
TEST_F(TableRow, ThirtyTwoBitIntegersReachFl64Whole) {
  const struct {
    int rate;
    int channels;
    std::vector<std::string_view> outputs;  // that hold as many channels
  } kSources[] = {{96000, 2, {"mov", "aif", "au"}}, {12000, 6, {"mov", "aif"}}, {44056, 6, {"mov", "aif"}}};
  for (const auto& [rate, channels, outputs] : kSources) {
    const ProgramRun made =
        ffmpeg("-f lavfi -i anoisesrc=r=" + std::to_string(rate) + ":d=0.25:a=1:c=white -ac " +
               std::to_string(channels) + " -c:a pcm_s32le source.mov");
    ASSERT_TRUE(made.clean()) << made.errors;
    const Bytes source = ffmpeg("-i source.mov -f f64le -").output;
    for (const std::string_view extension : outputs) {
      SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz into ." +
                   std::string(extension));
      const std::string output = "out." + std::string(extension);
      const ProgramRun exported = kvexport("--input source.mov --sound fl64 " + output);
      ASSERT_TRUE(exported.clean()) << exported.errors;
      EXPECT_EQ(
          shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " + output)
              .text(),
          "pcm_f64be\n");
      EXPECT_TRUE(ffmpeg("-i " + output + " -f f64le -").output == source);
    }
  }
}

// An AIFF file holds 16-bit samples big-endian and 8-bit ones signed, so the codes of little-endian and of
// offset samples are refused before anything is written, in the same words at every rate and channel count.
TEST_F(TableRow, AiffRefusesTheCodesThatItWouldTurnIntoOthers) {
  const struct {
    int rate;
    int channels;
  } kSources[] = {{44100, 2}, {44056, 3}, {96000, 2}, {48000, 6}, {96000, 6}};
  for (const auto& [rate, channels] : kSources) {
    ASSERT_NO_FATAL_FAILURE(writeSound(Noise(rate / 10 * channels), rate, channels));
    for (const std::string code : {"sowt", "raw"}) {
      SCOPED_TRACE(code + " from " + std::to_string(channels) + " channels at " + std::to_string(rate) +
                   " Hz");
      const ProgramRun exported = kvexport("--input source.mov --sound " + code + " out.aif");
      EXPECT_FALSE(exported.succeeded);
      EXPECT_EQ(
          exported.errors,
          "kvexport: out.aif holds only alaw, fl32, fl64, ima4, in24, in32, twos, ulaw, VOX3 and VOX6 sound, "
          "so it cannot use --sound " +
              code + "\n");
      EXPECT_FALSE(std::filesystem::exists(folder_.file("out.aif")));
    }
  }
}

std::vector<SoundRow> SoundRows() {
  std::vector<SoundRow> rows;
  for (const SoundOutput& output : kSoundOutputs) {
    for (const std::string_view code : output.codes) {
      for (const int rate : kSoundRates) {
        for (const int channels : {1, 2}) rows.push_back({output.extension, code, rate, channels});
      }
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(, SoundTable, ::testing::ValuesIn(SoundRows()), [](const auto& run) {
  const SoundRow& row = run.param;
  return std::string(row.output) + "_" + std::string(row.code) + "_" + std::to_string(row.rate) + "Hz_" +
         (row.channels == 1 ? "mono" : "stereo");
});

// ---------------------------------------------------------------------------------------------------------
// Folds

// A source of 4, 6 or 8 channels, each a tone of its own at 0.8 of full scale, and the gain of each channel
// in the left side of a fold into stereo: C and the surrounds at half power, the LFE not at all.
struct FoldSource {
  std::string_view layout;  // as ffmpeg names it
  std::vector<int> frequencies;
  std::vector<double> leftGains;
};

constexpr double kHalfPower = std::numbers::sqrt2 / 2;
constexpr double kFoldLevel = 0.8;

const FoldSource kFoldSources[] = {
    {"quad", {500, 700, 900, 1100}, {1, 0, kHalfPower, 0}},
    {"5.1", {500, 700, 900, 80, 1100, 1300}, {1, 0, kHalfPower, 0, kHalfPower, 0}},
    {"7.1(wide)", {500, 700, 900, 80, 1100, 1300, 1500, 1700}, {1, 0, kHalfPower, 0, kHalfPower, 0, 1, 0}},
};

struct FoldRow {
  const FoldSource* source;
  std::string_view samples;  // ffmpeg's codec of the source
};

void PrintTo(const FoldRow& row, std::ostream* out) {
  *out << row.source->layout << " of " << row.samples;
}

class FoldTable : public TableRow, public ::testing::WithParamInterface<FoldRow> {
 protected:
  // As ffmpeg decodes the first sound stream, channel after channel, in floats of full scale 1.
  std::vector<std::vector<double>> channelsOf(const std::string& file) const {
    const int channels = std::atoi(
        shell("ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 '" + file + "'")
            .text()
            .c_str());
    const std::vector<double> interleaved =
        FromBytes<double>(ffmpeg("-i '" + file + "' -map 0:a:0 -f f64le -").output);
    std::vector<std::vector<double>> split(std::max(channels, 1));
    for (size_t i = 0; i < interleaved.size(); ++i) split[i % split.size()].push_back(interleaved[i]);
    return split;
  }

  std::string sampleFormatOf(const std::string& file) const {
    std::string format =
        shell("ffprobe -v error -select_streams a:0 -show_entries stream=sample_fmt -of csv=p=0 '" + file +
              "'")
            .text();
    while (!format.empty() && std::isspace(static_cast<unsigned char>(format.back()))) format.pop_back();
    return format;
  }
};

// From 16, 24 or 32-bit integers or floats, into every output that folds such a source into stereo, at each
// of its float and integer codes, no sample clips and each channel keeps its share: into integers the gains
// of each side are scaled to add up to 1, and into floats they stay as they are, beyond full scale, as ffmpeg
// folds them.
TEST_P(FoldTable, NeverClips) {
  const FoldSource& source = *GetParam().source;
  constexpr int kRate = 48000;
  std::string tones;
  for (const int frequency : source.frequencies) {
    tones += (tones.empty() ? "" : "|") + std::to_string(kFoldLevel) + "*sin(2*PI*" +
             std::to_string(frequency) + "*t)";
  }
  const ProgramRun made =
      ffmpeg("-f lavfi -i 'aevalsrc=" + tones + ":s=" + std::to_string(kRate) +
             ":d=0.25:c=" + std::string(source.layout) +
             "' -f lavfi -i testsrc=s=64x48:r=25:d=0.25 -c:v rawvideo -pix_fmt rgb24 -c:a " +
             std::string(GetParam().samples) + " source.mov");
  ASSERT_TRUE(made.clean()) << made.errors;
  double sum = 0;
  for (const double gain : source.leftGains) sum += gain;
  if (source.layout == "5.1") {
    // ffmpeg's own fold into floats has the plain gains.
    ASSERT_TRUE(ffmpeg("-i source.mov -ac 2 -c:a pcm_f32le ffmpeg.wav").clean());
    const std::vector<double> left = channelsOf("ffmpeg.wav")[0];
    for (size_t channel = 0; channel < source.frequencies.size(); ++channel)
      ASSERT_NEAR(ToneFit(left, source.frequencies[channel], kRate).amplitude,
                  kFoldLevel * source.leftGains[channel], 0.01);
  }
  const struct {
    const char* output;
    const char* codec;  // empty for the output's own
  } kOutputs[] = {
      {"out.avi", ""},    {"out.avi", "sowt"}, {"out.avi", "in32"}, {"out.avi", "fl32"}, {"out.avi", "fl64"},
      {"out.au", "twos"}, {"out.au", "in32"},  {"out.au", "fl32"},  {"out.au", "fl64"},  {"out.dv", ""},
  };
  for (const auto& [output, codec] : kOutputs) {
    SCOPED_TRACE(std::string(output) + " " + codec);
    const ProgramRun exported =
        kvexport("--input source.mov " + (*codec ? "--sound " + std::string(codec) + " " : "") + output);
    ASSERT_TRUE(exported.succeeded) << exported.errors;
    const std::string written = sampleFormatOf(output);
    const bool floats = written == "flt" || written == "dbl";
    if (std::string_view(codec).starts_with("fl")) {
      EXPECT_TRUE(floats) << written;
    }
    const std::vector<std::vector<double>> sides = channelsOf(output);
    ASSERT_EQ(sides.size(), 2u);
    double peak = 0;
    for (const std::vector<double>& side : sides) {
      for (const double sample : side) peak = std::max(peak, std::abs(sample));
    }
    // A fold into integers that is not scaled clips at full scale; one into floats that is scaled, or
    // clipped, stays below what the plain gains give.
    if (floats) {
      EXPECT_GT(peak, 1.1);
    } else {
      EXPECT_LE(peak, kFoldLevel + 0.001);
    }
    for (size_t channel = 0; channel < source.frequencies.size(); ++channel) {
      const double left = ToneFit(sides[0], source.frequencies[channel], kRate).amplitude;
      EXPECT_NEAR(left, kFoldLevel * source.leftGains[channel] / (floats ? 1 : sum), 0.01)
          << source.frequencies[channel] << " Hz";
    }
  }
}

std::vector<FoldRow> FoldRows() {
  std::vector<FoldRow> rows;
  for (const FoldSource& source : kFoldSources) {
    for (const std::string_view samples : {"pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le"})
      rows.push_back({&source, samples});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(, FoldTable, ::testing::ValuesIn(FoldRows()), [](const auto& run) {
  std::string name = std::string(run.param.source->layout) + "_" + std::string(run.param.samples);
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// ---------------------------------------------------------------------------------------------------------
// Video

struct FrameSize {
  int width;
  int height;
};

struct VideoRow {
  std::string_view output;  // the extension
  std::string_view code;    // as --video takes it
  FrameSize size;
  int rateNumerator;
  int rateDenominator;

  double rate() const { return static_cast<double>(rateNumerator) / rateDenominator; }
};

void PrintTo(const VideoRow& row, std::ostream* out) {
  *out << row.code << " into ." << row.output << " at " << row.size.width << "x" << row.size.height << ", "
       << row.rate() << " frames a second";
}

constexpr std::string_view kVideoCodes[] = {"avr",  "cvid", "dmb1", "dvc", "dvcp", "dvpp", "h261", "h263",
                                            "jpeg", "mjpa", "mjpb", "raw", "rpza", "TMC1", "TVQ1"};
constexpr FrameSize kVideoSizes[] = {{16, 16}, {64, 48}, {320, 240}, {321, 241}};
constexpr std::pair<int, int> kFrameRates[] = {{4, 1}, {15, 1}, {24, 1}, {30000, 1001}, {30, 1}};
constexpr int kSourceFrames = 4;

bool IsDv(std::string_view code) {
  return code == "dvc" || code == "dvcp" || code == "dvpp";
}

// A DV stream holds its standard's rate.
double WrittenRate(const VideoRow& row) {
  if (row.output != "dv") return row.rate();
  return row.code == "dvc" ? 30000.0 / 1001 : 25;
}

bool HasTwoFields(std::string_view code) {
  return code == "mjpa" || code == "mjpb" || code == "dmb1";
}

// The size of the pictures as ffmpeg decodes them. DV is of its standard's size, and H.261 and H.263 pad the
// pictures to the least standard size that holds them; every other codec keeps the source's size.
FrameSize CodedSize(const VideoRow& row) {
  if (IsDv(row.code)) return {720, row.code == "dvc" ? 480 : 576};
  const auto first = [&](std::initializer_list<FrameSize> sizes) {
    for (const FrameSize size : sizes) {
      if (row.size.width <= size.width && row.size.height <= size.height) return size;
    }
    return FrameSize{};
  };
  if (row.code == "h261") return first({{176, 144}, {352, 288}});
  if (row.code == "h263") return first({{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}});
  // Of an odd height, the first field holds the extra row, and ffmpeg makes the second as tall.
  if (HasTwoFields(row.code)) return {row.size.width, (row.size.height + 1) / 2 * 2};
  return row.size;
}

// The size that an AVI file states: that of the frames as they are coded, where two fields hold the source's
// rows between them.
FrameSize StatedSize(const VideoRow& row) {
  return HasTwoFields(row.code) ? row.size : CodedSize(row);
}

// An AVI file states the frame size in its main header and in its first stream's format.
void ExpectAviStates(const std::string& path, FrameSize expected) {
  const ParsedAvi avi(ReadFile(path));
  for (const auto& [chunk, offset] : {std::pair("avih", size_t{32}), std::pair("strf", size_t{4})}) {
    EXPECT_EQ(std::pair(avi.field<int32_t>(chunk, offset), avi.field<int32_t>(chunk, offset + 4)),
              std::pair(expected.width, expected.height))
        << chunk;
  }
}

// ffmpeg's name of the codec; "unknown" for those that only the stand-in decodes, and empty for 'cvid', which
// ffmpeg decodes under a name of its maker's: its tag is checked instead.
std::string VideoOutsideName(std::string_view code) {
  if (IsDv(code)) return "dvvideo";
  if (code == "cvid") return {};
  if (code == "dmb1" || code == "jpeg" || code == "mjpa") return "mjpeg";
  if (code == "mjpb") return "mjpegb";
  if (code == "raw") return "rawvideo";
  if (code == "h261" || code == "h263" || code == "rpza") return std::string(code);
  return "unknown";
}

// How near the decoded pictures come to the source, in dB of PSNR: the lossy codecs at their default
// qualities come nearer than this, and a picture that is wrong by a frame or more does not.
double LeastPsnr(std::string_view code) {
  return code == "raw" ? kPsnrOfEqual : 20;
}

// A PPM image of ffmpeg's, as pictures.
std::vector<Picture> PicturesOfPpm(ByteSpan stream) {
  std::vector<Picture> pictures;
  while (!stream.empty()) {
    const std::string_view text(reinterpret_cast<const char*>(stream.data()),
                                std::min<size_t>(stream.size(), 32));
    int width = 0;
    int height = 0;
    int depth = 0;
    int head = 0;
    if (std::sscanf(std::string(text).c_str(), "P6 %d %d %d%n", &width, &height, &depth, &head) != 3 ||
        depth != 255) {
      break;
    }
    const size_t size = size_t{3} * width * height;
    if (stream.size() < head + 1 + size) break;
    pictures.push_back(FromRgb(stream.subspan(head + 1, size), width, height));
    stream = stream.subspan(head + 1 + size);
  }
  return pictures;
}

Picture Cropped(const Picture& picture, FrameSize size) {
  Picture cropped(size.width, size.height);
  for (int y = 0; y < size.height && y < picture.height; ++y) {
    std::copy_n(picture.pixel(0, y), 4 * std::min(size.width, picture.width), cropped.pixel(0, y));
  }
  return cropped;
}

class VideoTable : public TableRow, public ::testing::WithParamInterface<VideoRow> {
 protected:
  // Made by ffmpeg from pictures of a panning landscape whose grain changes in every frame.
  void writeSource() const {
    const VideoRow& row = GetParam();
    writePictures(source_, std::to_string(row.rateNumerator) + "/" + std::to_string(row.rateDenominator));
  }

  // The source picture that is on show at the start of each written frame. Without a data rate, TMC1 codes
  // its first picture a second time in place of the second, which refines it.
  const Picture& shownAt(size_t frame) const {
    const VideoRow& row = GetParam();
    if (row.code == "TMC1" && frame == 1) return source_[0];
    const auto index =
        static_cast<size_t>(std::floor(static_cast<double>(frame) / WrittenRate(row) * row.rate() + 1e-6));
    return source_[std::min(index, source_.size() - 1)];
  }

  // The stand-in draws each frame at its time.
  std::vector<Picture> drawnByStandIn(const Probe& probe, const std::string& file) const {
    Must(standin::StartHost());
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(folder_.file(file))));
    const OwnedMovie movie = Must(OpenMovie(alias, kAliasDataRef));
    const TimeScale scale = HostGetMovieTimeScale(movie);
    std::vector<Picture> pictures;
    int64_t start = 0;
    for (const auto& [size, duration] : probe.packets) {
      pictures.push_back(DrawMovie(movie, static_cast<TimeValue>(std::ceil(probe.seconds(start) * scale))));
      start += duration;
    }
    return pictures;
  }

  const std::vector<Picture> source_ =
      Clip{GetParam().size.width, GetParam().size.height}.frames(kSourceFrames);
};

TEST_P(VideoTable, Exports) {
  const VideoRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(writeSource());
  const std::string output = "out." + std::string(row.output);
  const ProgramRun exported = kvexport("--input source.mov --video " + std::string(row.code) + " " + output);
  ASSERT_TRUE(exported.succeeded) << exported.errors;
  const double rate = WrittenRate(row);
  char note[256] = "";
  if (std::abs(rate - row.rate()) > 0.1) {
    std::snprintf(note, sizeof note,
                  "kvexport: %s holds %g frames a second in %s: the %g a second are written at %g\n",
                  output.c_str(), rate, row.code == "dvc" ? "NTSC" : "PAL", row.rate(), rate);
  }
  EXPECT_EQ(exported.errors, note);

  const Probe probe =
      ProbeFile(shell("ffprobe -v error -select_streams v -show_entries "
                      "stream=codec_name,codec_tag_string,width,height,time_base "
                      "-show_entries packet=size,duration -of compact '" +
                      output + "'"));
  if (const std::string name = VideoOutsideName(row.code); !name.empty())
    EXPECT_EQ(probe.field("codec_name"), name);
  else
    EXPECT_EQ(probe.field("codec_tag_string"), FourCCText(MakeFourCC(row.code)));
  const FrameSize coded = CodedSize(row);
  EXPECT_EQ(std::pair(probe.number("width"), probe.number("height")),
            (std::pair<int64_t, int64_t>(coded.width, coded.height)));
  if (row.output == "avi") ExpectAviStates(folder_.file(output), StatedSize(row));
  if (row.output == "mov") {
    EXPECT_EQ(probe.field("codec_tag_string"), FourCCText(MakeFourCC(row.code)));
  }
  const size_t frames = row.output == "dv"
                            ? static_cast<size_t>(std::ceil(kSourceFrames / row.rate() * rate - 1e-6))
                            : kSourceFrames;
  EXPECT_EQ(probe.packets.size(), frames);
  // The last frame lasts to the end of the source movie, whose length its time scale rounds.
  for (size_t i = 0; i < probe.packets.size(); ++i) {
    const auto [size, duration] = probe.packets[i];
    EXPECT_NEAR(probe.seconds(duration) * rate, 1, i + 1 < probe.packets.size() ? 0.002 : 0.05)
        << "frame " << i;
    EXPECT_GT(size, 0);
  }

  std::vector<Picture> decoded;
  if (VideoOutsideName(row.code) != "unknown") {
    const ProgramRun run = ffmpeg("-i '" + output + "' -vsync passthrough -f image2pipe -c:v ppm -");
    EXPECT_TRUE(run.succeeded) << run.errors;
    decoded = PicturesOfPpm(run.output);
  } else if (row.output == "mov") {
    decoded = drawnByStandIn(probe, output);
  } else {
    return;  // the stand-in reads no AVI file, and nothing else these codecs
  }
  ASSERT_EQ(decoded.size(), frames);
  for (size_t i = 0; i < decoded.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(std::pair(decoded[i].width, decoded[i].height), std::pair(coded.width, coded.height));
    const Picture& shown = shownAt(i);
    Picture seen;
    if (IsDv(row.code)) {
      // The first frame, scaled back by ffmpeg to the source's size.
      const ProgramRun run =
          ffmpeg("-i '" + output + "' -vf scale=" + std::to_string(row.size.width) + ":" +
                 std::to_string(row.size.height) + " -frames:v 1 -f image2pipe -c:v ppm -");
      const std::vector<Picture> scaled = PicturesOfPpm(run.output);
      ASSERT_FALSE(scaled.empty()) << run.errors;
      seen = scaled.front();
    } else {
      seen = Cropped(decoded[i], row.size);
    }
    const double psnr = Psnr(shown, seen);
    EXPECT_GE(psnr, LeastPsnr(row.code));
    // Of the source's pictures, the one on show is the nearest.
    for (const Picture& other : source_) {
      if (&other != &shown) {
        EXPECT_GT(psnr, Psnr(other, seen));
      }
    }
    if (IsDv(row.code)) break;  // the first frame tells what scaling does
  }
}

// H.261 and H.263 code the least of their standard picture formats that holds the source, and a source larger
// than CIF scaled into CIF; an AVI file states that size, and ffmpeg decodes pictures of it whose top left is
// the source.
TEST_F(TableRow, AviStatesTheStandardSizeThatH261AndH263Code) {
  struct Case {
    std::string_view code;
    FrameSize source;
    FrameSize coded;
  };
  constexpr Case kCases[] = {
      {"h261", {176, 144}, {176, 144}}, {"h261", {177, 144}, {352, 288}}, {"h261", {640, 480}, {352, 288}},
      {"h263", {129, 96}, {176, 144}},  {"h263", {176, 145}, {352, 288}}, {"h263", {640, 480}, {352, 288}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(std::string(row.code) + " from " + std::to_string(row.source.width) + "x" +
                 std::to_string(row.source.height));
    const std::vector<Picture> source = Clip{row.source.width, row.source.height}.frames(2);
    ASSERT_NO_FATAL_FAILURE(writePictures(source, "15"));
    const ProgramRun exported = kvexport("--input source.mov --video " + std::string(row.code) + " out.avi");
    ASSERT_TRUE(exported.clean()) << exported.errors;

    const Probe probe = ProbeFile(
        shell("ffprobe -v error -select_streams v -show_entries stream=width,height -of compact out.avi"));
    EXPECT_EQ(std::pair(probe.number("width"), probe.number("height")),
              (std::pair<int64_t, int64_t>(row.coded.width, row.coded.height)));
    ExpectAviStates(folder_.file("out.avi"), row.coded);

    const ProgramRun run = ffmpeg("-i out.avi -vsync passthrough -f image2pipe -c:v ppm -");
    EXPECT_TRUE(run.succeeded) << run.errors;
    const std::vector<Picture> decoded = PicturesOfPpm(run.output);
    ASSERT_EQ(decoded.size(), source.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(std::pair(decoded[i].width, decoded[i].height), std::pair(row.coded.width, row.coded.height));
      if (row.source.width <= row.coded.width && row.source.height <= row.coded.height) {
        EXPECT_GE(Psnr(source[i], Cropped(decoded[i], row.source)), LeastPsnr(row.code)) << "frame " << i;
      }
    }
  }
}

// The luma of full-range BT.601, which TMC1 codes.
Plane<uint8_t> LumaOf(const Picture& picture) {
  Plane<uint8_t> luma(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* argb = picture.pixel(x, y);
      luma.view().row(y)[x] =
          static_cast<uint8_t>(std::lround(0.299 * argb[1] + 0.587 * argb[2] + 0.114 * argb[3]));
    }
  }
  return luma;
}

// The smallest pictures fill a corner of one macroblock, which the coarsest quantiser codes in more than two
// bytes a pixel: TMC1 still codes every frame of noise and of flat pictures from 1x1 to 7x7, in a movie file
// and in an AVI file, and the stand-in's decoder reads each and shows the picture that it is timed for.
TEST_F(TableRow, Tmc1CodesPicturesOfOneToSevenSamplesASide) {
  for (int side = 1; side <= 7; ++side) {
    for (const bool noise : {true, false}) {
      std::vector<Picture> source;
      std::vector<Plane<uint8_t>> luma;
      for (int i = 0; i < kSourceFrames; ++i) {
        const auto step = static_cast<uint8_t>(60 * i);
        source.push_back(noise ? NoisePicture(side, side, i + 1)
                               : FlatPicture(side, side, 20 + step, 220 - step, 90));
        luma.push_back(LumaOf(source.back()));
      }
      ASSERT_NO_FATAL_FAILURE(writePictures(source, "15"));
      for (const std::string output : {"out.mov", "out.avi"}) {
        SCOPED_TRACE(std::to_string(side) + "x" + std::to_string(side) +
                     (noise ? " noise into " : " flat into ") + output);
        const ProgramRun exported = kvexport("--input source.mov --video TMC1 " + output);
        ASSERT_TRUE(exported.clean()) << exported.errors;
        const Probe probe = ProbeFile(
            shell("ffprobe -v error -select_streams v -show_entries stream=codec_tag_string,width,height "
                  "-show_entries packet=size -of compact " +
                  output));
        EXPECT_EQ(probe.field("codec_tag_string"), "TMC1");
        EXPECT_EQ(std::pair(probe.number("width"), probe.number("height")),
                  (std::pair<int64_t, int64_t>(side, side)));
        ASSERT_EQ(probe.packets.size(), size_t{kSourceFrames});

        const Bytes stream = ffmpeg("-i " + output + " -map 0:v -c copy -f data -").output;
        standin::tmc::Decoder decoder({side, side, true});
        size_t at = 0;
        for (const auto& [size, duration] : probe.packets) {
          ASSERT_LE(at + size, stream.size());
          const auto info = decoder.decode(ByteSpan(stream).subspan(at, static_cast<size_t>(size)));
          at += static_cast<size_t>(size);
          ASSERT_TRUE(info) << "frame " << at;
          ASSERT_LT(info->temporalRef, kSourceFrames);
          const PlaneView<const uint8_t> decoded = decoder.picture()[0].view().window(0, 0, side, side);
          const double psnr = Psnr(luma[info->temporalRef].view(), decoded);
          EXPECT_GE(psnr, 40) << "temporal reference " << info->temporalRef;
          for (int other = 0; other < kSourceFrames; ++other) {
            if (other != info->temporalRef) {
              EXPECT_GT(psnr, Psnr(luma[other].view(), decoded))
                  << "temporal reference " << info->temporalRef;
            }
          }
        }
      }
    }
  }
}

// Every size at every rate into a movie file; into an AVI file and a DV stream, which write the same frames
// in another file, every size at 15 frames a second and every rate at 64x48.
std::vector<VideoRow> VideoRows() {
  std::vector<VideoRow> rows;
  for (const std::string_view output : {"mov", "avi", "dv"}) {
    for (const std::string_view code : kVideoCodes) {
      if (output == "dv" && !IsDv(code)) continue;
      for (const FrameSize size : kVideoSizes) {
        for (const auto& [numerator, denominator] : kFrameRates) {
          const bool everyPair = output == "mov";
          if (everyPair || (numerator == 15 && denominator == 1) || (size.width == 64 && size.height == 48))
            rows.push_back({output, code, size, numerator, denominator});
        }
      }
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(, VideoTable, ::testing::ValuesIn(VideoRows()), [](const auto& run) {
  const VideoRow& row = run.param;
  char rate[16];
  std::snprintf(rate, sizeof rate, "%.2f", row.rate());
  std::string name = std::string(row.output) + "_" + std::string(row.code) + "_" +
                     std::to_string(row.size.width) + "x" + std::to_string(row.size.height) + "_" + rate +
                     "fps";
  std::ranges::replace(name, '.', '_');
  return name;
});

}  // namespace
}  // namespace kv::test
