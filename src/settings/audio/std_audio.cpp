/*
 * Answers the calls of a sound settings component by mapping each selector in a table to a small
 * routine that works on the instance's globals. Opening builds a complete default state, on which
 * the other routines rely. Reading routines turn that state into text, a string object or atoms,
 * while those that alter it go through ChangeSettings. The settings dialog and the codec's own
 * options dialog are also run from here.
 */
#include "settings/audio/std_audio.h"

#include "host/framework.h"
#include "host/resources.h"
#include "host/sound.h"
#include "host/std_image_compression.h"
#include "host/system.h"
#include "host/video_channel.h"
#include "settings/audio/choice_lists.h"
#include "settings/audio/settings_form.h"
#include "shell/component.h"

namespace kv {
namespace {

using Globals = StdAudioGlobals;

// Until a client says what the input is, it is one that rules no output out.
constexpr double kWidestInputRate = 384000;
constexpr uint32_t kWidestInputChannels = 128;
// 16-bit stereo: 2 channels of 2 bytes make 4 bytes a frame, and with one frame to a packet also 4
// bytes a packet. These fields must be changed together.
constexpr AudioStreamFormat kDefaultOutput{
    44100, kLinearPcmFormat, kPcmIsSignedInteger | kPcmIsPacked, 4, 1, 4, 2, 16};
constexpr size_t kLongestSettingsText = 2048;

Status Open(ComponentInstance self) {
  KV_TRY_ASSIGN(Globals* const globals, NewInstanceStorage<Globals>(self));
  AudioSettings& settings = globals->settings;
  KV_TRY_ASSIGN(settings.input.format, CanonicalFormat(kWidestInputRate, kWidestInputChannels));
  // The last linear format starts out equal to the output, so it holds a valid format before any
  // codec has been chosen.
  settings.output.format = settings.lastLinearFormat = kDefaultOutput;
  settings.output.layout = LayoutWithTag(kStereoLayoutTag);
  KV_TRY(BuildAllowedFormatList(settings));
  KV_TRY(RebuildAudioPipeline(settings));
  // Drops whatever the setup above has queued, so a new instance starts with no changes waiting to
  // be told.
  settings.changeQueue.clear();
  settings.traces = PreferenceFlag("StdAudioDebug", false);
  return Status::Ok;
}

// Filters its own result and so stands in the table without kFiltered, which would filter it
// twice. A property that can't be described is answered through AnswerEarly instead.
Status AddListener(Globals& globals, FourCC propertyClass, FourCC id, PropertyListenerProc procedure,
                   RefCon context) {
  const Result<ComponentPropertyInfo> info = DescribeAudioProperty(globals.settings, propertyClass, id);
  if (!info) return AnswerEarly(info.status());
  return HostFilterErrorResult(globals.listeners.add(*info, procedure, context));
}

Status RemoveListener(Globals& globals, FourCC propertyClass, FourCC id, PropertyListenerProc procedure,
                      RefCon context) {
  return globals.listeners.remove(propertyClass, id, procedure, context);
}

Status RequestSettings(Globals& globals) {
  const CurrentPort port(HostGetGraphicsPort());
  // The dialog is the library's own and its texts the host's: it runs without the component's file.
  const ComponentResources resources(globals.self);
  // Taken before the dialog opens, since its changes take effect at once and this is the only way
  // back.
  const Bytes saved = WriteAudioState(globals.settings);
  const Status status = Guarded([&] { return RunAudioSettingsDialog(globals); });
  // Any result but Ok restores the saved state, not just a cancel. If restoring fails, that error
  // is returned in place of the dialog's.
  if (status != Status::Ok)
    KV_TRY(ChangeSettings(
        globals, [&](AudioSettings& settings) { return ReadAudioState(settings, saved); },
        ChangeKind::StoredRead));
  return status;
}

Status GetSettingsAsText(Globals& globals, Handle* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  KV_TRY_ASSIGN(const std::string text, SettingsSummary(globals.settings));
  // Longer text is cut: a summary of 3000 bytes gives a handle of 2048. CopySummary() has no such
  // limit.
  return HostMemCopyBytesToNewHandle(text.data(), result, std::min(text.size(), kLongestSettingsText));
}

// The result is cleared before anything can fail, so the caller sees null on an error. On success
// release() passes ownership of the string to the caller.
Status CopySummary(Globals& globals, FoundationObject* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  KV_TRY_ASSIGN(const std::string text, SettingsSummary(globals.settings));
  KV_TRY_ASSIGN(OwnedObject summary, NewStringObject(text));
  *result = summary.release();
  return Status::Ok;
}

Status GetSettingsAsAtoms(Globals& globals, AtomContainer* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  KV_TRY_ASSIGN(OwnedAtomContainer container, WriteAudioAtoms(globals.settings));
  *result = container.release();
  return Status::Ok;
}

// Uses the same kind of change as restoring after a cancelled dialog, as both read a stored state
// back.
Status SetSettingsFromAtoms(Globals& globals, AtomContainer container) {
  return ChangeSettings(
      globals, [&](AudioSettings& settings) { return ReadAudioAtoms(settings, container); },
      ChangeKind::StoredRead);
}

// Left undefined on purpose of matching: only the specialization below can be used, so a routine
// that doesn't return Status fails to compile.
template <auto Routine>
struct Filtered;

// Deduces the argument list from the routine's type, so Call has the very same signature and can
// take its place in the table.
template <class... Args, Status (*Routine)(Args...)>
struct Filtered<Routine> {
  static Status Call(Args... args) { return HostFilterErrorResult(Routine(args...)); }
};

// The routine, with the host's say in its result.
template <auto Routine>
constexpr auto kFiltered = Filtered<Routine>::Call;

// Expands to one table entry for each selector given, all answered by ReturnUnimplemented.
template <auto... Calls>
constexpr auto kUnimplemented = RoutineGroup(On<Calls, ReturnUnimplemented>...);

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, kFiltered<Open>>,
    On<ComponentClose, kFiltered<CloseFreeInstanceStorage<Globals>>>,
    On<ComponentVersion, ReturnVersion<kStdAudioVersion>>,
    On<ComponentGetPropertyInfo, StdAudioGetPropertyInfo>,
    On<ComponentGetProperty, StdAudioGetProperty>,
    On<ComponentSetProperty, StdAudioSetProperty>,
    On<ComponentAddPropertyListener, AddListener>,
    On<ComponentRemovePropertyListener, kFiltered<RemoveListener>>,
    On<StdCompressionRequestSettings, kFiltered<RequestSettings>>,
    On<StdCompressionGetSettingsAsText, kFiltered<GetSettingsAsText>>,
    On<StdCompressionGetSettingsAsAtomContainer, kFiltered<GetSettingsAsAtoms>>,
    On<StdCompressionSetSettingsFromAtomContainer, kFiltered<SetSettingsFromAtoms>>,
    On<StdCompressionCopySettingsSummary, kFiltered<CopySummary>>,
    On<StdAudioRequestCodecOptions, kFiltered<StdAudioRunCodecOptions>>,
    kUnimplemented<SettingsPanelGetItemList, SettingsPanelCanRun, SettingsPanelInstall, SettingsPanelEvent,
                   SettingsPanelItemHit, SettingsPanelRemove, SettingsPanelGetSettings, SettingsPanelSetSettings,
                   SettingsPanelValidateInput, SettingsPanelGetItemListForSize>);
// clang-format on

}  // namespace

Status StdAudioRunCodecOptions(Globals& globals) {
  // A second request while the dialog is up is answered with Ok and does nothing, as is one for a
  // codec without a dialog.
  if (globals.optionsDialogRunning || !HasOptionsDialog(globals.settings)) return Status::Ok;
  // A client may replace the converter while the codec's dialog is up.
  const auto converter = globals.settings.output.sharedConverter;
  KV_TRY_ASSIGN(const SoundConverter codec, ConverterProperty<SoundConverter>(*converter, kConverterCodec));
  if (!codec) return Status::Ok;
  globals.optionsDialogRunning = true;
  const Status status = HostSetSoundConverterInfo(codec, kSoundInfoOptionsDialog, nullptr);
  // Cleared before the status is checked. Returning first on an error would leave the flag set and
  // block the dialog for the rest of the instance's life.
  globals.optionsDialogRunning = false;
  KV_TRY(status);
  // The codec's settings have changed whether or not the converter measures them again.
  Ignore(SetConverterProperty(*converter, kConverterCodecChanged, MemoryOf(uint32_t{1})));
  return ChangeSettings(globals, [&](AudioSettings& settings) {
    KV_TRY(SyncOutputCookie(settings));
    // The settings passed in are being changed, while globals.settings still holds the old cookie.
    // If both match, the codec's output is as before and the format needn't be synced.
    if (settings.output.cookie == globals.settings.output.cookie) return Status::Ok;
    KV_TRY(SyncOutputFormat(settings));
    TraceOutputCookie(settings, "InvokeLegacyCodecOptionsDialog");
    return Status::Ok;
  });
}

KV_EXPORT_COMPONENT(StdAudioComponentDispatch, kRoutines);

}  // namespace kv
