// The image settings as lines of text.
#include "shell/settings_text.h"

#include <algorithm>

#include "base/number_text.h"
#include "host/resources.h"
#include "host/text_utilities.h"
#include "settings/image/depth_choices.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

constexpr int16_t kLineStrings = -19070;
// The values are positions in the string list, so they must follow the resource and not the order
// in which lines are written.
enum class Line : int16_t {
  Compressor = 1,
  Quality = 2,
  FrameRate = 3,
  KeyFrameRate = 4,
  Kilobytes = 5,
  Kilobits = 6,
  Depth = 7,
  FrameReordering = 17,
  MultiPass = 18,
};

constexpr int16_t kQualityStrings = -19069;
constexpr int16_t kLeastQualityString = 3;

// Appends the lines to a text handle that the caller owns. writeCompressor must run before
// writeDataRate and writeSessionOptions, because it fills the codec flags that they test. Without
// spatial settings the flags stay 0, and those lines are left out.
class SettingsWriter {
 public:
  SettingsWriter(const StdCompressionGlobals& globals, Handle text) : globals_(globals), text_(text) {}

  Status write() {
    const Result<SpatialSettings> spatial = GetSetting(globals_.target, kSpatialSetting);
    if (spatial) {
      KV_TRY(writeCompressor(*spatial));
      KV_TRY(writeQuality(spatial->spatialQuality));
    }
    KV_TRY(writeFrameRates());
    KV_TRY(writeDataRate());
    KV_TRY(writeSessionOptions());
    return spatial ? writeCodecsOwnText(spatial->codec) : Status::Ok;
  }

 private:
  // The string from the resource is the pattern for the line; a line that only states a fact has
  // no value.
  Status line(Line which, std::string_view value = {}) const {
    KV_TRY_ASSIGN(const PString pattern,
                  LoadComponentString(globals_.self, kLineStrings, static_cast<int16_t>(which)));
    return AppendSettingsTextLine(pattern.view(), value, text_);
  }

  Status writeCompressor(const SpatialSettings& spatial) {
    const Component codec = ChosenCompressor(globals_.target, spatial);
    CodecInfoRecord info;
    const Status status = codec ? ImageCodecGetCodecInfo(codec, &info) : Status::NoCodec;
    // A missing codec or one without info costs only the compressor and depth lines. Running out
    // of memory still ends the whole text.
    if (status != Status::Ok) return status == Status::OutOfMemory ? status : Status::Ok;
    codecFlags_ = info.compressionFlags;
    KV_TRY(line(Line::Compressor, info.typeName.view()));

    const DepthChoices depths = ListDepths(info.formatFlags, false);
    const auto depth = std::ranges::find(depths, spatial.depth, &DepthChoice::depth);
    // A depth is worth a line only if the codec offers a choice, and only if the list has a name
    // for it.
    if (depths.size() < 2 || depth == depths.end()) return Status::Ok;
    KV_TRY_ASSIGN(const PString name, DepthName(globals_.self, *depth));
    return line(Line::Depth, name.view());
  }

  // Five names, each for the qualities nearest to a multiple of the low one.
  Status writeQuality(uint32_t quality) const {
    // Rounds to the nearest step: 1.4 times kLowQuality gives step 1 and string 4, 1.6 times gives
    // step 2 and string 5. The upper bound is applied before the half step is added, so a huge
    // quality cannot wrap around to a low one.
    const uint32_t step = (std::min(quality, kLosslessQuality) + kLowQuality / 2) / kLowQuality;
    KV_TRY_ASSIGN(const PString name, LoadComponentString(globals_.self, kQualityStrings,
                                                          static_cast<int16_t>(kLeastQualityString + step)));
    return line(Line::Quality, name.view());
  }

  Status writeFrameRates() const {
    const TemporalSettings temporal = SettingOr(globals_.target, kTemporalSetting);
    // The frame rate is a fixed-point number, the key frame rate below a plain count of frames.
    if (temporal.frameRate != 0) KV_TRY(line(Line::FrameRate, FixedToPString(temporal.frameRate).view()));
    if (temporal.keyFrameRate == 0) return Status::Ok;
    return line(Line::KeyFrameRate, NumberToPString(temporal.keyFrameRate).view());
  }

  Status writeDataRate() const {
    const int32_t rate = SettingOr(globals_.target, kDataRateSetting).bytesPerSecond;
    if (rate == 0 || !(codecFlags_ & CodecInfoRecord::kLimitsDataRate)) return Status::Ok;
    // For example, 128000 bytes per second are 125 kilobytes, or 1000 kilobits.
    const double kilobytes = rate / 1024.0;
    if (globals_.preferences & kPreferKilobits) {
      return line(Line::Kilobits, FormatDoubleToPString(kilobytes * 8, 0).view());
    }
    // A fixed-point number has only 16 signed bits before the point, so a rate above 32767
    // kilobytes is formatted as a double, without decimals.
    const bool fitsFixed = kilobytes <= INT16_MAX;
    return line(Line::Kilobytes,
                (fitsFixed ? FixedToPString(FixedFromDouble(kilobytes)) : FormatDoubleToPString(kilobytes, 0))
                    .view());
  }

  // Each line needs three things: the client's preference for session options, a codec capable of
  // the feature, and the setting switched on.
  Status writeSessionOptions() const {
    if (!(globals_.preferences & kPreferSessionOptions)) return Status::Ok;
    if ((codecFlags_ & CodecInfoRecord::kReordersFrames) &&
        SettingOr(globals_.target, kFrameReorderingSetting)) {
      KV_TRY(line(Line::FrameReordering));
    }
    if ((codecFlags_ & CodecInfoRecord::kMultiPass) &&
        SettingOr(globals_.target, kMultiPassSetting).enabled) {
      KV_TRY(line(Line::MultiPass));
    }
    return Status::Ok;
  }

  // A codec that has nothing to say loses only its own lines.
  Status writeCodecsOwnText(Component component) const {
    KV_TRY_ASSIGN(const ConfiguredCodec codec, ConfiguredCodec::From(globals_.target, component));
    OwnedHandle own;
    if (!codec.hasOwnSettings() || ImageCompressorGetSettingsAsText(codec.get(), own.out()) != Status::Ok) {
      return Status::Ok;
    }
    // The codec's text is added as it stands, without a pattern from the string list.
    return AppendToHandle(text_, BytesOf(own));
  }

  const StdCompressionGlobals& globals_;
  // Appending may move the memory, but the handle stays the same, so the caller's copy remains
  // valid.
  Handle text_;
  uint32_t codecFlags_ = 0;  // none while the codec is unknown
};

}  // namespace

// The text is released to the caller only when complete; after a failure the result is null and
// the partial text is freed.
Status GetImageSettingsText(StdCompressionGlobals& globals, Handle* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  KV_TRY_ASSIGN(OwnedHandle text, NewHandle());
  KV_TRY(SettingsWriter(globals, text).write());
  *result = text.release();
  return Status::Ok;
}

}  // namespace kv
