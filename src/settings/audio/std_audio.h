// The standard audio settings component ('scdi'/'audi'): its instance record, and the routines that its files
// share. The settings themselves are in audio_settings.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "settings/audio/audio_settings.h"

namespace kv {

inline constexpr int32_t kStdAudioVersion = 0x30013;

struct StdAudioGlobals {
  ComponentInstance self;
  AudioSettings settings;
  PropertyListeners listeners;
  bool optionsDialogRunning = false;
};

// properties.cpp
// The one way in which settings change: wholly or not at all, within the restrictions, and then the listeners
// hear once of each property that differs. A read of stored settings that fails is undone all the same, but
// the listeners then hear of each property that it had changed before it failed, as it is set back. A new
// input that the output cannot follow is taken all the same, and the set answers why it could not.
enum class ChangeKind { Setting, StoredRead };
Status ChangeSettings(StdAudioGlobals&, const std::function<Status(AudioSettings&)>& change,
                      ChangeKind kind = ChangeKind::Setting);
Result<ComponentPropertyInfo> DescribeAudioProperty(const AudioSettings&, FourCC propertyClass, FourCC id);
// The answer of a property request's first steps, its description and the checks of its flags. A refusal
// there comes before any work and is the component's own: the host has no say in it.
Status AnswerEarly(Status);
Status StdAudioGetPropertyInfo(StdAudioGlobals&, FourCC propertyClass, FourCC id, FourCC* valueType,
                               uint32_t* size, uint32_t* flags);
Status StdAudioGetProperty(StdAudioGlobals&, FourCC propertyClass, FourCC id, uint32_t size, void* value,
                           uint32_t* sizeUsed);
Status StdAudioSetProperty(StdAudioGlobals&, FourCC propertyClass, FourCC id, uint32_t size,
                           const void* value);

// descriptions.cpp
enum class AudioString : int16_t {
  SampleSize = 7,
  AutomaticRate = 23,
  Bits = 24,
  Heading = 25,
  BitRate = 26,
  ParameterLabel = 28,
  KilobitsPerSecond = 30,
  BitsPerSecond = 31,
};
// The host's text, with `value` in place of "^0".
std::string AudioText(AudioString string, std::string_view value = {});
Result<OwnedHandle> DescriptionOf(const AudioSide&);
Result<OwnedObject> OutputText(const AudioSettings&, FourCC propertyClass, FourCC id);
std::optional<std::string> BitRateText(const AudioSettings&);
Result<std::string> SettingsSummary(const AudioSettings&);

// storage.cpp
Bytes WriteAudioState(const AudioSettings&);
Result<OwnedAtomContainer> WriteAudioAtoms(const AudioSettings&);
Status ReadAudioState(AudioSettings&, ByteSpan state);
Status ReadAudioAtoms(AudioSettings&, AtomContainer);

// std_audio.cpp
Status StdAudioRunCodecOptions(StdAudioGlobals&);

}  // namespace kv
