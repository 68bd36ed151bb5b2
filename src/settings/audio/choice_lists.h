// What the output can be: the host's answers for a format, narrowed by the client's restrictions.
#pragma once

#include <span>

#include "settings/audio/audio_settings.h"

namespace kv {

inline constexpr double kStandardRates[] = {8000,  11025, 12000, 16000, 22050, 24000, 32000,
                                            44100, 48000, 64000, 88200, 96000, 192000};

// These bring the lists in the settings up to date.
Status BuildAllowedFormatList(AudioSettings&);
Status BuildAllowedRateLists(AudioSettings&);
Status BuildAllowedLayoutLists(AudioSettings&);
Status BuildAllowedSampleSizeLists(AudioSettings&);

Result<std::string> GetFormatName(FourCC format);

std::vector<ValueRange> IntersectRateRanges(std::span<const ValueRange> first,
                                            std::span<const ValueRange> second);
bool IsRateIn(std::span<const ValueRange> ranges, double rate);

// The format's own rate if it is usable, or else the nearest standard rate that is.
Result<double> ChooseNearestAllowedRate(const AudioSettings&, const AudioStreamFormat& format);

// 0 for a layout that is absent or damaged.
uint32_t ChannelsOfLayout(ByteSpan layout);

// The layout that an entry of a list of tags stands for.
Bytes LayoutOfEntry(const AudioSettings&, uint32_t tag);

// The layout itself if the format can have it, or else the nearest, which may have other channels.
Result<Bytes> FitChannelLayout(const AudioSettings&, const AudioStreamFormat& format, const Bytes& layout);

}  // namespace kv
