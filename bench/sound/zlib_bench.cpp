/*
 * Times the host's zlib component against a direct call to zlib's compress on the same 1 MiB of
 * text, and allows it 1.05 times the peer's time.
 */
#include <zlib.h>

#include "host/components.h"
#include "host/data_codec.h"
#include "support/comparison.h"
#include "support/data_compression.h"
#include "support/must.h"

namespace kv::bench {
namespace {

constexpr size_t kTextSize = 1 << 20;

void ThroughComponent(benchmark::State& state) {
  const std::vector<uint8_t> text = test::WordSalad(kTextSize);
  const OwnedComponent compressor = test::Must(OpenDefault(kDataCompressorType, "zlib"_4cc));
  for (auto _ : state) test::Must(test::CompressData(compressor, text));
}

void Directly(benchmark::State& state) {
  const std::vector<uint8_t> text = test::WordSalad(kTextSize);
  for (auto _ : state) {
    // compress reads size as the buffer's capacity and overwrites it with the length written, so
    // each iteration sets it anew.
    uLongf size = compressBound(kTextSize);
    std::vector<uint8_t> stream(size);
    compress(stream.data(), &size, text.data(), kTextSize);
  }
}

const Comparison kZlib(
    {.subject = "zlib, 1 MiB of text", .ours = ThroughComponent, .peer = {"zlib", Directly}, .atMost = 1.05});

}  // namespace
}  // namespace kv::bench
