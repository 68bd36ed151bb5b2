/*
 * Works out which formats, sample rates, channel layouts and sample sizes the output may have, by
 * asking the host what a format can do and narrowing the answer by the restrictions in the
 * settings. Rates, layouts and sizes come as two lists: the available entries, and the usable ones
 * among them that also suit the present converter, the input's channels or the number type.
 * ChooseNearestAllowedRate and FitChannelLayout put the same questions for a format that need not
 * be the current one; they answer with a single value and leave the settings unchanged.
 */
#include "settings/audio/choice_lists.h"

#include <cmath>

namespace kv {
namespace {

using Tags = std::vector<uint32_t>;
using Ranges = std::vector<ValueRange>;

// The channel count fills the low 16 bits: Tag(101, 2) is 101 * 65536 + 2 = 6619138.
constexpr uint32_t Tag(uint32_t number, uint32_t channels) {
  return number << 16 | channels;
}

// Sorted by channel count, and LayoutsFor keeps this order when it filters the table.
constexpr uint32_t kStandardLayouts[] = {
    Tag(100, 1), Tag(101, 2), Tag(102, 2), Tag(103, 2), Tag(104, 2), Tag(105, 2),  Tag(106, 2), Tag(133, 3),
    Tag(113, 3), Tag(114, 3), Tag(131, 3), Tag(134, 4), Tag(136, 4), Tag(107, 4),  Tag(108, 4), Tag(115, 4),
    Tag(116, 4), Tag(132, 4), Tag(135, 5), Tag(137, 5), Tag(138, 5), Tag(109, 5),  Tag(117, 5), Tag(118, 5),
    Tag(119, 5), Tag(120, 5), Tag(121, 6), Tag(122, 6), Tag(123, 6), Tag(124, 6),  Tag(110, 6), Tag(139, 6),
    Tag(141, 6), Tag(125, 7), Tag(142, 7), Tag(140, 7), Tag(143, 7), Tag(126, 8),  Tag(127, 8), Tag(128, 8),
    Tag(129, 8), Tag(130, 8), Tag(111, 8), Tag(144, 8), Tag(112, 8), Tag(145, 16), Tag(146, 21)};

constexpr ValueRange kRatesOfSilentCodec{1.5, 65535};
constexpr ValueRange kEveryRate{0, 1e19};
constexpr double kRateGap = 0.01;  // keeps ranges that touch from sharing a rate

// An empty restriction permits everything. Otherwise the values keep their own order, whatever the
// order of the restriction.
template <class T>
void Restrict(std::vector<T>& values, const std::vector<T>& restriction) {
  if (!restriction.empty()) std::erase_if(values, [&](T value) { return !Contains(restriction, value); });
}

// NoEncodableRates goes back to the caller as a failure, while any other failure is answered with
// kRatesOfSilentCodec. A list that holds just one default range is read as every rate. The
// client's restriction comes last, so a success can still be an empty list.
Result<Ranges> AvailableRates(const AudioSettings& settings, FourCC format) {
  Result<Ranges> answer = FormatPropertyList<ValueRange>(kEncodableRates, MemoryOf(format));
  if (answer.status() == Status::NoEncodableRates) return answer;
  Ranges ranges = answer ? *answer : Ranges{kRatesOfSilentCodec};
  if (ranges == Ranges{ValueRange()}) ranges = {kEveryRate};
  return settings.rateRestriction.empty() ? ranges : IntersectRateRanges(ranges, settings.rateRestriction);
}

// A converter that does not tell its rates narrows nothing.
Ranges UsableRates(AudioConverter converter, const Ranges& available) {
  const Result<Ranges> reachable = ConverterPropertyList<ValueRange>(converter, kConverterRates);
  return reachable ? IntersectRateRanges(*reachable, available) : available;
}

// The output's layout stands in only while the input has no layout and was not chosen. The answer
// refers into the settings, so it must not outlive them.
const Bytes& SourceLayout(const AudioSettings& settings) {
  return settings.input.layout.empty() && !settings.input.chosen ? settings.output.layout
                                                                 : settings.input.layout;
}

struct LayoutChoices : AudioChoices<uint32_t> {
  bool allowsCount(uint32_t channels) const {
    return counts == Tags{kAnyChannelCount} || Contains(counts, channels);
  }

  // The lone entry kAnyChannelCount is a wildcard. It stays in place when the codec lists its
  // layouts, so allowsCount then accepts every count.
  Tags counts{kAnyChannelCount};
};

// For a codec that only counts channels, the discrete family and the source's own layout come first.
void AddUnnamedLayouts(const AudioSettings& settings, LayoutChoices& choices) {
  const Tags& restriction = settings.layoutRestriction;
  Tags& tags = choices.available;
  const auto discrete = std::ranges::find_if(restriction, IsDiscreteTag);
  if (restriction.empty()) {
    tags.insert(tags.begin(), kDiscreteLayoutTag);
  } else if (discrete != restriction.end() && choices.allowsCount(ChannelsOfTag(*discrete))) {
    tags.insert(tags.begin(), *discrete);
  }

  const Bytes& source = SourceLayout(settings);
  const bool allowsSource = restriction.empty() || Contains(restriction, kSourceLayoutTag);
  if (!allowsSource || source.empty() || !choices.allowsCount(ChannelsOfLayout(source))) return;
  // A source whose tag is already listed gets no second entry; one without a tag cannot be
  // compared and is added. This insertion comes after the discrete one, so the source ends up in
  // front.
  const Result<uint32_t> tag = FormatProperty<uint32_t>(kLayoutTag, source);
  if (!tag || !Contains(tags, *tag)) tags.insert(tags.begin(), kSourceLayoutTag);
}

LayoutChoices LayoutsFor(const AudioSettings& settings, FourCC code) {
  const AudioStreamFormat format{.format = code};
  LayoutChoices choices;
  // The codec's own layouts count most. If it lists none, its channel counts select from the
  // standard table, so that counts of 1 and 2 keep the tags 100 to 106. If it tells neither, mono
  // and stereo remain.
  const Result<Tags> listed = FormatPropertyList<uint32_t>(kEncodableLayouts, MemoryOf(format));
  const bool codecListsLayouts = listed && !listed->empty();
  if (codecListsLayouts) {
    choices.available = *listed;
  } else if (const Result<Tags> counts =
                 FormatPropertyList<uint32_t>(kEncodableChannelCounts, MemoryOf(format))) {
    choices.counts = *counts;
    std::ranges::copy_if(kStandardLayouts, std::back_inserter(choices.available),
                         [&](uint32_t tag) { return choices.allowsCount(ChannelsOfTag(tag)); });
  } else {
    choices.counts = {1, 2};
    choices.available = {kMonoLayoutTag, kStereoLayoutTag};
  }
  Restrict(choices.available, settings.layoutRestriction);
  // This has to follow Restrict: the test for duplicates then sees only tags that survived, and
  // the source entry can still offer a layout whose own tag was struck out.
  if (!codecListsLayouts) AddUnnamedLayouts(settings, choices);

  // The limit never falls below 2, so a mono input can still become stereo, while an input of 6
  // channels permits up to 6. Discrete tags pass whatever their count.
  const uint32_t mostChannels = std::max(2u, uint32_t{settings.input.format.channelsPerFrame});
  std::ranges::copy_if(choices.available, std::back_inserter(choices.usable), [&](uint32_t tag) {
    return IsDiscreteTag(tag) || ChannelsOfLayout(LayoutOfEntry(settings, tag)) <= mostChannels;
  });
  return choices;
}

bool IsUsableLayout(const AudioSettings& settings, const Tags& usable, const Bytes& layout) {
  if (const Result<uint32_t> tag = FormatProperty<uint32_t>(kLayoutTag, layout)) {
    // A discrete layout matches any discrete entry, even one with another count; a named layout
    // needs its exact tag.
    if (IsDiscreteTag(*tag) ? std::ranges::any_of(usable, IsDiscreteTag) : Contains(usable, *tag))
      return true;
  }
  const bool sourceIsOpen = settings.input.layout.empty() && !settings.input.chosen;
  return Contains(usable, kSourceLayoutTag) && (sourceIsOpen || layout == settings.input.layout);
}

// Entries without a count of their own are the last resort.
Bytes NearestLayout(const AudioSettings& settings, const Tags& tags, uint32_t channels) {
  // Tuples compare from left to right: entries with a count come first, then the smallest
  // difference, then named layouts before discrete ones unless the count is exact. For 5 channels,
  // named layouts of 4 and 6 tie, and the earlier in the list wins. The list must not be empty.
  const auto distance = [&](uint32_t tag) {
    const int64_t difference = std::abs(int64_t{ChannelsOfTag(tag)} - channels);
    return std::tuple(ChannelsOfTag(tag) == 0, difference, difference != 0 && IsDiscreteTag(tag));
  };
  const uint32_t nearest = std::ranges::min(tags, {}, distance);
  return LayoutOfEntry(settings, nearest == kDiscreteLayoutTag ? nearest | channels : nearest);
}

}  // namespace

Result<std::string> GetFormatName(FourCC format) {
  Result<std::string> name = FormatPropertyText(kFormatName, MemoryOf(AudioStreamFormat{.format = format}));
  // A format without a name is shown by its code, but running out of memory is still reported.
  return name || name.status() == Status::OutOfMemory ? name : FourCCText(format);
}

Status BuildAllowedFormatList(AudioSettings& settings) {
  KV_TRY_ASSIGN(std::vector<FourCC> encodable, FormatPropertyList<FourCC>(kEncodableFormats));
  std::vector<std::pair<OwnedObject, FourCC>> named;
  for (FourCC code : encodable) {
    // Linear PCM is skipped here because it goes to the head of the list after the sorting.
    if (code == kLinearPcmFormat) continue;
    if (settings.excludesVariable) {
      const Result<uint32_t> isVariable = FormatProperty<uint32_t>(kFormatIsVariable, MemoryOf(code));
      // A format that does not answer the question stays in.
      if (isVariable && *isVariable != 0) continue;
    }
    KV_TRY_ASSIGN(const std::string text, GetFormatName(code));
    KV_TRY_ASSIGN(OwnedObject name, NewStringObject(text));
    named.emplace_back(std::move(name), code);
  }
  std::ranges::stable_sort(named, [](auto& a, auto& b) { return HostCompareStrings(a.first, b.first) < 0; });

  std::vector<FourCC> formats{kLinearPcmFormat};
  for (const auto& [name, code] : named) formats.push_back(code);
  Restrict(formats, settings.formatRestriction);
  // Failing before take leaves the previous list in the settings.
  if (formats.empty()) return Status::WrongFormat;
  settings.take(settings.formats, formats, kAudioAllowedFormats);
  return Status::Ok;
}

// The second list has to ascend, because after each overlap the search goes on just above the
// range that gave it. With 8000-48000 against 8000-16000 and 16000-24000, the results are
// 8000-16000 and 16000.01-24000.
std::vector<ValueRange> IntersectRateRanges(std::span<const ValueRange> first,
                                            std::span<const ValueRange> second) {
  Ranges common;
  for (ValueRange rest : first) {
    for (const ValueRange& other : second) {
      const ValueRange overlap{std::max(rest.minimum, other.minimum), std::min(rest.maximum, other.maximum)};
      // std::max and std::min return their first argument when the second is NaN, so a NaN bound
      // in other would not show in the overlap. The second comparison catches it.
      if (!(overlap.minimum <= overlap.maximum && other.minimum <= other.maximum)) continue;
      common.push_back(overlap);
      rest.minimum = other.maximum + kRateGap;
    }
  }
  return common;
}

bool IsRateIn(std::span<const ValueRange> ranges, double rate) {
  return std::ranges::any_of(ranges, [&](const ValueRange& range) { return range.contains(rate); });
}

Status BuildAllowedRateLists(AudioSettings& settings) {
  KV_TRY_ASSIGN(const Ranges available, AvailableRates(settings, settings.output.format.format));
  settings.take(settings.rates.available, available, kAudioAvailableRates);
  settings.take(settings.rates.usable, UsableRates(settings.output.converter(), available),
                kAudioUsableRates);
  return Status::Ok;
}

Result<double> ChooseNearestAllowedRate(const AudioSettings& settings, const AudioStreamFormat& format) {
  KV_TRY_ASSIGN(const Ranges available, AvailableRates(settings, format.format));
  KV_TRY_ASSIGN(const auto source,
                CanonicalFormat(settings.input.format.sampleRate, format.channelsPerFrame));
  AudioStreamFormat atAnyRate = format;
  atAnyRate.sampleRate = 0;
  Result<OwnedAudioConverter> converter = NewAudioConverter(source, format);
  // The codec may refuse the wanted rate. A rate of 0 leaves it open, so that there is still a
  // converter to ask.
  if (!converter) converter = NewAudioConverter(source, atAnyRate);
  KV_TRY(converter.status());

  const Ranges usable = UsableRates(*converter, available);
  const double wanted = format.sampleRate;
  if (IsRateIn(usable, wanted)) return wanted;
  if (usable.empty() || !std::isfinite(wanted)) return Status::WrongFormat;
  std::vector<double> candidates;
  // Standard rates win over nearer ones that are not standard: if 30000-40000 is usable and 41000
  // is wanted, the answer is 32000. In a tie the lower rate wins, so 56000 becomes 48000 when both
  // 48000 and 64000 are usable.
  std::ranges::copy_if(kStandardRates, std::back_inserter(candidates),
                       [&](double rate) { return IsRateIn(usable, rate); });
  // Without a usable standard rate, each range offers its point nearest to the wanted rate.
  if (candidates.empty()) {
    for (const ValueRange& range : usable)
      candidates.push_back(std::clamp(wanted, range.minimum, range.maximum));
  }
  return std::ranges::min(candidates, {}, [&](double rate) { return std::abs(rate - wanted); });
}

uint32_t ChannelsOfLayout(ByteSpan layout) {
  const Result<uint32_t> channels = FormatProperty<uint32_t>(kLayoutChannelCount, layout);
  return channels ? *channels : 0;
}

Bytes LayoutOfEntry(const AudioSettings& settings, uint32_t tag) {
  return tag == kSourceLayoutTag ? SourceLayout(settings) : LayoutWithTag(tag);
}

Status BuildAllowedLayoutLists(AudioSettings& settings) {
  const LayoutChoices choices = LayoutsFor(settings, settings.output.format.format);
  settings.take(settings.layouts.available, choices.available, kAudioAvailableLayouts);
  settings.take(settings.layouts.usable, choices.usable, kAudioUsableLayouts);
  return Status::Ok;
}

Result<Bytes> FitChannelLayout(const AudioSettings& settings, const AudioStreamFormat& format,
                               const Bytes& layout) {
  const LayoutChoices choices = LayoutsFor(settings, format.format);
  const uint32_t channels = format.channelsPerFrame;
  if (ChannelsOfLayout(layout) == channels && choices.allowsCount(channels) &&
      IsUsableLayout(settings, choices.usable, layout)) {
    return layout;
  }
  if (choices.available.empty()) return Status::WrongFormat;
  // The usable entries are a subset of the available ones, so the check above ensures that
  // NearestLayout gets a list with entries.
  return NearestLayout(settings, choices.usable.empty() ? choices.available : choices.usable, channels);
}

Status BuildAllowedSampleSizeLists(AudioSettings& settings) {
  AudioChoices<uint32_t> sizes;
  if (settings.isLinear()) {
    sizes.available = {8, 16, 24, 32, 64};
    Restrict(sizes.available, settings.sizeRestriction);
    const bool isFloat = settings.output.format.formatFlags & kPcmIsFloat;
    // Floating point keeps 32 and 64 bits, integers keep 8 to 32. A restriction to 8 and 16 thus
    // leaves floating point with nothing and fails. Formats other than linear PCM get two empty
    // lists, which replace those of the format before.
    std::ranges::copy_if(sizes.available, std::back_inserter(sizes.usable),
                         [&](uint32_t bits) { return isFloat ? bits >= 32 : bits <= 32; });
    if (sizes.usable.empty()) return Status::UnsupportedDescription;
  }
  settings.take(settings.sizes.available, sizes.available, kAudioAvailableSizes);
  settings.take(settings.sizes.usable, sizes.usable, kAudioUsableSizes);
  return Status::Ok;
}

}  // namespace kv
