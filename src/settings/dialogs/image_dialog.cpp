// The image component's own settings dialog. Only OK writes anything.
#include "base/scope_exit.h"
#include "host/drawing.h"
#include "host/sheets.h"
#include "host/user_input.h"
#include "settings/dialogs/image_controls.h"
#include "settings/dialogs/image_dialogs.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

// Runs the settings dialog as a modal loop around one ImageControls. RunImageDialog prepares the
// globals and the window, and run then loads the working settings from the client's params or,
// without them, from globals.target. Each accepted hit passes through askHook, where the client
// may replace the item or the settings, before the controls act on it. After OK has passed
// validation, store copies the result to params or to the target. Running dialogs form a
// per-thread chain through running_ and outer_, by which the static host callbacks find their
// object.
constexpr int16_t kAlternateDialogId = -19071;  // with the control key
constexpr uint32_t kDialogLook = 15;

class ImageDialog {
 public:
  // The flags come from the client's params; without them they are the component's preferences,
  // with kPreferMotion added in motion mode.
  ImageDialog(StdCompressionGlobals& globals, CompressionDialogParams* params, ModalDialog& dialog)
      : globals_(globals),
        params_(params),
        dialog_(dialog),
        controls_(globals, ItemLayout(dialog.get()), ImageControls::Role::Dialog,
                  params ? params->flags : globals.preferences | (globals.motionMode ? kPreferMotion : 0)) {}

  Status run(Point where) {
    // The dialog joins the chain before its callbacks are installed, since they look it up there.
    // The scope exit takes it off again on the early error returns too.
    outer_ = std::exchange(running_, this);
    const ScopeExit forget([this] { running_ = outer_; });
    dialog_.setUserData(InstanceAsRefCon());
    dialog_.setFilter(FilterEvent);
    dialog_.setDrawProc(image_item::kPreview, DrawPreview);
    HostSetTextFont(kDialogFont);
    HostSetTextSize(kSmallTextSize);
    KV_TRY(controls_.setUp(params_ ? WorkingSettings::Of(*params_) : WorkingSettings::Of(globals_.target)));
    preparePreview();

    // A client that names an exact point gets the dialog there, and the remembered position stays
    // as it was.
    const bool remembersPlace = !params_ || where == kCenterOnMainDisplay || where == kCenterOnBestDisplay;
    KV_TRY(place(remembersPlace ? globals_.dialogPosition : where));
    const DialogSheet sheet(dialog_.get(), globals_.sheetRecord);
    HostSetStandardCursor(kArrowCursor);
    const Status answer = runUntilEnd();
    // Cancelling gets here as well, so the position is kept whatever the answer was.
    if (remembersPlace) globals_.dialogPosition = {bounds().top, bounds().left};
    return answer;
  }

 private:
  static bool FilterEvent(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
    ImageDialog* running = Of(dialog);
    return running && running->controls_.handleEvent(*event, *itemHit);
  }

  static void DrawPreview(DialogRef dialog, int16_t) {
    if (ImageDialog* running = Of(dialog)) running->controls_.preview()->draw();
  }

  // The window's own data is the settings instance, which clients and compressors' dialogs look for there;
  // the dialogs that run on this thread are found here instead. None once the dialog has stopped running.
  static ImageDialog* Of(DialogRef dialog) {
    // The search goes from the innermost dialog outwards, as one dialog may run on top of another.
    ImageDialog* found = running_;
    while (found && found->dialog_.get() != dialog) found = found->outer_;
    return found;
  }

  RefCon InstanceAsRefCon() const { return FromWord<void*>(ToWord<ComponentInstance>(globals_.self)); }

  Rect bounds() const { return ItemLayout(dialog_.get()).windowBounds(); }

  Status place(Point where) const {
    Rect window = bounds();
    KV_TRY(PositionRect(&window, &where));
    HostMoveWindow(dialog_.get(), where.h, where.v, false);
    return Status::Ok;
  }

  void preparePreview() {
    controls_.preview()->prepare(globals_.testImage);
    globals_.testImage.changed = false;
  }

  Status runUntilEnd() {
    for (;;) {
      int16_t item = dialog_.nextHit();
      // OK is checked before the hook sees it, so that the hook gets values already read from the
      // fields. It is checked again below, because the hook may have returned another item as OK.
      if (item == kOkButton && !acceptsInput()) continue;
      KV_TRY_ASSIGN(item, askHook(item));
      if (item == kCancelButton) return Status::DialogCancelled;
      if (item == kOkButton && acceptsInput()) return store();
      controls_.handleHit(item);
    }
  }

  bool acceptsInput() {
    const bool isValid = controls_.readBack();
    if (!isValid) HostBeep(1);
    return isValid;
  }

  // The item to act on; 0 when the client has changed the settings instead.
  Result<int16_t> askHook(int16_t item) {
    const auto hook = reinterpret_cast<CompressionDialogHook>(globals_.extendedProcs.hookProc);
    if (!hook || (item == image_item::kCustomButton && controls_.buttonShowsOptions())) return item;

    // The hook works on a copy, so a later Cancel leaves the client's params untouched.
    CompressionDialogParams copy{.flags = params_ ? params_->flags : 0};
    controls_.result().storeIn(copy);
    // Cleared first, so that the flag tells about this call of the hook alone.
    globals_.settingsChanged = false;
    void* subject = params_ ? &copy : InstanceAsRefCon();
    item = hook(dialog_.get(), item, subject, globals_.extendedProcs.refCon);
    if (globals_.testImage.changed) preparePreview();
    if (item != kHookChangedSettings && !globals_.settingsChanged) return item;

    KV_TRY(controls_.load(params_ ? WorkingSettings::Of(copy) : WorkingSettings::Of(globals_.target)));
    return int16_t{0};
  }

  // For the component's own settings the compressor's codecSettings go along, and a failure to
  // store them becomes the dialog's answer.
  Status store() const {
    if (!params_) return controls_.result().storeIn(globals_.target, controls_.compressor().codecSettings);
    controls_.result().storeIn(*params_);
    return Status::Ok;
  }

  static inline thread_local ImageDialog* running_ = nullptr;

  StdCompressionGlobals& globals_;
  CompressionDialogParams* params_;
  ModalDialog& dialog_;
  ImageControls controls_;
  ImageDialog* outer_ = nullptr;  // that runs beneath this one
};

}  // namespace

Status RunImageDialog(StdCompressionGlobals& globals, CompressionDialogParams* params, Point where,
                      void (*filterProc)(), void (*hookProc)(), RefCon refCon,
                      const PString31* customButtonName) {
  if (params) {
    globals.extendedProcs = {filterProc, hookProc, refCon,
                             PString31(customButtonName ? customButtonName->view() : "")};
  } else {
    globals.dataRateOffered = globals.codecOptionsOffered = true;
  }

  const BusyCursor busy;
  // The resources and menus are declared before the dialog so that they outlive it: locals are
  // destroyed in reverse order.
  const ComponentResources resources(globals.self);
  const ListedMenus menus = ListImageMenus();
  ModalDialog dialog(globals.self, HeldModifiers() & kControlKey ? kAlternateDialogId : kImageDialogId,
                     kDialogLook);
  if (dialog.status() != Status::Ok) return Status::Failed;
  return ImageDialog(globals, params, dialog).run(where);
}

}  // namespace kv
