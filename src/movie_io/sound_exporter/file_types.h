// The five kinds of sound file, the formats that each can hold, and their heads.
#pragma once

#include <cstdint>

#include "base/value_bytes.h"
#include "host/sound_components.h"
#include "host/sound_description.h"

namespace kv {

enum class SoundFileType : FourCC {
  Aiff = "AIFF"_4cc,
  Wave = "WAVE"_4cc,
  Au = "ULAW"_4cc,
  SystemSound = "sfil"_4cc,
  Resource = "snd "_4cc,
};

constexpr bool HoldsResource(SoundFileType type) {
  return type == SoundFileType::SystemSound || type == SoundFileType::Resource;
}

// The nearest format that the file can hold.
AudioStreamFormat FitFormatToFileType(SoundFileType type, AudioStreamFormat format);
Result<OwnedHandle> FitSoundDescriptionToFileType(SoundFileType type, Handle description, SoundForm form);

// The speakers of a WAVE file's channel mask that the layout's channels stand for; 0 where it does not
// name each channel's own.
uint32_t WaveChannelMask(ByteSpan layout);

// Mu-law with the same rate and channels.
AudioStreamFormat MuLawFormat(const AudioStreamFormat& format);

// Sound as the sound converter and the legacy settings know it.
struct LegacySoundFormat {
  static Result<LegacySoundFormat> Of(Handle description);
  Result<OwnedHandle> describe() const;

  // Gives linear sound the code and the byte order that the file's head will claim.
  Status settleFor(SoundFileType type);

  SoundDataRecord sound{kSoundNotRealTime, "raw "_4cc, 1, 8, 22050u << 16};
  OwnedHandle wave;
};

// The head of a WAVE, AU or AIFF file, whose size does not depend on `dataBytes`. Resource types have none.
Result<Bytes> SoundFileHead(SoundFileType type, Handle description, uint32_t dataBytes);

// Writes the head of a sound resource. Without data, the handle is cut to the head.
Status WriteSndResourceHeader(Handle sound, Handle description, uint32_t dataBytes);

}  // namespace kv
