// An open audio settings component, what its listeners have heard, and a codec with settings of its own.
#pragma once

#include "host/audio_converter.h"
#include "host/std_audio.h"
#include "support/host_test.h"

namespace kv::test {

// Its one setting is the size of its packets, which starts at 20 and is doubled by its options dialog.
inline constexpr FourCC kAdjustableFormat = "adju"_4cc;
void RegisterAdjustableCodec();
// Its settings as a cookie: the format, the packet size, and atoms that it does not know, each with a word.
Bytes AdjustableCookie(uint16_t packetBytes, std::initializer_list<FourCC> unknown = {});

inline AudioStreamFormat Format(FourCC code, double rate, uint32_t channels, uint32_t bits = 16,
                                uint32_t flags = kPcmIsSignedInteger) {
  AudioStreamFormat format{rate, code, flags, 0, 0, 0, channels, bits};
  Must(HostCompleteStreamFormat(&format));
  return format;
}

inline AudioStreamFormat Linear(double rate, uint32_t channels, uint32_t bits = 16,
                                uint32_t flags = kPcmIsSignedInteger) {
  return Format(kLinearPcmFormat, rate, channels, bits, flags);
}

class AudioSettingsTest : public HostTest {
 protected:
  AudioSettingsTest() {
    RegisterAdjustableCodec();
    reopen();
  }

  void reopen() {
    audio_ = Must(OpenDefault(kStdCompressionType, kStdAudioSubtype));
    const OwnedObject list(Must(GetProperty<FoundationObject>(audio_, "pnfo"_4cc, "list"_4cc)));
    const auto hear = [](ComponentInstance, FourCC, FourCC id, RefCon heard) {
      static_cast<std::vector<std::string>*>(heard)->push_back(FourCCText(id));
    };
    for (const auto& info : ValuesIn<ComponentPropertyInfo>(BytesIn(list))) {
      if (info.flags & kPropertyAllowsListeners)
        Must(ComponentAddPropertyListener(audio_, kStdAudioClass, info.id, hear, &heard_));
    }
  }

  Status set(FourCC id, const auto& value) {
    const ByteSpan bytes = MemoryOf(value);
    return ComponentSetProperty(audio_, kStdAudioClass, id, static_cast<uint32_t>(bytes.size()),
                                bytes.data());
  }

  template <class T>
  T get(FourCC id) {
    return Must(GetProperty<T>(audio_, kStdAudioClass, id));
  }

  template <class T>
  std::vector<T> list(FourCC id) {
    const uint32_t size = Must(GetPropertyInfo(audio_, kStdAudioClass, id)).size;
    std::vector<T> values(size / sizeof(T));
    if (size != 0) Must(ComponentGetProperty(audio_, kStdAudioClass, id, size, values.data(), nullptr));
    return values;
  }

  AudioStreamFormat output() { return get<AudioStreamFormat>(kAudioOutputFormat); }

  Bytes state() {
    const OwnedHandle handle(get<Handle>(kAudioState));
    return CopyOf(BytesOf(handle));
  }

  Status setState(ByteSpan bytes) { return set(kAudioState, Must(NewHandleFrom(bytes)).get()); }

  // Since the last call.
  std::vector<std::string> heard() { return std::exchange(heard_, {}); }

  OwnedComponent audio_;

 private:
  std::vector<std::string> heard_;
};

}  // namespace kv::test
