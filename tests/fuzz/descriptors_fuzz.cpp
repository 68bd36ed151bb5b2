// Descriptions of any content where the library reads them. The first byte picks:
//  0  an MPEG-4 image description whose 'esds' extension is the rest, read for its decoder configuration;
//  1  a movie of one sound track whose description has a fixed part, a 'wave' and a 'chan' extension drawn
//     from the input, exported to an AIFF, Wave or movie file: each reads the extensions, and the sound goes
//     through the codec that the description names.
#include <array>
#include <exception>

#include "fuzz_host.h"
#include "host/image_description.h"
#include "host/sound_components.h"
#include "movie_io/engine/es_descriptor.h"
#include "support/exporting.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::fuzz {
namespace {

void ReadEsds(InputCursor& cursor) {
  const Result<OwnedHandle> description =
      NewImageDescription({.codecType = "mp4v"_4cc, .width = 16, .height = 16, .depth = 24});
  if (!description || AddImageExtension(*description, "esds"_4cc, cursor.rest()) != Status::Ok) return;
  EsDescriptorInfo info;
  Ignore(ReadEsdsDecoderConfig(*description, info));
}

constexpr std::array kSoundFormats{"twos"_4cc, "sowt"_4cc, "raw "_4cc,     "ima4"_4cc,      "in24"_4cc,
                                   "fl32"_4cc, "ulaw"_4cc, kMsAdpcmFormat, kDviAdpcmFormat, "lpcm"_4cc};
constexpr std::array kExporters{"AIFF"_4cc, "WAVE"_4cc, "MooV"_4cc};

Result<OwnedHandle> Extension(InputCursor& cursor) {
  const Input bytes = cursor.take(cursor.u16() % 1024);
  if (bytes.empty()) return OwnedHandle{};
  return NewHandleFrom(bytes);
}

void ExportSound(InputCursor& cursor) {
  const uint8_t choice = cursor.byte();
  SoundFormatDescriptionV1 fixed;
  fixed.base.format = kSoundFormats[choice % kSoundFormats.size()];
  fixed.base.channels = static_cast<int16_t>(1 + cursor.byte() % 8);
  fixed.base.sampleSize = static_cast<int16_t>(cursor.byte() % 33);
  fixed.base.compressionId = static_cast<int16_t>(-static_cast<int>(cursor.byte() % 3));
  fixed.base.sampleRate = (1000u + cursor.u16()) << 16;
  fixed.samplesPerPacket = cursor.u16();
  fixed.bytesPerPacket = cursor.u16();
  fixed.bytesPerFrame = cursor.u16();
  fixed.bytesPerSample = cursor.byte();
  const uint32_t frames = 1 + cursor.u16() % 2048;
  const FourCC fileType = kExporters[cursor.byte() % kExporters.size()];

  static const test::ScratchFolder folder;
  static const std::string path = folder.file("output");
  try {
    const OwnedHandle description = test::Must(NewSoundDescription(fixed));
    for (const FourCC type : {kWaveExtension, kChannelLayoutExtension}) {
      const OwnedHandle extension = test::Must(Extension(cursor));
      if (extension) test::Must(SetSoundExtension(description, type, extension));
    }
    const OwnedMovie movie = test::Must(NewMovie());
    test::AddSoundTrack(movie, description, cursor.rest(), frames);
    const OwnedComponent exporter = test::OpenExporter(fileType);
    Ignore(test::ExportMovie(exporter, movie, path));
  } catch (const std::exception&) {
    // The host refused the description or the samples before the library saw them.
  }
}

void Read(Input input) {
  InputCursor cursor(input);
  if (cursor.byte() % 2 == 0) {
    ReadEsds(cursor);
  } else {
    ExportSound(cursor);
  }
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Read);
  return 0;
}
