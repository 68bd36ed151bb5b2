// A converter's properties, and its settings array.
#include <algorithm>
#include <cmath>

#include "host/wave_list.h"
#include "standin/audio/audio_converter.h"
#include "standin/audio/channel_layouts.h"
#include "standin/audio/stream_formats.h"
#include "standin/core/services.h"

namespace kv {
namespace {

using namespace standin;

// Used just for the answer of getInfo(). What can really be set is decided by the switch in set(),
// so a new writable property needs an entry in both. kConverterCodecChanged is left out, since it
// stores no value.
constexpr FourCC kWritableProperties[] = {kConverterInputLayout,   kConverterOutputLayout, kConverterDecoderCookie,
                                          kConverterEncoderCookie, kConverterSettings,     kConverterRateQuality,
                                          kConverterEncoderRate};

// settings() writes these strings and takeSettings() compares against them, so saved arrays depend
// on their exact spelling.
constexpr char kRateStage[] = "SampleRateConverter";
constexpr char kCodecStage[] = "CodecConverter";
constexpr char kQualityParameter[] = "Quality";
constexpr char kCookieKey[] = "magic cookie";

// A quality is also the length of the resampler's filter.
struct Quality {
  const char* name;
  uint32_t value;
};
// Must stay in rising order for the search in IndexOfQuality, and must begin with 0 so that the
// index can't fall below 0. The positions are also what a settings array stores as its current
// value.
constexpr Quality kQualities[] = {{"Fastest", 0}, {"Fast", 32}, {"Normal", 64}, {"Good", 96}, {"Best", 127}};

// The best that is no better than `value`.
int32_t IndexOfQuality(uint32_t value) {
  // For 80 the first greater value is 96 at index 3, so the result is 2, "Normal". For 127 there
  // is none greater, and the end, 5, gives 4.
  return static_cast<int32_t>(std::ranges::upper_bound(kQualities, value, {}, &Quality::value) - kQualities - 1);
}

Result<OwnedObject> QualityParameters(uint32_t current) {
  KV_TRY_ASSIGN(OwnedObject names, NewArrayObject());
  // The names go in table order, because the current value set below is an index into them.
  for (const Quality& quality : kQualities) KV_TRY(AppendObject(names, NewStringObject(quality.name)));
  KV_TRY_ASSIGN(OwnedObject parameter, NewDictionaryObject());
  KV_TRY(SetObjectFor(parameter, kParameterKeyKey, NewStringObject(kQualityParameter)));
  KV_TRY(SetObjectFor(parameter, kSettingNameKey, NewStringObject(kQualityParameter)));
  KV_TRY(SetObjectFor(parameter, kParameterAvailableKey, std::move(names)));
  KV_TRY(SetObjectFor(parameter, kParameterCurrentKey, NewNumberObject(IndexOfQuality(current))));
  KV_TRY_ASSIGN(OwnedObject parameters, NewArrayObject());
  KV_TRY(AppendObject(parameters, std::move(parameter)));
  return parameters;
}

// The contents arrive as a Result, so a caller can nest the call that builds them.
Result<OwnedObject> NewStage(const char* converter, std::string_view name, const char* key,
                             const Result<OwnedObject>& contents) {
  KV_TRY_ASSIGN(OwnedObject stage, NewDictionaryObject());
  KV_TRY(SetObjectFor(stage, kStageConverterKey, NewStringObject(converter)));
  KV_TRY(SetObjectFor(stage, kSettingNameKey, NewStringObject(name)));
  KV_TRY(SetObjectFor(stage, key, contents));
  return stage;
}

}  // namespace

// A sound codec has no parameters to show. Its stage carries its cookie, so that the array holds all settings.
Result<OwnedObject> AudioConverterRecord::settings() const {
  KV_TRY_ASSIGN(const Bytes cookie, encoderCookie());
  // getInfo() makes the same test without building the array, so the two must change together.
  if (cookie.empty() && !changesRate()) return Status::NoSuchProperty;
  KV_TRY_ASSIGN(OwnedObject stages, NewArrayObject());
  if (changesRate()) {
    KV_TRY(AppendObject(stages, NewStage(kRateStage, "Sample Rate Converter", kStageParametersKey,
                                         QualityParameters(rateQuality_))));
  }
  if (!cookie.empty()) {
    KV_TRY(AppendObject(stages, NewStage(kCodecStage, NameOfFormat(output_.format), kCookieKey, NewDataObject(cookie))));
  }
  return stages;
}

// The array may come from a converter with other stages.
Status AudioConverterRecord::takeSettings(FoundationObject stages) {
  if (HostGetObjectKind(stages) != ObjectKind::Array) return Status::BadParameter;
  // The new quality is held here until the whole array has been read and the cookie accepted, so a
  // refused array leaves rateQuality_ as it was.
  uint32_t quality = rateQuality_;
  ByteSpan cookie;
  for (FoundationObject stage : ObjectsIn(stages)) {
    const std::string converter = StringIn(ObjectFor(stage, kStageConverterKey));
    if (converter == kCodecStage) cookie = BytesIn(ObjectFor(stage, kCookieKey));
    for (FoundationObject parameter : ObjectsIn(ObjectFor(stage, kStageParametersKey))) {
      if (converter != kRateStage || StringIn(ObjectFor(parameter, kParameterKeyKey)) != kQualityParameter) continue;
      // A missing number becomes -1 and is refused along with indices past the table.
      const int32_t index = NumberIn(ObjectFor(parameter, kParameterCurrentKey)).value_or(-1);
      if (index < 0 || index >= std::ssize(kQualities)) return Status::BadParameter;
      // An index can't express values between the steps. A quality of 80 is shown as index 2, and
      // handing that back keeps 80 instead of lowering it to 64.
      if (index != IndexOfQuality(quality)) quality = kQualities[index].value;
    }
  }
  // An empty cookie means that the array had no codec stage, and the encoder keeps its settings.
  if (!cookie.empty()) KV_TRY(setEncoderCookie(cookie));
  rateQuality_ = quality;
  return Status::Ok;
}

Result<Bytes> AudioConverterRecord::plainProperty(FourCC id) const {
  // The value is worked out before exists is looked at, so an expression passed here must be valid
  // without an encoder. That is why kConverterCodec tests encodes itself before using encoder_.
  const auto answer = [](bool exists, const auto& value) -> Result<Bytes> {
    if (!exists) return Status::NoSuchProperty;
    return CopyOf(MemoryOf(value));
  };
  const bool encodes = encoder_.has_value();
  switch (id) {
    case kConverterInputFormat:
      return answer(true, input_);
    case kConverterOutputFormat:
      return answer(true, output_);
    case kConverterInputLayout:
      return inputLayout_;
    case kConverterOutputLayout:
      return outputLayout_;
    case kConverterDecoderCookie:
      return decoderCookie_;
    case kConverterEncoderCookie:
      return encoderCookie();
    case kConverterRateQuality:
      return answer(changesRate(), rateQuality_);
    case kConverterEncoderRate:
      // 0 tells the client that the choice was left to the codec, while output_ keeps the real
      // rate.
      return answer(encodes, codecChoosesRate_ ? 0.0 : double{output_.sampleRate});
    case kConverterRates:
      return answer(true, reachableRates());
    case kConverterBitRate:
      // Bits in a packet times packets in a second: 417 bytes for 1152 frames at 44100 Hz give 8 *
      // 44100 * 417 / 1152, about 127706.
      return answer(encodes, static_cast<uint32_t>(
                                 std::llround(8 * output_.sampleRate * output_.bytesPerPacket / output_.framesPerPacket)));
    case kConverterLargestPacket:
      return answer(true, uint32_t{output_.bytesPerPacket});
    case kConverterCodec:
      // Linear output answers with a null codec and not with an error, even when wideEncoder_ is
      // at work.
      return answer(true, encodes ? encoder_->converter() : nullptr);
    default:
      return Status::NoSuchProperty;
  }
}

Status AudioConverterRecord::getInfo(FourCC id, uint32_t* size, bool* writable) const {
  // The settings are handed over as an object reference, so their size is known without building
  // them.
  size_t valueSize = sizeof(FoundationObject);
  if (id == kConverterSettings) {
    KV_TRY_ASSIGN(const Bytes cookie, encoderCookie());
    if (cookie.empty() && !changesRate()) return Status::NoSuchProperty;
  } else {
    KV_TRY_ASSIGN(const Bytes bytes, plainProperty(id));
    valueSize = bytes.size();
  }
  if (size) *size = static_cast<uint32_t>(valueSize);
  // After the first fill, everything is reported as read-only, in step with the refusal in set().
  if (writable) *writable = !started_ && std::ranges::count(kWritableProperties, id) != 0;
  return Status::Ok;
}

Status AudioConverterRecord::get(FourCC id, uint32_t* size, void* value) const {
  if (id == kConverterSettings) return AnswerObject(settings(), size, value);
  KV_TRY_ASSIGN(const Bytes bytes, plainProperty(id));
  return AnswerBytes(bytes, size, value);
}

// The list that comes with linear sound only repeats what the format says.
Status AudioConverterRecord::setEncoderCookie(ByteSpan cookie) {
  // The list must contain a format atom even where it is then ignored. With an encoder it must
  // also belong to the output format.
  if (!FindFlatAtom(cookie, kWaveFormatAtom)) return Status::WrongFormat;
  if (!encoder_) return Status::Ok;
  if (!WaveExtensionAtomList{cookie}.belongsTo(output_.format)) return Status::WrongFormat;
  KV_TRY(encoder_->setCookie(cookie));
  // A cookie can change the size of a packet, and fill() divides by the sizes in output_, so they
  // are measured again.
  return encoder_->measure(output_);
}

// Left to choose, a sound codec keeps the rate it has.
Status AudioConverterRecord::setEncoderRate(double sampleRate) {
  if (!encoder_) return Status::NoSuchProperty;
  if (sampleRate != 0) {
    if (!reachableRates().contains(sampleRate)) return Status::WrongFormat;
    // Opens a new encoder at this rate, which takes over the old one's cookie. If that fails,
    // codecChoosesRate_ keeps its value too.
    KV_TRY(openEncoder(sampleRate));
  }
  codecChoosesRate_ = sampleRate == 0;
  return Status::Ok;
}

Status AudioConverterRecord::set(FourCC id, ByteSpan value) {
  // The first fill has built resamplers and queues from the settings, and later changes would no
  // longer match them.
  if (started_) return Status::RefusedInThisState;
  switch (id) {
    case kConverterInputLayout:
    case kConverterOutputLayout: {
      KV_TRY_ASSIGN(const ChannelLayout layout, ChannelLayout::Of(value));
      // One count serves both layouts, because open() demands as many channels out as in. The
      // layout is parsed just to check it, and the bytes are kept as they came.
      if (layout.channels() != input_.channelsPerFrame) return Status::WrongFormat;
      (id == kConverterInputLayout ? inputLayout_ : outputLayout_) = CopyOf(value);
      return Status::Ok;
    }
    case kConverterDecoderCookie:
      // Linear input has no use for a cookie, so it is accepted and dropped.
      if (!decoder_) return Status::Ok;
      // The decoder goes first, so that decoderCookie_ holds nothing it refused.
      KV_TRY(decoder_->setCookie(value));
      decoderCookie_ = CopyOf(value);
      return Status::Ok;
    case kConverterEncoderCookie:
      return setEncoderCookie(value);
    case kConverterSettings:
      return takeSettings(ValueIn<FoundationObject>(value).value_or(nullptr));
    case kConverterRateQuality: {
      if (!changesRate()) return Status::NoSuchProperty;
      // A value of the wrong size becomes UINT32_MAX, which the range check refuses. Values
      // between the named steps, such as 80, are accepted and kept.
      const uint32_t quality = ValueIn<uint32_t>(value).value_or(UINT32_MAX);
      if (quality > std::rbegin(kQualities)->value) return Status::BadParameter;
      rateQuality_ = quality;
      return Status::Ok;
    }
    case kConverterEncoderRate:
      // A value of the wrong size becomes -1, which lies outside the reachable rates; 0 would have
      // meant leaving the choice to the codec.
      return setEncoderRate(ValueIn<double>(value).value_or(-1));
    case kConverterCodecChanged:
      // Sent after the client has changed the codec directly, so the packet sizes in output_ are
      // brought up to date.
      return encoder_ ? encoder_->measure(output_) : Status::NoSuchProperty;
    default:
      // A property that can be read exists but can't be set; one that can't be read is unknown.
      return plainProperty(id) ? Status::PropertyReadOnly : Status::NoSuchProperty;
  }
}

namespace {

Status GetInfo(AudioConverter converter, FourCC id, uint32_t* size, bool* writable) {
  return converter ? converter->getInfo(id, size, writable) : Status::BadParameter;
}

Status GetValue(AudioConverter converter, FourCC id, uint32_t* size, void* value) {
  return converter ? converter->get(id, size, value) : Status::BadParameter;
}

Status SetValue(AudioConverter converter, FourCC id, uint32_t size, const void* value) {
  // Just the pointers are checked here. Whether the size fits is decided by the property's own
  // case in set().
  if (!converter || !value) return Status::BadParameter;
  return converter->set(id, {static_cast<const uint8_t*>(value), size});
}

const Services kServices{
    Serve(HostGetAudioConverterPropertyInfo, GetInfo),
    Serve(HostGetAudioConverterProperty, GetValue),
    Serve(HostSetAudioConverterProperty, SetValue),
};

}  // namespace
}  // namespace kv
