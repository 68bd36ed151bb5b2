// The AVI exporter's settings dialog. It works on copies, which only OK keeps.
#include <span>

#include "host/std_image_compression.h"
#include "movie_io/avi_exporter/avi_exporter.h"
#include "movie_io/common/export_dialog.h"

namespace kv {
namespace {

constexpr int16_t kAviDialog = -19173;

// Dialog item numbers of one group. The draw procedures and the item handler get only an item
// number and compare it with these to find the group it belongs to.
struct GroupItems {
  int16_t checkBox;
  int16_t settingsButton;
  int16_t summary;
  int16_t frame;
};

constexpr GroupItems kVideoItems{3, 5, 7, 9};
constexpr GroupItems kSoundItems{4, 6, 8, 10};
constexpr CommandKey kCommandKeys[] = {{'v', kVideoItems.checkBox}, {'s', kSoundItems.checkBox}};

// What readers of AVI files know.
constexpr FourCC kVideoCodecs[] = {"raw "_4cc, "cvid"_4cc, 0x6D737663, "WRLE"_4cc, "YVU9"_4cc,
                                   "IV31"_4cc, "IV32"_4cc, "IV41"_4cc, "IV50"_4cc, "dvc "_4cc,
                                   "dvcp"_4cc, "dvpp"_4cc, "dv5n"_4cc, "dv5p"_4cc};
constexpr FourCC kSoundFormats[] = {"raw "_4cc, "ulaw"_4cc, "alaw"_4cc, 0x6D730002, 0x6D730011};

// One half of the dialog, video or sound. `settings` is the dialog's own copy, and `present` tells
// whether the movie has such media at all.
struct Group {
  GroupItems items;
  std::span<const FourCC> allowedTypes;
  bool present;
  AviKindSettings settings;
};

struct DialogState {
  Group video;
  Group sound;
  bool appearance;
};

// The saved settings get a default state first if they have none, so the copy starts with one.
// That default stays in the saved settings even if the dialog is cancelled.
Result<Group> MakeGroup(GroupItems items, std::span<const FourCC> allowedTypes, bool present,
                        AviKindSettings& saved) {
  KV_TRY(saved.ensureState());
  KV_TRY_ASSIGN(AviKindSettings copy, saved.copy());
  // A kind the movie lacks starts switched off, and OK then stores it as off.
  copy.enabled = copy.enabled && present;
  return Group{items, allowedTypes, present, std::move(copy)};
}

// Serves both summary items, so the item number picks the group. The text comes from an instance
// opened for this drawing; if that fails, the text stays empty and the box is drawn all the same.
void DrawSummary(DialogRef window, int16_t item) {
  const DialogItems dialog(window);
  DialogState& state = dialog.userData<DialogState>();
  const AviKindSettings& settings = (item == kVideoItems.summary ? state.video : state.sound).settings;
  OwnedHandle text;
  if (const Result<OwnedComponent> instance = settings.openInstance())
    Ignore(StdCompressionGetSettingsAsText(*instance, text.out()));
  DrawSettingsBox(dialog, item, BytesOf(text), settings.enabled, state.appearance);
}

void DrawGroupFrame(DialogRef window, int16_t item) {
  DialogItems(window).drawGroupFrame(item,
                                     item == kVideoItems.frame ? kVideoItems.checkBox : kSoundItems.checkBox);
}

bool FilterEvent(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
  return FilterCommandKeys(dialog, event, itemHit, kCommandKeys);
}

// Brings the controls in line with the state. OK needs at least one stream: in a movie without
// sound the sound box is disabled, so unchecking video disables OK too.
void UpdateControls(const DialogItems& dialog, const DialogState& state) {
  for (const Group* group : {&state.video, &state.sound}) {
    dialog.setChecked(group->items.checkBox, group->settings.enabled);
    dialog.setEnabled(group->items.checkBox, group->present);
    dialog.setEnabled(group->items.settingsButton, group->settings.enabled);
  }
  dialog.setEnabled(kOkButton, state.video.settings.enabled || state.sound.settings.enabled);
}

// Opens an instance on the group's state, lets the user change it and reads the new state back. A
// failure at any step returns before the state is replaced, so the group keeps its earlier
// settings.
Status RequestSettings(Group& group, Movie movie, Track track) {
  KV_TRY_ASSIGN(const OwnedComponent instance, group.settings.openInstance());
  const auto* types = reinterpret_cast<const uint8_t*>(group.allowedTypes.data());
  KV_TRY_ASSIGN(const OwnedHandle typeList, NewHandleFrom({types, group.allowedTypes.size_bytes()}));
  // The list has to be set before the request, which is what shows the choice of codecs or
  // formats. Its handle holds the bare codes, 4 bytes each, so five sound formats make 20 bytes.
  KV_TRY(SetSetting(instance, kCodecTypeListSetting, typeList));
  if (group.settings.mediaType == kVideoMedia) {
    // Lives until the end of this block, and so for as long as the request runs.
    const TestPicture picture(instance, movie, track);
    KV_TRY(StdCompressionRequestSequenceSettings(instance));
  } else {
    KV_TRY(StdCompressionRequestSettings(instance));
  }
  KV_TRY_ASSIGN(group.settings.state, GetSetting(instance, kSettingsState));
  return Status::Ok;
}

}  // namespace

// Cancelling is no error: the result is Ok and `*cancelled` is true. An early failure leaves
// `*cancelled` false, so a caller has to look at the status as well.
Status RunAviDialog(AviExportGlobals& globals, Movie movie, Track track, TimeValue, TimeValue,
                    bool* cancelled) {
  if (!cancelled) return Status::BadParameter;
  *cancelled = false;
  const MovieContent content = movie ? GetMovieVisualAudible(movie, track) : MovieContent();
  KV_TRY_ASSIGN(Group video, MakeGroup(kVideoItems, kVideoCodecs, content.visual, globals.video));
  KV_TRY_ASSIGN(Group sound, MakeGroup(kSoundItems, kSoundFormats, content.audible, globals.sound));
  // The dialog keeps a pointer to this state for its draw procedures. It is declared before the
  // dialog so that it is destroyed after it.
  DialogState state{std::move(video), std::move(sound), globals.appearance};

  ModalDialog dialog(globals.self, kAviDialog);
  KV_TRY(dialog.status());
  dialog.setUserData(&state);
  dialog.setFilter(FilterEvent);
  for (const GroupItems& items : {kVideoItems, kSoundItems}) {
    dialog.setDrawProc(items.summary, DrawSummary);
    dialog.setDrawProc(items.frame, DrawGroupFrame);
    if (state.appearance) FitDialogItemControl(dialog, items.checkBox);
  }

  UpdateControls(dialog, state);
  *cancelled = !dialog.run([&](int16_t item) {
    // An item matches at most one group. A click on a check box changes just the setting here; the
    // mark itself follows in UpdateControls. A summary is redrawn only if its settings were really
    // replaced.
    for (Group* group : {&state.video, &state.sound}) {
      if (item == group->items.checkBox) {
        group->settings.enabled = !group->settings.enabled;
        dialog.redraw(group->items.frame);
      } else if (item == group->items.settingsButton && RequestSettings(*group, movie, track) == Status::Ok) {
        dialog.redraw(group->items.summary);
      }
    }
    UpdateControls(dialog, state);
  });
  if (*cancelled) return Status::Ok;
  // Nothing before this point changes the exporter's choices, so every earlier return leaves them
  // as they were.
  globals.video = std::move(state.video.settings);
  globals.sound = std::move(state.sound.settings);
  return Status::Ok;
}

}  // namespace kv
