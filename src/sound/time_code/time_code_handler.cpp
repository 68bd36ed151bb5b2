// The media handler of time code tracks. It answers what the time code is, and draws it when told to show it;
// the host's generic handler does the rest. Its calls to itself go to the target, which may take them over.
#include <optional>

#include "host/arithmetic.h"
#include "host/pixel_map.h"
#include "host/resources.h"
#include "host/text_style.h"
#include "host/text_utilities.h"
#include "shell/component.h"
#include "sound/time_code/time_code_math.h"
#include "sound/time_code/time_code_records.h"

namespace kv {
namespace {

constexpr int16_t kHandlerStrings = -19151;
constexpr int16_t kLanguageString = 1;
constexpr int16_t kNameString = 2;

// What was drawn, or is about to be. DrawTimeCode compares two of these to see whether the picture
// would change, so the format and the fields count as well as the frame number.
struct TimeCode {
  bool operator==(const TimeCode&) const = default;

  int32_t frame = 0;
  TimeCodeFormat format;
  TimeCodeFields fields;
};

// The state of one handler instance. setup is a copy of what the host passed to
// TimeCodeInitialize, later amended by SetDimensions and SetMatrix. The idle object, active,
// enabled and the show flag together decide in RescheduleIdle whether idle time is wanted.
struct TimeCodeMediaGlobals {
  bool shown() const { return display.displayFlags & kShowTimeCode; }

  ComponentInstance self;
  ComponentInstance target;
  OwnedComponent base;
  MediaHandlerSetup setup;
  TimeCodeMediaInfo display;
  // Empty until something has been drawn, and an empty value equals no time code, so the first
  // drawing is not skipped.
  std::optional<TimeCode> lastDrawn;
  IdleObject idleObject = nullptr;
  bool active = false;
  uint32_t enabled = 0;
};
using Globals = TimeCodeMediaGlobals;

Status ConvertToText(const TimeCodeFormat* format, const TimeCodeFields* fields, PString* text) {
  if (!format || !fields || !text) return Status::BadParameter;
  *text = TimeCodeToText(*format, *fields);
  return Status::Ok;
}

Status ConvertToFrameNumber(const TimeCodeFormat* format, const TimeCodeFields* fields, int32_t* frame) {
  // Without a frame rate there is no relation between fields and frame numbers, so zero is refused
  // in both directions. ConvertToText needs no such check here.
  if (!format || !fields || !frame || format->framesPerSecond == 0) return Status::BadParameter;
  *frame = TimeCodeToFrameNumber(*format, *fields);
  return Status::Ok;
}

Status ConvertFromFrameNumber(int32_t frame, const TimeCodeFormat* format, TimeCodeFields* fields) {
  if (!format || !fields || format->framesPerSecond == 0) return Status::BadParameter;
  *fields = FrameNumberToTimeCode(*format, frame);
  return Status::Ok;
}

Status TimeCodeGetAtMediaTime(Globals& globals, TimeValue time, int32_t* frame, TimeCodeFormat* format,
                              TimeCodeFields* fields, UserData* source) {
  // The sample in force at this time stores the number of its first frame, and the frames elapsed
  // since its start are added. With a media scale of 600, a sample at 1200 storing 100, and a
  // format of scale 30 and duration 1, time 1500 is 300 units in, or 15 frames, which gives 115.
  if (time < 0) return Status::TimeOutsideMedia;
  Media media = globals.setup.media;
  KV_TRY_ASSIGN(const OwnedHandle sample, NewHandle());
  KV_TRY_ASSIGN(const OwnedHandle description, NewHandle());
  TimeValue sampleTime = 0;
  KV_TRY(HostGetMediaSample(media, sample, 0, nullptr, time, &sampleTime, nullptr, description, nullptr, 1,
                            nullptr, nullptr));
  const auto* record = CheckedRecordOf<TimeCodeDescription>(description);
  // A zero duration would divide by zero below, and a sample shorter than four bytes cannot hold
  // the frame number.
  if (!record || record->format.frameDuration == 0 || BytesOf(sample).size() < sizeof(int32_t))
    return Status::BadParameter;

  const TimeCodeFormat stored = record->format;
  const int64_t elapsed = ValueInScale({time - sampleTime, HostGetMediaTimeScale(media)}, stored.timeScale);
  // The number is stored big-endian. The sum is made in 64 bits and held at the 32-bit limits, so
  // a long stretch cannot wrap it round.
  const int32_t number = SaturateToInt32(LoadBig<int32_t>(*sample.get()) + elapsed / stored.frameDuration);
  if (frame) *frame = number;
  if (format) *format = stored;
  // Each output is optional. The frame and format are already written by now, so a caller can find
  // them filled in even when this conversion fails.
  if (fields) KV_TRY(ConvertFromFrameNumber(number, &stored, fields));
  return source ? TimeCodeHandlerGetSourceReference(globals.target, description, source) : Status::Ok;
}

// Turns the movie's present time into media time and leaves the rest to the lookup by media time.
// Before a movie and a track are set it answers TimeOutsideMedia, as it does where the track has
// no media.
Status TimeCodeGetCurrent(Globals& globals, int32_t* frame, TimeCodeFormat* format, TimeCodeFields* fields,
                          UserData* source) {
  Movie movie = globals.setup.movie;
  Track track = globals.setup.track;
  if (!movie || !track) return Status::TimeOutsideMedia;
  const TimeValue now = HostGetMovieTime(movie);
  TimeValue mediaTime = HostTrackTimeToMediaTime(now, track);
  // A movie that stands at its end shows its last frame.
  if (mediaTime < 0 && now == HostGetMovieDuration(movie) && now == HostGetTrackDuration(track))
    mediaTime = HostTrackTimeToMediaTime(now - 1, track);
  if (mediaTime < 0) return Status::TimeOutsideMedia;
  // Goes through the target rather than straight to the function above, so a component that has
  // taken over the lookup is asked here too.
  return TimeCodeHandlerGetAtMediaTime(globals.target, mediaTime, frame, format, fields, source);
}

// Idle time is wanted only while the handler is active, enabled and showing its time code.
// Whatever changes one of these, or the idle object, has to call this afterwards; without an idle
// object there is nothing to schedule.
Status RescheduleIdle(const Globals& globals) {
  if (!globals.idleObject) return Status::Ok;
  if (globals.active && globals.enabled && globals.shown()) {
    HostScheduleIdleNow(globals.idleObject);
  } else {
    HostScheduleIdleNever(globals.idleObject);
  }
  return Status::Ok;
}

// Tells the base handler and the host whether the time code is shown.
Status AnnounceDisplay(const Globals& globals) {
  // The mask covers both settings, so choosing one clears the other. A refusal by the base is
  // ignored, and the track is still refreshed and the idle time rescheduled.
  Ignore(MediaHandlerSetFlags(globals.base, globals.shown() ? kHandlerFlagsForDrawing : kHandlerNeedsNoIdle,
                              kHandlerFlagsForDrawing | kHandlerNeedsNoIdle));
  if (globals.setup.track) HostRefreshTrack(globals.setup.track);
  return RescheduleIdle(globals);
}

// The mask picks the bits to change: flags 0x5 with a new value of 0x2 and a mask of 0x3 become
// 0x6. The host hears of it only if the show bit really changed.
Status TimeCodeSetFlags(Globals& globals, uint32_t flags, uint32_t mask) {
  const bool wasShown = globals.shown();
  globals.display.displayFlags =
      static_cast<uint16_t>((globals.display.displayFlags & ~mask) | (flags & mask));
  return globals.shown() == wasShown ? Status::Ok : AnnounceDisplay(globals);
}

Status TimeCodeGetFlags(Globals& globals, uint32_t* flags) {
  if (flags) *flags = globals.display.displayFlags;
  return Status::Ok;
}

Status TimeCodeSetDisplayOptions(Globals& globals, const TimeCodeDisplayOptions* options) {
  // A null pointer restores the default options. The font name is looked up at once, so the stored
  // media info carries a name that matches the font number.
  globals.display.options = options ? *options : TimeCodeDisplayOptions();
  HostGetFontName(globals.display.options.font, &globals.display.fontName);
  return Status::Ok;
}

Status TimeCodeGetDisplayOptions(Globals& globals, TimeCodeDisplayOptions* options) {
  if (!options) return Status::BadParameter;
  *options = globals.display.options;
  return Status::Ok;
}

Status TimeCodeSetMediaInfo(Globals& globals, Handle record) {
  KV_TRY_ASSIGN(std::optional<TimeCodeMediaInfo> info, ReadMediaInfo(BytesOf(record)));
  // A record that yields no info is no error, and the current display settings stay.
  if (!info) return Status::Ok;
  // A font number has meaning only on the system that assigned it, so a stored name is looked up
  // again here.
  if (!info->fontName.empty()) HostGetFontNumber(info->fontName, &info->options.font);
  // This must come before display is replaced: TimeCodeSetFlags compares the old show bit with the
  // new one, and after the assignment it would find no change to announce. Before a movie is set,
  // the announcing is left to TimeCodeInitialize.
  if (globals.setup.movie) KV_TRY(TimeCodeSetFlags(globals, info->displayFlags, UINT32_MAX));
  globals.display = *info;
  return Status::Ok;
}

Status TimeCodeGetMediaInfo(Globals& globals, Handle record) {
  return SetHandleContents(record, StoredMediaInfo(globals.display));
}

Status TimeCodeInitialize(Globals& globals, const MediaHandlerSetup* setup) {
  if (!setup) return Status::BadParameter;
  globals.setup = *setup;
  HostGroup2Routine19f(setup->media, 1);
  // Unconditional, because flags set before this point may not have been announced yet.
  return AnnounceDisplay(globals);
}

// Where the track has no time code, there is nothing to draw and nothing has gone wrong.
Status DrawTimeCode(Globals& globals, const void*, uint32_t flags, uint32_t* resultFlags) {
  TimeCode now;
  PString text;
  // Asks through the target, so a component that takes over the current time code also decides
  // what is drawn.
  if (!globals.shown() ||
      TimeCodeHandlerGetCurrent(globals.target, &now.frame, &now.format, &now.fields, nullptr) != Status::Ok)
    return Status::Ok;
  // An unchanged time code is not drawn again unless the host insists. Only the time code is
  // compared, so a new matrix or new options do not by themselves get past this test.
  if (!(flags & kMediaMustDraw) && globals.lastDrawn == now) return Status::Ok;
  KV_TRY(TimeCodeHandlerToText(globals.target, &now.format, &now.fields, &text));

  // The matrix is applied to the box alone; the text keeps the size given in the options and is
  // centred in the resulting rectangle.
  Rect box = Rect::OfSize(HostFixedToShort(globals.setup.width), HostFixedToShort(globals.setup.height));
  HostTransformRect(globals.setup.matrix, &box);
  const TimeCodeDisplayOptions& options = globals.display.options;
  const TextAppearance appearance({options.font, options.face, kCopyMode, options.size}, options.textColor,
                                  options.backgroundColor);
  HostDrawTextInBox(text.characters, text.size(), box, kJustifyCenter);
  // Recorded only after the drawing, so a failed conversion to text is tried again on the next
  // call.
  globals.lastDrawn = now;
  // Added to the flags already there, which keeps what others have reported.
  if (resultFlags) *resultFlags |= kMediaDidDraw;
  return Status::Ok;
}

Status SetActive(Globals& globals, bool active) {
  globals.active = active;
  return RescheduleIdle(globals);
}

Status SetEnabled(Globals& globals, uint32_t enabled) {
  // Any nonzero value counts as enabled. The new value is always stored, but idle time is
  // rescheduled only when it differs from the old one.
  return std::exchange(globals.enabled, enabled) == enabled ? Status::Ok : RescheduleIdle(globals);
}

Status SetIdleObject(Globals& globals, IdleObject idleObject) {
  globals.idleObject = idleObject;
  // A new object knows nothing of the current state, so it is scheduled at once to match it.
  return RescheduleIdle(globals);
}

Status GetIdleObject(Globals& globals, IdleObject* idleObject) {
  if (!idleObject) return Status::BadParameter;
  *idleObject = globals.idleObject;
  return Status::Ok;
}

Status SetDimensions(Globals& globals, Fixed width, Fixed height) {
  globals.setup.width = width;
  globals.setup.height = height;
  return Status::Ok;
}

Status SetMatrix(Globals& globals, const MatrixRecord* matrix) {
  // A null matrix puts back the default one.
  globals.setup.matrix = matrix ? *matrix : MatrixRecord();
  return Status::Ok;
}

Status GetName(Globals& globals, PString* name, int32_t, int32_t* language) {
  if (!name) return Status::BadParameter;
  if (language) {
    // The language is kept as a number in text form among the component's strings. If it cannot be
    // loaded the language is 0 and the name is still fetched.
    const Result<PString> text = LoadComponentString(globals.self, kHandlerStrings, kLanguageString);
    *language = text ? PStringToNumber(*text) : 0;
  }
  return HostGetComponentIndexedString(globals.self, name, kHandlerStrings, kNameString);
}

Status TimeCodeTarget(Globals& globals, ComponentInstance target) {
  globals.target = target;
  // The base learns of the target too, so its own calls can reach the component on top. Its answer
  // does not affect the result.
  Ignore(ComponentSetTarget(globals.base, target));
  return Status::Ok;
}

// The base comes first, so that an open without one leaves no record behind.
Status TimeCodeOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(OwnedComponent base, OpenHelper(kMediaHandlerType, kGenericHandlerSubtype));
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<Globals>(self));
  globals->base = std::move(base);
  // The instance starts as its own target. This has to be done before the next line, which already
  // calls through target, and where the null options set the defaults and look up the font name.
  KV_TRY(TimeCodeTarget(*globals, self));
  return TimeCodeHandlerSetDisplayOptions(globals->target, nullptr);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, TimeCodeOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentVersion, ReturnVersion<0x00040015>>,
    On<ComponentSetTarget, TimeCodeTarget>,
    On<TimeCodeHandlerGetCurrent, TimeCodeGetCurrent>,
    On<TimeCodeHandlerGetAtMediaTime, TimeCodeGetAtMediaTime>,
    On<TimeCodeHandlerToText, ConvertToText>,
    On<TimeCodeHandlerToFrameNumber, ConvertToFrameNumber>,
    On<TimeCodeHandlerFromFrameNumber, ConvertFromFrameNumber>,
    On<TimeCodeHandlerGetSourceReference, TimeCodeGetSourceReference>,
    On<TimeCodeHandlerSetSourceReference, TimeCodeSetSourceReference>,
    On<TimeCodeHandlerSetFlags, TimeCodeSetFlags>,
    On<TimeCodeHandlerGetFlags, TimeCodeGetFlags>,
    On<TimeCodeHandlerSetDisplayOptions, TimeCodeSetDisplayOptions>,
    On<TimeCodeHandlerGetDisplayOptions, TimeCodeGetDisplayOptions>,
    On<MediaHandlerInitialize, TimeCodeInitialize>,
    On<MediaHandlerDraw, DrawTimeCode>,
    On<MediaHandlerSetMediaInfo, TimeCodeSetMediaInfo>,
    On<MediaHandlerGetMediaInfo, TimeCodeGetMediaInfo>,
    On<MediaHandlerSetActive, SetActive>,
    On<MediaHandlerSetEnabled, SetEnabled>,
    On<MediaHandlerSetDimensions, SetDimensions>,
    On<MediaHandlerSetMatrix, SetMatrix>,
    On<MediaHandlerGetName, GetName>,
    On<MediaHandlerDescriptionToNative, SwapTimeCodeDescription>,
    On<MediaHandlerDescriptionToStored, SwapTimeCodeDescription>,
    On<MediaHandlerGetIdleObject, GetIdleObject>,
    On<MediaHandlerSetIdleObject, SetIdleObject>,
    DelegateTo<&Globals::base>,
    CanDoAsksDelegate);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(TimeCodeComponentDispatch, kRoutines);

}  // namespace kv
