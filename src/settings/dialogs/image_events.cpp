// What the mouse and the keyboard do to the controls.
#include "host/user_input.h"
#include "settings/dialogs/image_controls.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using namespace image_item;

// Turns raw events into item hits for the image controls, whether they sit in their own dialog or
// in a panel. handleEvent offers an event to the client's filter, the host's standard filter and
// the compressor's panel in turn, and the first to take it ends the matter. What is left goes to
// the click and key handlers. These answer with nothing when the host should go on with the event,
// with 0 when it is used up without a hit, and otherwise with the item that was hit.
constexpr uint32_t kFlashTicks = 8;
constexpr int kStepsWhenRepeating = 5;
// The keys of '1' to '4', which on some keyboards give other characters.
constexpr uint8_t kKeyCodeOfOne = 18;
constexpr uint8_t kKeyCodeOfFour = 21;

// Without a client filter the answer is false, and the event goes on to the next handler.
bool AskClientFilter(const ExtendedProcs& procs, DialogRef dialog, EventRecord* event, int16_t* itemHit) {
  const auto filter = reinterpret_cast<CompressionDialogFilter>(procs.filterProc);
  return filter && filter(dialog, event, itemHit, procs.refCon);
}

}  // namespace

bool ImageControls::handleEvent(EventRecord& event, int16_t& itemHit) {
  const DialogRef dialog = items_.dialog();
  const CurrentPort port(dialog);
  itemHit = 0;
  if (AskClientFilter(globals_.extendedProcs, dialog, &event, &itemHit)) return true;
  // A panel shares its window with a container, so the standard handling of the dialog's keys is
  // left out for it.
  if (!isPanel() && HostStandardDialogFilter(dialog, &event, &itemHit, nullptr)) return true;
  if (codecPanel_ && codecPanel_->handleEvent(event, &itemHit)) return true;
  // This comes before the click is handled, so that a drag of the slider changes the quality that
  // the option key asks for.
  followOptionKey(event);
  if (preview_) preview_->observe(event);

  std::optional<int> hit;
  if (event.what == EventKind::MouseDown) {
    hit = handleClick(event);
  } else if (event.isKeyPress()) {
    hit = event.modifiers & kCommandKey ? handleCommandKey(event) : handleKey(event);
  } else if (event.isUpdateOf(dialog)) {
    // No hit is set here or for an activation, so the caller still sees the event as unhandled and
    // the usual redrawing goes on.
    HostDrawOneControl(items_.control(kCompressorPopup));
  } else if (event.what == EventKind::Activate) {
    const Rect window = items_.windowBounds();
    HostInvalidateWindowRect(dialog, Rect::OfSize(window.width(), window.height()));
  }
  // Handlers use the controls' own item numbers, which inDialog turns into those of the window.
  if (hit.value_or(0) != 0) itemHit = items_.inDialog(*hit);
  return hit.has_value();
}

void ImageControls::followOptionKey(const EventRecord& event) {
  const bool isHeld = event.modifiers & kOptionKey;
  const Rect area = items_.box(isPanel() ? kQualitySlider : kQualityFrame);
  // The slider turns to the temporal quality while the key is held, the mouse is over the quality
  // area and key frames are in use. When one of these ends, the next event turns it back.
  const bool temporal = isHeld && usesKeyFrames() && area.contains(items_.toWindow(event.where));
  if (temporal != sliderShowsTemporal_) showQuality(temporal);
  if (hasCustomButton() && codecOptions_ == CodecOptions::Dialog && isHeld != buttonShowsOptions_)
    updateButton();
}

std::optional<int> ImageControls::handleClick(const EventRecord& event) {
  switch (items_.itemAt(event.where)) {
    case kQualitySlider: {
      const Point where = items_.toWindow(event.where);
      ControlRef slider = nullptr;
      // Tracking lasts until the mouse is released. The slider counts as hit even if nothing
      // changed, so that the host doesn't track the same click again.
      if (HostFindControl(where, items_.dialog(), &slider) && HostTrackControl(slider, where))
        takeSliderValue();
      return kQualitySlider;
    }
    case kPreview:
      if (preview_) preview_->click(event);
      return 0;
    case kFrameRatePopup:
      // The menu is rebuilt before the host opens it, so that it matches what has been typed into
      // the field since.
      if (items_.enabled(kFrameRatePopup)) fillFrameRates();
      break;
    case kKeyFrameField:
      // A click into a field whose box is off turns the box on. The click is then left to the
      // host, which can place the cursor.
      if (!keyFramesOn_) switchKeyFrames(true);
      break;
    case kDataRateField:
      if (!limitOn_) switchLimit(true);
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<int> ImageControls::handleKey(const EventRecord& event) {
  const uint8_t character = event.character();
  // A fixed rate is not typed, not even into the field that hides it.
  if (has(kPreferFixedFrameRate) && items_.focus() == kFrameRateField) {
    HostBeep(1);
    return 0;
  }
  if (!isPanel() && (character == kReturnCharacter || character == kEnterCharacter)) return flash(kOkButton);
  if (!isPanel() && character == kEscapeCharacter) return flash(kCancelButton);
  // A field of the container or of the compressor takes what it likes.
  const int field = items_.focus();
  if (!has(kPreferMotion) || field < 1 || field > kLastItem) return std::nullopt;
  if (character == kTabCharacter) {
    tabToNextField();
    return 0;
  }
  // Control characters such as backspace and the arrows edit the text and are let through.
  if (character < ' ' || character == kDeleteCharacter) return std::nullopt;

  const bool isDigit = character >= '0' && character <= '9';
  const bool isSeparator = character == '.' || character == ',';
  const bool fits = field == kFrameRateField ? !has(kPreferFixedFrameRate)
                                             : isDigit || (field == kDataRateField && isSeparator);
  if (fits) return std::nullopt;
  HostBeep(1);
  return 0;
}

std::optional<int> ImageControls::handleCommandKey(const EventRecord& event) {
  const bool repeats = event.what == EventKind::AutoKey;
  uint8_t character = event.character();
  if (character == kLeftArrowCharacter || character == kRightArrowCharacter) {
    // A held arrow key moves five steps at each repeat, against one for the first press.
    const int steps = repeats ? kStepsWhenRepeating : 1;
    stepQuality(event.modifiers & kOptionKey, character == kLeftArrowCharacter ? -steps : steps);
    return kQualitySlider;
  }
  // The shortcuts below act once per press, since repeating would switch a box back and forth.
  if (repeats) return std::nullopt;

  // The key's place decides here, whatever its character: code 20 gives '1' + 20 - 18, which is
  // '3', and so three times kLowQuality below.
  if (event.keyCode() >= kKeyCodeOfOne && event.keyCode() <= kKeyCodeOfFour)
    character = static_cast<uint8_t>('1' + event.keyCode() - kKeyCodeOfOne);
  if (character >= '0' && character <= '4') {
    setQualityByKey(sliderShowsTemporal_, (character - '0') * kLowQuality);
    return kQualitySlider;
  }
  if (character == '.' && !isPanel()) return flash(kCancelButton);

  constexpr std::pair<uint8_t, int> kShortcuts[] = {{'K', kKeyFrameBox},    {'L', kDataRateBox},
                                                    {'R', kReorderingBox},  {'B', kMultiPassRadio},
                                                    {'M', kMultiPassRadio}, {'S', kSinglePassRadio}};
  for (const auto& [letter, item] : kShortcuts) {
    const bool isOffered = items_.enabled(item) && (item < kReorderingBox || offered_.reordering);
    // Both cases of a letter match: 'K' - 'A' + 'a' is 'k'.
    if ((character == letter || character == letter - 'A' + 'a') && isOffered) return item;
  }
  return std::nullopt;
}

int ImageControls::flash(int button) const {
  // A key press gives no sign of its own on the button, so it is shown pressed for a moment.
  HostHiliteControl(items_.control(button), kControlPressed);
  HostDelay(kFlashTicks);
  HostHiliteControl(items_.control(button), kControlActive);
  return button;
}

// Entering a field turns its box on.
void ImageControls::tabToNextField() {
  // The order is frame rate, key frames, data rate and back to the frame rate. Fields that the
  // compressor doesn't offer are skipped.
  const int field = items_.focus();
  if (field == kFrameRateField && offered_.keyFrames) return switchKeyFrames(true);
  if (field != kDataRateField && offered_.dataRate) return switchLimit(true);
  items_.selectText(kFrameRateField);
}

// Lets the windows behind the compressor's dialog be redrawn.
bool ImageControls::FilterForCodecDialog(DialogRef dialog, EventRecord* event, int16_t*) {
  ImageControls* controls = behindCodecDialog_;
  int16_t unused = 0;
  if (!controls) return false;
  // The client's filter gets updates alone, while a panel also needs activations and handles both
  // itself. Hits are dropped and the answer stays false, so the compressor's dialog still gets its
  // events.
  if (!controls->isPanel()) {
    if (event->what == EventKind::Update)
      AskClientFilter(controls->globals_.extendedProcs, dialog, event, &unused);
  } else if (event->what == EventKind::Update || event->what == EventKind::Activate) {
    controls->handleEvent(*event, unused);
  }
  return false;
}

}  // namespace kv
