// The compressors to 32-bit and 64-bit floats and to 24-bit and 32-bit integers.
#include "host/modal_dialog.h"
#include "sound/common/sound_compressor.h"
#include "sound/pcm/pcm_byte_order.h"

namespace kv::sound {
namespace {

// These are item numbers in the dialog. The two must stay adjacent, because they are also passed
// to chooseRadio as the ends of the radio group.
constexpr int16_t kBigEndianButton = 3;
constexpr int16_t kLittleEndianButton = 4;

// Answers `order` when the dialog is cancelled or cannot be shown.
std::endian AskByteOrder(ComponentInstance self, int16_t dialogId, std::endian order) {
  const ModalDialog dialog(self, dialogId, ModalDialog::kPlainLook);
  if (dialog.status() != Status::Ok) return order;
  // Used twice: once to show the current order before the dialog runs, and then as the handler for
  // the items that are hit. Other items leave the buttons alone.
  const auto choose = [&](int16_t item) {
    if (item == kBigEndianButton || item == kLittleEndianButton) {
      dialog.chooseRadio(kBigEndianButton, kLittleEndianButton, item);
    }
  };
  choose(order == std::endian::little ? kLittleEndianButton : kBigEndianButton);
  if (!dialog.run(choose)) return order;
  return dialog.checked(kLittleEndianButton) ? std::endian::little : std::endian::big;
}

// Both codes carry the same byte order list, so getInfo and setInfo treat them alike.
bool IsWaveListCode(FourCC code) {
  return code == kSoundInfoWaveList || code == kSoundInfoCompressorWaveList;
}

template <PcmFormat Format, int16_t DialogId>
class PcmCoder : public BasicSoundCoder {
 public:
  static constexpr PacketFormat kFormat{
      .code = static_cast<FourCC>(Format), .bytes = SampleBytes(Format), .takesEitherWidth = true};

  void encode(const LinearFrames& input, uint8_t* wide) {
    PcmCoding<Format>::Encode(input.samples, input.width, input.sampleCount(), wide, order_);
  }

  // An empty result means the code is not one this coder handles, which differs from a Status that
  // reports failure.
  std::optional<Status> getInfo(FourCC code, void* info) {
    if (IsWaveListCode(code)) return GetByteOrderList(Format, order_, info);
    if (code == kSoundInfoOptionsDialog) return AnswerInfo<uint16_t>(info, 1);
    return std::nullopt;
  }

  std::optional<Status> setInfo(ComponentInstance self, FourCC code, const void* info) {
    // The list is read straight into order_, which the next encode uses.
    if (IsWaveListCode(code)) return ReadByteOrderList(Format, info, order_);
    if (code != kSoundInfoOptionsDialog) return std::nullopt;
    // Cancelling hands back the order passed in, so the setting stays as it was and the call still
    // succeeds.
    order_ = AskByteOrder(self, DialogId, order_);
    return Status::Ok;
  }

 private:
  // Big-endian until a wave list or the dialog changes it.
  std::endian order_ = std::endian::big;
};

}  // namespace

KV_EXPORT_COMPONENT(Float32CompDispatch, kSoundCompressorRoutines<PcmCoder<PcmFormat::Float32, -20444>>);
KV_EXPORT_COMPONENT(Float64CompDispatch, kSoundCompressorRoutines<PcmCoder<PcmFormat::Float64, -20558>>);
KV_EXPORT_COMPONENT(Integer24CompDispatch, kSoundCompressorRoutines<PcmCoder<PcmFormat::Integer24, -20605>>);
KV_EXPORT_COMPONENT(Integer32CompDispatch, kSoundCompressorRoutines<PcmCoder<PcmFormat::Integer32, -20603>>);

}  // namespace kv::sound
