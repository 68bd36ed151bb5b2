// The picture resource importer: the numbered pictures of a file become the frames of a video track. A
// standard image compression instance holds the settings and compresses them.
#include <algorithm>

#include "host/media.h"
#include "host/movie_importer.h"
#include "host/std_image_compression.h"
#include "movie_io/common/importer.h"
#include "movie_io/common/progress_report.h"
#include "shell/component.h"

namespace kv {
namespace {

constexpr FourCC kPictureResource = "PICT"_4cc;
constexpr size_t kPictureHeadSize = 10;  // ends with the frame
// Stands in when the first picture's frame is empty, so that a new track still gets a size.
constexpr Rect kFallbackFrame = Rect::OfSize(160, 120);
constexpr int16_t kWithMotion = 1;
constexpr uint16_t kScaleTestImage = 2;
constexpr uint32_t kUseTemporaryMemory = 4;

// One per component instance, made on open and shared by its routines. The compression settings
// themselves live in `compressor`; this record holds what the compressor does not know.
struct PictureImportGlobals {
  ComponentInstance self;
  TrackSize trackSize;       // of a new track; 0 for that of the first picture
  OwnedHandle mediaDataRef;  // where new media keep their samples
  ProgressClient progress;
  OwnedComponent compressor;
  OwnedHandle imageDescription;
  // Set by a finished dialog or by settings atoms, and from then on imports stop deriving
  // defaults.
  bool haveSettings = false;  // otherwise each import makes defaults
};

// The picture belongs to the current resource file.
Result<PictureHandle> LoadPicture(int number) {
  // The host can return no handle without recording an error. A recorded error is passed on first,
  // and ResourceNotFound covers the rest, so success means a real picture.
  if (Handle picture = HostGetResourceFromCurrentFile(kPictureResource, static_cast<int16_t>(number)))
    return picture;
  KV_TRY(HostGetResourceError());
  return Status::ResourceNotFound;
}

// The defaults come from the file's own first picture. The flag is not set here, so the next
// import derives them afresh from its file.
Status EnsureSettings(const PictureImportGlobals& globals, PictureHandle first) {
  if (globals.haveSettings) return Status::Ok;
  return StdCompressionDefaultPictureSettings(globals.compressor, first, kWithMotion);
}

Result<OwnedTrack> NewVideoTrack(const PictureImportGlobals& globals, Movie movie, const Rect& firstFrame) {
  TrackSize size = globals.trackSize;
  // Both sides must be set to count: a size of 320 by 0 with a first frame of 200 by 100 gives a
  // track of 200 by 100, not 320 by 100.
  if (size.width == 0 || size.height == 0) {
    const Rect& frame = firstFrame.empty() ? kFallbackFrame : firstFrame;
    size = {FixedFromInt(frame.width()), FixedFromInt(frame.height())};
  }
  KV_TRY_ASSIGN(OwnedTrack track, NewTrack(movie, size.width, size.height, 0));
  const TimeScale scale = HostGetMovieTimeScale(movie);
  // The chosen data reference is tried first. Where there is none, or the media cannot be made
  // with it, the media is made without one, and only a failure of that call ends the import.
  if (!globals.mediaDataRef || !NewMedia(track, kVideoMedia, scale, globals.mediaDataRef, kAliasDataRef))
    KV_TRY(NewMedia(track, kVideoMedia, scale).status());
  HostSetTrackEnabled(track, true);
  return track;
}

// The canvas has the shape that a given image description tells, or else that of the track. Each
// kind is first asked for without flags and then once more in temporary memory; the second status
// is the one reported.
Result<OwnedWorld> NewCanvas(const PictureImportGlobals& globals, Track track) {
  OwnedWorld world;
  if (const Handle description = globals.imageDescription) {
    if (HostCreateOffscreenWorldForDescription(world.out(), description, 0) != Status::Ok)
      KV_TRY(HostCreateOffscreenWorldForDescription(world.out(), description, kUseTemporaryMemory));
    return world;
  }
  const TrackSize size = SizeOf(track);
  // Track sizes are fixed-point and pixels are whole, so a width of 160.5 makes a canvas 160 wide.
  const Rect bounds = Rect::OfSize(FixedFloor(size.width), FixedFloor(size.height));
  if (StdCompressionNewOffscreenWorld(globals.compressor, world.out(), &bounds, 0) != Status::Ok)
    KV_TRY(StdCompressionNewOffscreenWorld(globals.compressor, world.out(), &bounds, kUseTemporaryMemory));
  return world;
}

Result<TimeValue> FrameDuration(ComponentInstance compressor, Media media) {
  KV_TRY_ASSIGN(const TemporalSettings temporal, GetSetting(compressor, kTemporalSetting));
  // The rate serves as a time scale in the conversion below, so zero or less cannot be used.
  if (temporal.frameRate <= 0) return Status::BadParameter;
  // One frame lasts kFixedOne units at a scale of `frameRate`. At 10 frames a second the rate is
  // 655360, and with a media scale of 600 that makes 60. The lower bound of 1 keeps a very high
  // rate from giving samples without duration.
  return std::max(ConvertTimeValue(kFixedOne, temporal.frameRate, HostGetMediaTimeScale(media)), 1);
}

// Each picture is drawn over the one before, so it need only hold what has changed.
Status AddPictures(const PictureImportGlobals& globals, Track track, const Rect& firstFrame,
                   const ProgressReport& progress) {
  const ComponentInstance compressor = globals.compressor;
  Media media = HostGetTrackMedia(track);
  KV_TRY_ASSIGN(const TimeValue duration, FrameDuration(compressor, media));
  KV_TRY_ASSIGN(const OwnedWorld world, NewCanvas(globals, track));
  const PixelMapHandle pixels = HostGetOffscreenWorldPixelMap(world);
  const Rect bounds = PixelMapOf(world).bounds;
  Handle description = nullptr;
  KV_TRY(StdCompressionCompressSequenceBegin(compressor, pixels, &bounds, &description));
  // Set up only once the sequence has begun, so it ends on each later return. Being declared after
  // `world`, it also runs before the canvas that the sequence reads is disposed of.
  const ScopeExit endSequence([&] { Ignore(StdCompressionCompressSequenceEnd(compressor)); });
  // The erasing and drawing calls below name no port, so the canvas has to be the current one.
  const CurrentPort port(world);
  // Done once, ahead of the loop: the first picture needs a known background, and erasing later
  // would wipe out the pictures that the next one builds on.
  HostEraseRect(bounds);

  const int count = HostCountResources(kPictureResource);
  for (int number = 1; number <= count; ++number) {
    KV_TRY_ASSIGN(const PictureHandle picture, LoadPicture(number));
    // Holds one picture in memory at a time, and lets it go on the error returns too.
    const ScopeExit release([&] { HostReleaseResource(picture); });
    Rect place = PictureFrame(picture);
    // The first picture's frame stands for the whole canvas, and later ones keep their place
    // relative to it. With a first frame of 200 by 100 and a canvas of 100 by 50, a picture from
    // (20, 10) to (60, 50) lands at (10, 5) to (30, 25).
    HostMapRect(&place, firstFrame, bounds);
    if (BytesOf(picture).size() < kPictureHeadSize) return Status::BadCodecData;
    // A picture with an empty place draws nothing but still adds a sample, which repeats the
    // canvas as it stands. Thus the pictures after it keep their times.
    if (!place.empty()) KV_TRY(HostDrawPicture(picture, place));

    Handle data = nullptr;
    int32_t size = 0;
    int16_t notSync = 0;
    KV_TRY(StdCompressionCompressSequenceFrame(compressor, pixels, &bounds, &data, &size, &notSync));
    // `notSync` goes on as the sample's flags, so that playback does not start at a frame that
    // depends on an earlier one.
    KV_TRY(HostAddMediaSample(media, data, 0, static_cast<uint32_t>(size), duration, description, 1,
                              static_cast<uint16_t>(notSync), nullptr));
    KV_TRY(progress.update(number, count));
  }
  return Status::Ok;
}

// Gives the duration that the track has gained.
Result<TimeValue> ImportIntoTrack(const PictureImportGlobals& globals, Track track, TimeValue time,
                                  const Rect& firstFrame) {
  Media media = HostGetTrackMedia(track);
  // A target track's media may already hold samples. If it lasts 600 and five frames of 60 are
  // added, it ends at 900, and only the 300 from 600 on are inserted below.
  const TimeValue mediaStart = HostGetMediaDuration(media);
  KV_TRY(HostBeginMediaEdits(media));
  ScopeExit abandon([&] { Ignore(HostEndMediaEdits(media)); });
  ProgressReport progress(globals.progress, ProgressOperation::Import, HostGetTrackMovie(track));
  progress.open();
  KV_TRY(AddPictures(globals, track, firstFrame, progress));
  // The normal path ends the edits itself to learn the status. Without the dismissal they would be
  // ended twice.
  abandon.dismiss();
  KV_TRY(HostEndMediaEdits(media));

  // Measured on the track, whose time scale is the movie's, since the inserted length is counted
  // in that of the media.
  const TimeValue before = HostGetTrackDuration(track);
  KV_TRY(
      HostInsertMediaIntoTrack(track, time, mediaStart, HostGetMediaDuration(media) - mediaStart, kFixedOne));
  return HostGetTrackDuration(track) - before;
}

Status ImportPictureFile(PictureImportGlobals& globals, const FileSpec* file, Movie movie, Track target,
                         Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags,
                         uint32_t* resultFlags) {
  // Cleared before the checks, so a failed import reports neither a track nor flags.
  // `addedDuration` is written on success only.
  if (resultFlags) *resultFlags = 0;
  if (used) *used = nullptr;
  const bool intoTarget = flags & kImportMustUseTrack;
  if (!file || !movie || (intoTarget && (flags & kImportInParallel))) return Status::BadParameter;
  if (intoTarget && MediaTypeOf(target) != kVideoMedia) return Status::NoSuitableSource;

  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(*file));
  // Must stay open until the import is over, as LoadPicture reads from the current resource file.
  const FileResources resources(alias, FilePermission::Read);
  KV_TRY(resources.status());
  KV_TRY_ASSIGN(const PictureHandle first, LoadPicture(1));
  // A copy, because AddPictures releases picture 1 with the others and the handle `first` is of no
  // use after that.
  const Rect firstFrame = PictureFrame(first);
  // Has to come before the import, which reads the frame rate from these settings.
  KV_TRY(EnsureSettings(globals, first));

  // Owned until the import has succeeded, so a failure disposes of a new track. A target track is
  // the caller's and stays.
  OwnedTrack made;
  if (!intoTarget) {
    KV_TRY_ASSIGN(made, NewVideoTrack(globals, movie, firstFrame));
  }
  KV_TRY_ASSIGN(const TimeValue added,
                ImportIntoTrack(globals, intoTarget ? target : made, time, firstFrame));
  Track track = intoTarget ? target : made.release();
  if (used) *used = track;
  if (addedDuration) *addedDuration = added;
  if (resultFlags && !intoTarget) *resultFlags = kImportedIntoNewTrack;
  return Status::Ok;
}

// Shows the file's first picture, if it has one.
Status RequestSettingsFor(const PictureImportGlobals& globals, const FileSpec& file) {
  const ComponentInstance compressor = globals.compressor;
  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(file));
  // Declared before `forget`, so the test image is withdrawn while its file is still open.
  const FileResources resources(alias, FilePermission::Read);
  // The picture ends with the file, and the compressor does not.
  const ScopeExit forget([&] { Ignore(StdCompressionSetTestImagePicture(compressor, nullptr, nullptr, 0)); });
  KV_TRY(resources.status());
  // A file without a first picture still gets the dialog, just without a test image. A file that
  // cannot be opened does not.
  if (const Result<PictureHandle> first = LoadPicture(1)) {
    const Rect frame = PictureFrame(*first);
    // The test image is only a preview, so failing to set it does not stop the dialog.
    Ignore(StdCompressionSetTestImagePicture(compressor, *first, &frame, kScaleTestImage));
    KV_TRY(EnsureSettings(globals, *first));
  }
  return StdCompressionRequestSequenceSettings(compressor);
}

Status RunSettingsDialog(PictureImportGlobals& globals, const FileSpec* file, Handle, bool* cancelled) {
  const Status status =
      file ? RequestSettingsFor(globals, *file) : StdCompressionRequestSequenceSettings(globals.compressor);
  if (status == Status::Ok) globals.haveSettings = true;
  // Any failure counts as cancelled here; the returned status tells them apart.
  if (cancelled) *cancelled = status != Status::Ok;
  return status;
}

Status SetSampleDuration(PictureImportGlobals& globals, TimeValue duration, TimeScale scale) {
  if (duration <= 0 || scale <= 0) return Status::BadParameter;
  TemporalSettings temporal = SettingOr(globals.compressor, kTemporalSetting);
  // The frame rate is the inverse of the duration, in fixed point: a duration of 40 at a scale of
  // 600 gives 983040, or 15 frames a second. The product needs 64 bits, since a scale of 32768
  // already overflows 32.
  temporal.frameRate = DivideRounded(int64_t{scale} * kFixedOne, duration);
  return SetSetting(globals.compressor, kTemporalSetting, temporal);
}

Status SetSampleDescription(PictureImportGlobals& globals, Handle description, FourCC mediaType) {
  if (mediaType != kVideoMedia) return Status::UnsupportedDescription;
  if (description && !CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadParameter;
  KV_TRY_ASSIGN(globals.imageDescription, DuplicateHandle(description));
  // Without a description, the track size and the compressor's settings stay as they are.
  if (!description) return Status::Ok;

  const ImageFormatDescription image = ImageDescriptionOf(description);
  globals.trackSize = {FixedFromInt(image.width), FixedFromInt(image.height)};
  const SpatialSettings old = SettingOr(globals.compressor, kSpatialSetting);
  // A chosen codec component belongs to one codec type, so it is kept only while the type stays
  // the same.
  const Component codec = old.codecType == image.codecType ? old.codec : Component();
  KV_TRY(SetSetting(globals.compressor, kSpatialSetting,
                    {image.codecType, codec, image.depth, image.spatialQuality}));
  // Read, changed and written back, so that the frame rate survives.
  TemporalSettings temporal = SettingOr(globals.compressor, kTemporalSetting);
  temporal.temporalQuality = image.temporalQuality;
  return SetSetting(globals.compressor, kTemporalSetting, temporal);
}

// Shares `trackSize` with SetSampleDescription, so the later call wins. Zero on either side brings
// back the first picture's size.
Status SetDimensions(PictureImportGlobals& globals, Fixed width, Fixed height) {
  globals.trackSize = {width, height};
  return Status::Ok;
}

Status GetSettingsAtoms(PictureImportGlobals& globals, AtomContainer* container) {
  if (!container) return Status::BadParameter;
  const uint32_t preferences = SettingOr(globals.compressor, kPreferencesSetting);
  // The bit is added to the stored preferences, so the others are kept, and it stays set in the
  // compressor afterwards.
  KV_TRY(SetSetting(globals.compressor, kPreferencesSetting, preferences | kPreferMotion));
  return StdCompressionGetSettingsAsAtomContainer(globals.compressor, container);
}

Status SetSettingsAtoms(PictureImportGlobals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  KV_TRY(StdCompressionSetSettingsFromAtomContainer(globals.compressor, container));
  globals.haveSettings = true;
  return Status::Ok;
}

Status PictureImporterOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<PictureImportGlobals>(self));
  KV_TRY_ASSIGN(globals->compressor, OpenHelper(kStdCompressionType, kStdImageSubtype));
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<PictureImportGlobals>(
    On<ComponentOpen, PictureImporterOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<PictureImportGlobals>>,
    On<ComponentVersion, ReturnVersion2001C>,
    On<MovieImporterImportFile, ImportPictureFile>,
    On<MovieImporterSetSampleDuration, SetSampleDuration>,
    On<MovieImporterSetSampleDescription, SetSampleDescription>,
    On<MovieImporterSetMediaFile, SetImporterMediaFile<PictureImportGlobals>>,
    On<MovieImporterSetDimensions, SetDimensions>,
    On<MovieImporterSetProgressProc, StoreImporterProgressProc<PictureImportGlobals>>,
    On<MovieImporterDoUserDialog, RunSettingsDialog>,
    On<MovieImporterGetSettingsAsAtomContainer, GetSettingsAtoms>,
    On<MovieImporterSetSettingsFromAtomContainer, SetSettingsAtoms>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(EatPICSComponentDispatch, kRoutines);

}  // namespace kv
