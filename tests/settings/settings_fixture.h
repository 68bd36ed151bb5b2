// What the tests of the settings components share: bytes written by hand, and a compressor that follows a
// script.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/std_image_compression.h"
#include "standin/dialogs/dialog_user.h"
#include "support/host_test.h"
#include "support/video_coding.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// Pairs of hexadecimal digits, and text between single quotes; blanks only group.
Bytes Hex(std::string_view text);
Bytes Contents(Handle handle);
std::string SettingsText(ComponentInstance instance);
OwnedAtomContainer SettingsAtoms(ComponentInstance instance);
// What the 'TVQ1' compressor's own dialog marks as set in the codec settings that a settings component holds;
// 0 without such settings.
uint32_t TvqFieldsSetByItsDialog(ComponentInstance settings);

// What a window shows within the frame of a dialog's preview item; blank where nothing was drawn into it.
Picture PreviewIn(const PixelMapRecord* window, const Rect& previewItem);
Picture PreviewIn(const standin::DialogView& dialog, int16_t previewItem);

// The boxes of the DV compressor's panel items, where its own item list puts them.
std::vector<Rect> DvPanelBoxes();
// That a compressor's panel items came into the dialog while nothing could be drawn, and that once they lay
// in their place, which is `listed` moved by `by`, the area of all of them was invalidated at once.
void ExpectPanelItemsAppendedUnseen(const standin::DialogView& dialog, const std::vector<Rect>& listed,
                                    Point by);

using AtomList = std::vector<std::pair<std::string, Bytes>>;
AtomList ChildrenOf(AtomContainer container, FourCC parent);
OwnedAtomContainer ContainerWith(FourCC parent, const AtomList& children);

inline constexpr FourCC kScriptedType = "scrp"_4cc;

// The script of every scripted compressor, and what they were given.
struct CodecScript {
  struct Frame {
    uint32_t size = 100;
    uint8_t similarity = kPredictedFrameSimilarity;
    Status status = Status::Ok;
  };
  static constexpr uint32_t kKeyFrameSize = 900;  // of a frame that the host forces

  std::deque<Frame> frames;  // one for each frame that is not forced
  uint32_t formatFlags = CodecInfoRecord::kDepth24 | CodecInfoRecord::kDepth32;
  uint32_t compressionFlags = CodecInfoRecord::kTemporal | CodecInfoRecord::kLimitsDataRate;
  bool hasText = true;

  std::vector<DataRateParams> rates;
  Bytes settingsOfLastFrame;
  FourCC makerOfLastFrame = 0;
};

class SettingsTest : public HostTest {
 protected:
  SettingsTest() { script = {}; }

  static OwnedComponent Open(FourCC subtype) { return Must(OpenDefault(kStdCompressionType, subtype)); }
  static Component AddCodec(FourCC maker = "test"_4cc, FourCC type = kScriptedType, uint32_t flags = 0,
                            std::vector<standin::Resource> resources = {});

 public:
  static inline CodecScript script;
};

}  // namespace kv::test
