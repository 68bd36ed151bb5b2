// Ten seconds of stereo through the host's converter, and through libsndfile with its file in memory. Formats
// that libsndfile lacks are compared with real time, or with ffmpeg reading a file.
#include "host/sound_components.h"
#include "support/comparison.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/sndfile_memory.h"
#include "support/sound_conversion.h"
#include "support/test_sounds.h"

namespace kv::bench {
namespace {

using namespace test;

// To each channel: ten seconds at 44,100 a second, or 882,000 samples in stereo.
constexpr size_t kFrames = 441000;
constexpr uint32_t kPieceBytes = 1 << 15;
// No file header at all, so the bytes of such a file are the samples themselves and can go
// straight to our converter.
constexpr int kHeadless = SF_FORMAT_RAW | SF_ENDIAN_BIG;

// `sndfile` joins libsndfile's container and coding flags; `code` names the same coding to our
// converter.
struct Format {
  const char* name;
  FourCC code;
  int sndfile;
};

const Samples& Sound() {
  static const Samples sound = Interleave(Sweep(kFrames, 50, 8000, 44100), Noise(kFrames, 0.2));
  return sound;
}

// Serves as the timed peer when encoding, and makes the input for both sides when decoding.
void WriteWithSndfile(const Format& format, Bytes& file) {
  const MemorySoundFile out(file, SFM_WRITE, {0, 44100, 2, format.sndfile});
  // Scales 16-bit samples to the range of -1 to 1 in float files: 16,384 is stored as 0.5 and not
  // as 16384.0.
  sf_command(out, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
  sf_write_short(out, Sound().data(), std::ssize(Sound()));
}

// Runs the whole input through a new converter each round, in pieces. The output has room for 8
// bytes a sample, as 64-bit floats need, and 1 MiB to spare.
void Convert(benchmark::State& state, const SoundConversion& conversion, ByteSpan input) {
  Bytes output(sizeof(double) * Sound().size() + (1 << 20));
  for (auto _ : state) {
    const OwnedSoundConverter converter = Must(conversion.open());
    uint8_t* next = output.data();
    uint32_t bytes = 0;
    // `bytes` is what the last call wrote, so `next` moves by the output's size while `done` moves
    // by the input's; the two differ whenever the coding changes the size.
    for (size_t done = 0; done < input.size(); done += kPieceBytes, next += bytes) {
      // The last piece may be short: 1,764,000 bytes of 16-bit sound make 53 full pieces and one
      // of 27,296.
      const auto size = static_cast<uint32_t>(std::min<size_t>(kPieceBytes, input.size() - done));
      Must(HostConvertSoundBuffer(converter, &input[done], size, next, nullptr, &bytes));
    }
    // Collects what the converter still holds, and so must write at `next`, behind the last piece.
    Must(HostEndSoundConversion(converter, next, nullptr, &bytes));
  }
}

Comparison Encoding(const Format& format) {
  // Copies the format, because rows are built from temporaries that are gone when the work runs.
  const auto ours = [format](benchmark::State& state) {
    Convert(state, {SoundFormat("sowt"_4cc, 2), SoundFormat(format.code, 2)}, AsBytes(Sound()));
  };
  const auto theirs = [format](benchmark::State& state) {
    Bytes file;
    for (auto _ : state) WriteWithSndfile(format, file);
  };
  return Comparison({std::string("sound to ") + format.name, ours, {"libsndfile", theirs}, 1});
}

Comparison Decoding(const Format& format) {
  // Compares the container bits alone, leaving out the coding and the byte order.
  const bool headless = (format.sndfile & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW;
  const auto ours = [=](benchmark::State& state) {
    Bytes file;
    WriteWithSndfile(format, file);
    SoundConversion conversion{SoundFormat(format.code, 2), SoundFormat("sowt"_4cc, 2)};
    // ADPCM in a WAV file comes in blocks whose layout stands in the 'fmt ' chunk; the converter
    // has to be told it, as it sees only the sound data.
    if (!headless) conversion.fromList = FormatBlockList(format.code, WaveChunk(file, "fmt "_4cc));
    // The converter is given a view of `file`, which must live until Convert returns.
    Convert(state, conversion, headless ? ByteSpan(file) : WaveChunk(file, "data"_4cc));
  };
  const auto theirs = [=](benchmark::State& state) {
    Bytes file;
    WriteWithSndfile(format, file);
    Samples decoded(Sound().size());
    for (auto _ : state) {
      // A headless file cannot tell its rate, channels or coding, so they are given here; for a
      // WAV file libsndfile reads them from the header and wants the format left at zero.
      const MemorySoundFile in(file, SFM_READ, headless ? SF_INFO{0, 44100, 2, format.sndfile} : SF_INFO{});
      sf_command(in, SFC_SET_CLIPPING, nullptr, SF_TRUE);  // as our float decompressors clip
      sf_read_short(in, decoded.data(), std::ssize(decoded));
    }
  };
  return Comparison({std::string("sound from ") + format.name, ours, {"libsndfile", theirs}, 1});
}

// The host does the coding: the compressors frame the samples.
Comparison VoxaEncoding(const char* name, FourCC code) {
  const auto ours = [code](benchmark::State& state) {
    Convert(state, {SoundFormat("sowt"_4cc, 2), SoundFormat(code, 2)}, AsBytes(Sound()));
  };
  // The cast keeps the division from dropping a fraction of a second if kFrames changes; now it
  // gives 10.
  return Comparison({std::string("sound to ") + name, ours, RealTime(double(kFrames) / 44100)});
}

// Two seconds of PAL frames with noise at 48 kHz, as ffmpeg writes them.
Bytes DvFrames() {
  // The fixed seed gives the same noise on each call, so both sides of the DV row read the same
  // sound.
  return RunFfmpeg(
             "-f lavfi -i color=s=720x576:r=25:d=2 -f lavfi -i anoisesrc=r=48000:d=2:seed=1 -ac 2 "
             "-pix_fmt yuv420p -f dv -")
      .output;
}

Comparison DvDecoding() {
  const auto ours = [](benchmark::State& state) {
    // The temporary stream lives until Convert returns, and is made before the timed loop starts.
    // Both formats name 48 kHz, so the rate is not converted.
    Convert(state, {SoundFormat(kDvAudioFormat, 2, 48000), SoundFormat("sowt"_4cc, 2, 48000)}, DvFrames());
  };
  // Reading the sound alone takes ffmpeg so little time that it needs many rounds.
  return Comparison({"sound from DV, 2 s of PAL", ours, Ffmpeg(DvFrames, "-f dv", "-vn", 100)});
}

// These four serve both directions, so that encoding and decoding are measured on the same
// formats.
constexpr Format kInteger24{"24-bit integers", "in24"_4cc, kHeadless | SF_FORMAT_PCM_24};
constexpr Format kInteger32{"32-bit integers", "in32"_4cc, kHeadless | SF_FORMAT_PCM_32};
constexpr Format kFloat32{"32-bit floats", "fl32"_4cc, kHeadless | SF_FORMAT_FLOAT};
constexpr Format kFloat64{"64-bit floats", "fl64"_4cc, kHeadless | SF_FORMAT_DOUBLE};

// The codings that come in blocks use a real container, AIFF or WAV, and in the decoding rows that
// selects the path that reads chunks.
const Comparison kRows[] = {
    Encoding(kInteger24),
    Encoding(kInteger32),
    Encoding(kFloat32),
    Encoding(kFloat64),
    Encoding({"A-law", "alaw"_4cc, kHeadless | SF_FORMAT_ALAW}),
    Encoding({"mu-law", "ulaw"_4cc, kHeadless | SF_FORMAT_ULAW}),
    Encoding({"IMA 4:1", "ima4"_4cc, SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM}),
    Decoding(kInteger24),
    Decoding(kInteger32),
    Decoding(kFloat32),
    Decoding(kFloat64),
    Decoding({"MS ADPCM", kMsAdpcmFormat, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM}),
    Decoding({"DVI ADPCM", kDviAdpcmFormat, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM}),
    VoxaEncoding("Voxa 3:1", "VOX3"_4cc),
    VoxaEncoding("Voxa 6:1", "VOX6"_4cc),
    DvDecoding(),
};

}  // namespace
}  // namespace kv::bench
