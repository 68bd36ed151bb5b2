// Codec settings of any content given to the video compressors that take them as a handle, which then give
// them back, describe them, and, when the second byte is odd, compress one small frame with them. The first
// byte picks the compressor.
#include <array>
#include <exception>

#include "fuzz_host.h"
#include "host/components.h"
#include "host/image_codec.h"
#include "support/video_coding.h"

namespace kv::fuzz {
namespace {

constexpr std::array kCompressors{"dvc "_4cc, "dvcp"_4cc, "h263"_4cc, "jpeg"_4cc, "TMC1"_4cc, "TVQ1"_4cc};

void Compress(FourCC type, ComponentInstance codec) {
  static const test::Picture picture = test::Clip{.width = 24, .height = 16}.frames(1)[0];
  try {
    const OwnedWorld world = test::WorldWith(picture);
    Result<test::VideoCompressor> compressor =
        test::VideoCompressor::Begin({.codecType = type, .codec = codec}, world);
    if (compressor) Ignore(compressor->compress(world).status());
  } catch (const std::exception&) {
    // The host could not make the world.
  }
}

void Apply(Input input) {
  InputCursor cursor(input);
  const FourCC type = kCompressors[cursor.byte() % kCompressors.size()];
  const bool compresses = cursor.byte() & 1;
  Result<OwnedComponent> codec = OpenDefault(kImageCompressorType, type);
  const Result<OwnedHandle> settings = NewHandleFrom(cursor.rest());
  if (!codec || !settings) return;
  if (ImageCompressorSetSettings(*codec, *settings) != Status::Ok) return;
  const Result<OwnedHandle> back = NewHandleFrom({});
  if (!back) return;
  Ignore(ImageCompressorGetSettings(*codec, *back));
  OwnedHandle text;
  Ignore(ImageCompressorGetSettingsAsText(*codec, text.out()));
  if (compresses) Compress(type, *codec);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Apply);
  return 0;
}
