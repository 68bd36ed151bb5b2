/*
 * Translates legacy sound codes into stream formats, decides whether a cookie fits a format, and
 * splits a 'wave' list into a cookie and a rate quality. The last two walk their bytes atom by
 * atom, stopping at a terminator or at a tail too short to hold more.
 */
#include "settings/audio/cookies.h"

#include "host/wave_list.h"
#include "settings/audio/audio_settings.h"
#include "settings/sound/std_sound.h"

namespace kv {
namespace {

struct LegacyLinearType {
  FourCC code;
  uint32_t flags;
  uint32_t bits;  // 0: any
};
constexpr uint32_t kLittleInteger = kPcmIsPacked | kPcmIsSignedInteger;
constexpr uint32_t kBigInteger = kLittleInteger | kPcmIsBigEndian;
constexpr uint32_t kBigFloat = kPcmIsPacked | kPcmIsFloat | kPcmIsBigEndian;
constexpr LegacyLinearType kLinearTypes[] = {
    {0, kBigInteger, 0},           {"NONE"_4cc, kBigInteger, 0},    {"raw "_4cc, kBigInteger, 0},
    {"twos"_4cc, kBigInteger, 0},  {"sowt"_4cc, kLittleInteger, 0}, {"23ni"_4cc, kLittleInteger, 32},
    {"in24"_4cc, kBigInteger, 24}, {"in32"_4cc, kBigInteger, 32},   {"fl32"_4cc, kBigFloat, 32},
    {"fl64"_4cc, kBigFloat, 64}};

constexpr FourCC kWideLinearCodes[] = {"fl32"_4cc, "fl64"_4cc, "in24"_4cc, "in32"_4cc};
constexpr FourCC kFormatsWithListCookies[] = {"HVK2"_4cc, "samr"_4cc, "Qclp"_4cc};
constexpr FourCC kMpeg4Audio = "mp4a"_4cc;

// In a whole list an atom and the terminator are longer than this.
constexpr size_t kListTailSize = 12;

std::optional<FlatAtom> NextListAtom(AtomWalker& walker) {
  const std::optional<FlatAtom> atom = walker.rest().size() > kListTailSize ? walker.next() : std::nullopt;
  return atom && atom->type != 0 ? atom : std::nullopt;
}

FourCC CodeIn(const FlatAtom& atom) {
  // A payload too short for a code reads as 0 instead of being read past its end.
  return atom.payload.size() >= sizeof(FourCC) ? LoadBig<FourCC>(atom.payload.data()) : 0;
}

}  // namespace

// "in24" sets 24 bits and answers true; "twos" leaves the bits as they were and answers false. A
// code outside the table changes neither flags nor bits.
bool MapLegacySoundType(FourCC legacyCode, AudioStreamFormat& format) {
  const LegacyLinearType* type = std::ranges::find(kLinearTypes, legacyCode, &LegacyLinearType::code);
  if (type == std::end(kLinearTypes)) {
    format.format = legacyCode == kMpeg4Audio ? "aac "_4cc : legacyCode;
    return false;
  }
  format.format = kLinearPcmFormat;
  format.formatFlags = type->flags;
  if (type->bits != 0) format.bitsPerChannel = type->bits;
  return type->bits != 0;
}

bool IsLegacyCookieFormat(CookieTest test, ByteSpan cookie, AudioStreamFormat& format) {
  const bool isLinear = format.format == kLinearPcmFormat;
  const bool takesNoSettings = StdSoundCodecSettingsMismatch(format.format, {});
  if (takesNoSettings || (isLinear && test == CookieTest::Lenient)) return true;
  if (cookie.size() < kListTailSize) return false;

  for (AtomWalker walker(cookie); const std::optional<FlatAtom> atom = NextListAtom(walker);) {
    if (atom->type == kWaveFormatAtom) {
      if (CodeIn(*atom) == format.format) return false;
      // For linear sound, a wide code does not settle the matter, so the walk goes on to look for
      // a byte order atom.
      if (!isLinear || !Contains(kWideLinearCodes, CodeIn(*atom))) return true;
    } else if (atom->type == kWaveByteOrderAtom) {
      // A second byte other than 0 means little-endian. The cookie itself is still turned down;
      // only its byte order is taken over.
      if (isLinear && atom->payload.size() >= 2 && atom->payload[1] != 0)
        format.formatFlags &= ~kPcmIsBigEndian;
      return true;
    }
  }
  return Contains(kFormatsWithListCookies, format.format);
}

WaveExtensionContents ReadWaveExtension(ByteSpan list) {
  constexpr size_t kDescriptorHeadSize = 4;
  WaveExtensionContents contents;
  for (AtomWalker walker(list); const std::optional<FlatAtom> atom = NextListAtom(walker);) {
    const ByteSpan payload = atom->payload;
    if (atom->type == "esds"_4cc) {
      if (payload.size() < kDescriptorHeadSize) return {{}, contents.quality};
      // An esds payload begins with four bytes of version and flags, and the descriptor follows
      // them.
      contents.cookie = CopyOf(payload.subspan(kDescriptorHeadSize));
    } else if (atom->type == kWaveFormatAtom &&
               (payload.size() != sizeof(FourCC) || CodeIn(*atom) != kMpeg4Audio)) {
      // The whole list becomes the cookie at once, so a quality counts only if its atom came
      // earlier.
      return {CopyOf(list), contents.quality};
    } else if (atom->type == kAudioRateQuality && payload.size() == sizeof(uint32_t)) {
      contents.quality = ValueIn<uint32_t>(payload);
    }
  }
  return contents;
}

}  // namespace kv
