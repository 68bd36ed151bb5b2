/*
 * Wraps host queries about audio formats and channel layouts so that callers get C++ values or a
 * failure status.
 */
#include "host/audio_formats.h"

namespace kv {

Result<std::string> FormatPropertyText(FourCC id, ByteSpan specifier) {
  KV_TRY_ASSIGN(const FoundationObject made, FormatProperty<FoundationObject>(id, specifier));
  // The answer is a new string that has to be released here, once StringIn has copied its text.
  const OwnedObject string(made);
  return StringIn(string);
}

Result<AudioStreamFormat> CanonicalFormat(double sampleRate, uint32_t channels) {
  AudioStreamFormat format;
  KV_TRY(HostFillCanonicalStreamFormat(&format, sampleRate, channels));
  return format;
}

std::vector<uint8_t> LayoutWithTag(uint32_t tag) {
  return CopyOf(MemoryOf(ChannelLayoutRecord{tag}));
}

Result<std::vector<float>> ChannelMixMap(ByteSpan sourceLayout, ByteSpan destinationLayout) {
  // Borrows both layouts, which must outlive the query.
  const ChannelLayoutPair pair{sourceLayout.data(), destinationLayout.data(), sourceLayout.size(),
                               destinationLayout.size()};
  return FormatPropertyList<float>(kLayoutMixMap, MemoryOf(pair));
}

}  // namespace kv
