/*
 * Defines the sound compressors and decompressors as a table that pairs entry points with
 * registrations. Three helpers fill in the parts that its rows have in common: one for PCM
 * compressors, which have a dialog for the byte order, one for the other compressors and one for
 * the decompressors.
 */
#include "standin/dialogs/dialog_resources.h"
#include "standin/sound/codec_registration.h"

namespace kv::standin {
namespace {

// Flags that a caller passes replace the default and do not add to it.
Registration Compressor(FourCC format, std::string name, uint32_t flags = kTakesStereoWords) {
  return SoundCodec(kSoundCompressorType, format, std::move(name), flags);
}

// The name serves twice, for the codec and as the title of its dialog, so it is not moved. Each
// caller passes a dialog id of its own.
Registration PcmCompressor(FourCC format, const std::string& name, int16_t dialogId) {
  return SoundCodec(
      kSoundCompressorType, format, name, kTakesStereoWords | kSoundTakesRawBytes,
      {Dialog(dialogId, name,
              {Button("OK"), Button("Cancel"), RadioButton("Big-endian"), RadioButton("Little-endian")})});
}

// The empty braces stand for no resources; they are there to reach the traits behind them.
Registration Decompressor(FourCC format, std::string name, uint32_t traits = kSoundFixedBitRate) {
  return SoundCodec(kSoundDecompressorType, format, std::move(name), kSoundTakesStereo, {}, traits);
}

constexpr uint32_t kTakesStereoBytes = kSoundTakesStereo | kSoundTakesRawBytes;

// DV Audio has two rows with one entry point. The second passes its own traits, which replace the
// fixed bit rate with a variable one and ask for whole samples.
const LibraryComponent kCodecs[] = {
    {"Float32CompDispatch", PcmCompressor("fl32"_4cc, "32-bit Floating Point", -20444)},
    {"Float64CompDispatch", PcmCompressor("fl64"_4cc, "64-bit Floating Point", -20558)},
    {"Integer24CompDispatch", PcmCompressor("in24"_4cc, "24-bit Integer", -20605)},
    {"Integer32CompDispatch", PcmCompressor("in32"_4cc, "32-bit Integer", -20603)},
    {"IMACompDispatch", Compressor("ima4"_4cc, "IMA 4:1")},
    {"aLawCompDispatch", Compressor("alaw"_4cc, "A-law 2:1")},
    {"uLawCompDispatch", Compressor("ulaw"_4cc, "mu-law 2:1")},
    {"Voxa3CompDispatch", Compressor("VOX3"_4cc, "Voxa 3:1", kTakesStereoBytes)},
    {"Voxa6CompDispatch", Compressor("VOX6"_4cc, "Voxa 6:1", kTakesStereoBytes)},

    {"Float32DecompDispatch", Decompressor("fl32"_4cc, "32-bit Floating Point")},
    {"Float64DecompDispatch", Decompressor("fl64"_4cc, "64-bit Floating Point")},
    {"Integer24DecompDispatch", Decompressor("in24"_4cc, "24-bit Integer")},
    {"Integer32DecompDispatch", Decompressor("in32"_4cc, "32-bit Integer")},
    {"MSADPCMSoundComponentDispatch", Decompressor(kMsAdpcmFormat, "MS ADPCM")},
    {"DVISoundComponentDispatch", Decompressor(kDviAdpcmFormat, "IMA (DVI) ADPCM")},
    {"DVCSoundComponentDispatch", Decompressor(kDvAudioFormat, "DV Audio")},
    {"DVCSoundComponentDispatch",
     Decompressor(kVariableDvAudioFormat, "DV Audio", kSoundVariableBitRate | kSoundNeedsWholeSamples)},
};

}  // namespace
}  // namespace kv::standin
