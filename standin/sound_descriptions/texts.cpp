/*
 * Describes a stream format and its channel layout in English. SoundText works out name, rate and
 * channels up front, then returns the one asked for or joins them into a summary or a settings
 * text. Sample details enter the joined texts only for linear PCM.
 */
#include "standin/sound_descriptions/texts.h"

#include "base/number_text.h"
#include "standin/audio/channel_layouts.h"
#include "standin/audio/stream_formats.h"

namespace kv::standin {
namespace {

std::string SampleText(const AudioStreamFormat& format) {
  const uint32_t flags = format.formatFlags;
  std::string text = std::to_string(format.bitsPerChannel) + "-bit ";
  // Float is tested first, so a signed flag next to it has no effect.
  text += flags & kPcmIsFloat           ? "floating point"
          : flags & kPcmIsSignedInteger ? "integer"
                                        : "unsigned integer";
  // Samples of a single byte have no byte order.
  if (format.bitsPerChannel > 8) text += flags & kPcmIsBigEndian ? " (big-endian)" : " (little-endian)";
  return text;
}

std::string LayoutText(uint32_t channels, ByteSpan record) {
  // The plain channel count steps in when no layout can be made of the record.
  if (const Result<ChannelLayout> layout = ChannelLayout::Of(record)) return layout->name();
  return channels == 1 ? "Mono" : channels == 2 ? "Stereo" : std::to_string(channels) + " Channels";
}

}  // namespace

std::optional<std::string> SoundText(FourCC id, const AudioStreamFormat& format, ByteSpan layout) {
  std::string name = NameOfFormat(format.format);
  // A format without a known name shows its four-character code.
  if (name.empty()) name = FourCCText(format.format);
  std::string rate = std::string(FormatDoubleToPString(format.sampleRate / 1000, 3).view()) + " kHz";
  std::string channels = LayoutText(format.channelsPerFrame, layout);
  if (id == kSoundFormatText) return name;
  if (id == kSoundRateText) return rate;
  if (id == kSoundLayoutText) return channels;
  if (id == kSoundSampleText) return SampleText(format);
  if (id != kSoundSummaryText && id != kSoundSettingsText) return std::nullopt;

  const std::string samples = format.format == kLinearPcmFormat ? SampleText(format) : "";
  if (id == kSoundSummaryText)
    return name + (samples.empty() ? "" : ", " + samples) + ", " + channels + ", " + rate;
  // The settings text is one field to a line, parted by carriage returns.
  return "Format: " + name + "\rSample rate: " + rate + (samples.empty() ? "" : "\rSample size: " + samples) +
         "\rChannels: " + channels;
}

}  // namespace kv::standin
