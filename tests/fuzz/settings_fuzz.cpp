// Stored settings of any content given to the standard compression components, which then describe them
// as atoms and as text. The first byte picks the component and the form: the settings as an atom container,
// the settings state, and for sound its codec's settings, for audio its cookies, layouts and descriptions.
// Image settings then compress a small picture when the pick is odd past the table.
#include <array>

#include "fuzz_host.h"
#include "host/properties.h"
#include "host/std_audio.h"
#include "host/std_compression.h"
#include "host/std_image_compression.h"
#include "support/video_coding.h"

namespace kv::fuzz {
namespace {

enum class Form { Atoms, State, CodecSettings, AudioProperty };

struct Case {
  FourCC subtype;
  Form form;
  FourCC property = 0;  // of the audio kind, which takes the bytes themselves or a handle of them
  bool byHandle = true;
};

constexpr std::array kCases{
    Case{kStdImageSubtype, Form::Atoms},
    Case{kStdImageSubtype, Form::State},
    Case{kStdVideoSubtype, Form::Atoms},
    Case{kStdVideoSubtype, Form::State},
    Case{kStdSoundSubtype, Form::Atoms},
    Case{kStdSoundSubtype, Form::State},
    Case{kStdSoundSubtype, Form::CodecSettings},
    Case{kStdAudioSubtype, Form::Atoms},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioState},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioInputDescription},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioOutputDescription},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioInputCookie, false},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioOutputCookie, false},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioInputLayout, false},
    Case{kStdAudioSubtype, Form::AudioProperty, kAudioOutputLayout, false},
};

Status Give(ComponentInstance settings, const Case& what, Input bytes) {
  if (!what.byHandle) {
    return ComponentSetProperty(settings, kStdAudioClass, what.property, static_cast<uint32_t>(bytes.size()),
                                bytes.data());
  }
  KV_TRY_ASSIGN(const OwnedHandle handle, NewHandleFrom(bytes));
  switch (what.form) {
    case Form::Atoms:
      return StdCompressionSetSettingsFromAtomContainer(settings, handle);
    case Form::State:
      if (what.subtype == kStdSoundSubtype) return SetSetting(settings, kSettingsState, handle.get());
      return SetImageSettingsState(settings, handle);
    case Form::CodecSettings:
      return SetSetting(settings, kCodecSettingsSetting, handle.get());
    case Form::AudioProperty:
      break;
  }
  const Handle value = handle;
  return ComponentSetProperty(settings, kStdAudioClass, what.property, sizeof value, &value);
}

void CompressPicture(ComponentInstance settings) {
  static const test::Picture picture = test::Clip{.width = 16, .height = 16}.frames(1)[0];
  const OwnedWorld world = test::WorldWith(picture);
  const Rect bounds = Rect::OfSize(16, 16);
  OwnedHandle description, data;
  Ignore(StdCompressionCompressImage(settings, HostGetOffscreenWorldPixelMap(world), &bounds,
                                     description.out(), data.out()));
}

void Load(Input input) {
  InputCursor cursor(input);
  const uint8_t choice = cursor.byte();
  const Case& what = kCases[choice % kCases.size()];
  Result<OwnedComponent> settings = OpenDefault(kStdCompressionType, what.subtype);
  if (!settings) return;
  if (Give(*settings, what, cursor.rest()) != Status::Ok) return;
  OwnedAtomContainer atoms;
  Ignore(StdCompressionGetSettingsAsAtomContainer(*settings, atoms.out()));
  OwnedHandle text;
  Ignore(StdCompressionGetSettingsAsText(*settings, text.out()));
  if (what.subtype != kStdAudioSubtype) {
    Ignore(GetSetting(*settings, kSettingsState).status());
  }
  if (what.subtype == kStdImageSubtype && choice / kCases.size() % 2 == 1) CompressPicture(*settings);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Load);
  return 0;
}
