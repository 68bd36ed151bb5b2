// The data compressors through their components, against zlib called directly on the same text.
#include <zlib.h>

#include "host/components.h"
#include "host/data_codec.h"
#include "support/comparison.h"
#include "support/data_compression.h"
#include "support/must.h"

namespace kv::bench {
namespace {

constexpr size_t kTextSize = 1 << 20;

// Rounds down: 399,999 bytes show as 390 KiB.
std::string SizeOf(size_t bytes) {
  return std::to_string(bytes / 1024) + " KiB";
}

// The component is opened once and reused, so the rounds time the compression and not the opening.
template <FourCC Subtype>
void ThroughComponent(benchmark::State& state) {
  const std::vector<uint8_t> text = test::WordSalad(kTextSize);
  const OwnedComponent compressor = test::Must(OpenDefault(kDataCompressorType, Subtype));
  size_t size = 0;
  for (auto _ : state) size = test::Must(test::CompressData(compressor, text)).bytes.size();
  state.SetLabel(SizeOf(size));
}

void Directly(benchmark::State& state) {
  const std::vector<uint8_t> text = test::WordSalad(kTextSize);
  uLongf size = 0;
  for (auto _ : state) {
    // compress() reads `size` as the room in the buffer and then overwrites it with the length
    // written. Without this reset, the second round would offer only as much room as the first
    // result filled.
    size = compressBound(kTextSize);
    std::vector<uint8_t> stream(size);
    compress(stream.data(), &size, text.data(), kTextSize);
  }
  state.SetLabel(SizeOf(size));
}

const Comparison kZlib({.subject = "zlib, 1 MiB of text",
                        .ours = ThroughComponent<"zlib"_4cc>,
                        .peer = {"zlib", Directly},
                        .atMost = 1.05});
// MLZ has zlib as its peer only for scale, and sets no limit here.
const Comparison kMlz({.subject = "MLZ, 1 MiB of text",
                       .ours = ThroughComponent<"mlz "_4cc>,
                       .peer = {"zlib", Directly}});

}  // namespace
}  // namespace kv::bench
