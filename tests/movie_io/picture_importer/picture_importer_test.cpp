// The picture resource importer, judged by drawing the movies that it makes.
#include "base/value_bytes.h"
#include "host/movie_importer.h"
#include "host/routine_table.h"
#include "host/std_image_compression.h"
#include "standin/files/resource_part.h"
#include "standin/pictures/picture_controls.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

// Writes 'PICT' resources to a scratch file, imports it into a movie and compares the drawn frames
// with the pictures that went in. The constructor asks for raw video at 15 frames a second, so
// that frames come back exactly and last 40 of the movie's 600 units a second. Pictures are added
// before an import, as addPicture() writes the file that import() reads; import() leaves its
// results in track_, added_ and result_ beside the status. ScriptedSettings stands in for the
// settings component where a dialog has to be answered.
class PictureImport : public HostTest {
 protected:
  PictureImport() {
    const OwnedAtomContainer raw =
        ExportSettings{{{kRawVideo.spatial, {.frameRate = FixedFromInt(15)}}}}.atoms();
    Must(MovieImporterSetSettingsFromAtomContainer(importer_, raw));
  }

  // Records a picture, puts it behind those already added and writes the whole file anew. With an
  // empty frame the picture gets no bits.
  void addPicture(int16_t id, const Picture& pixels, const Rect& frame) {
    OwnedHandle picture;
    Must(standin::StandInNewPicture(frame, picture.out()));
    const OwnedWorld world = WorldWith(pixels);
    if (!frame.empty())
      Must(standin::StandInAddPictureBits(picture, HostGetOffscreenWorldPixelMap(world), frame));
    // The bytes are copied, because the picture's handle is released on return.
    resources_.push_back({"PICT"_4cc, id, CopyOf(BytesOf(picture))});
    WriteFile(file_.path, standin::EncodeResourcePart(resources_));
  }

  void addPictures() {
    // The highest ID goes first, so the file's order is the reverse of the order by ID in which
    // the frames are expected. The frame begins at (5, 7), which must not shift the picture in the
    // movie.
    for (int16_t id = 3; id > 0; --id) addPicture(id, pictures_[id - 1], Rect::At(5, 7, 32, 24));
  }

  Status import(uint32_t flags = kImportCreateTrack, Track target = nullptr, TimeValue time = 0) {
    return MovieImporterImportFile(importer_, &file_, movie_, target, &track_, time, &added_, flags,
                                   &result_);
  }

  const ScratchFolder folder_;
  const FileSpec file_ = FileSpecOf(folder_.file("in.pics"));
  const std::vector<Picture> pictures_ = Clip{.width = 32, .height = 24}.frames(3);
  standin::ResourceList resources_;
  // Opened before the constructor's body gives it settings. It is not const, because one test
  // opens another importer after registering its own settings component.
  OwnedComponent importer_ = Must(OpenDefault(kMovieImporterType, "PICS"_4cc));
  const OwnedMovie movie_ = Must(NewMovie());
  Track track_ = nullptr;
  TimeValue added_ = 0;
  uint32_t result_ = 0;
};

TEST_F(PictureImport, EachPictureBecomesAnExactFrame) {
  addPictures();
  ProgressLog log;
  Must(MovieImporterSetProgressProc(importer_, ProgressLog::Proc, &log));
  ASSERT_OK(import());
  EXPECT_EQ(result_, kImportedIntoNewTrack);
  EXPECT_EQ(added_, 120);
  EXPECT_TRUE(log.isOrderly());
  // 40 * i + 39 is the last unit of a frame: 39, 79 and 119.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MaxDifference(DrawMovie(movie_, 40 * i + 39), pictures_[i]), 0);

  // Both numbers are too large for 16.16.
  ASSERT_OK(MovieImporterSetSampleDuration(importer_, 45000, 90000));
  // A duration of 0 is refused and leaves the 45000 / 90000 set above, half a second, in force.
  EXPECT_EQ(MovieImporterSetSampleDuration(importer_, 0, 600), Status::BadParameter);
  // Inserts at 40, behind the first frame of the earlier import. Three frames of 300 add 900: the
  // third begins at 640, and the old second frame moves from 40 to 940.
  ASSERT_OK(import(kImportMustUseTrack, track_, 40));
  EXPECT_EQ(result_, 0u);
  EXPECT_EQ(added_, 900);
  EXPECT_EQ(MaxDifference(DrawMovie(movie_, 40 + 600), pictures_[2]), 0);
  EXPECT_EQ(MaxDifference(DrawMovie(movie_, 40 + 900), pictures_[1]), 0);
}

TEST_F(PictureImport, LaterPicturesAreMappedLikeTheFirstAndDrawnOverIt) {
  addPicture(1, FlatPicture(8, 8, 200, 0, 0), Rect::OfSize(8, 8));
  addPicture(2, FlatPicture(4, 8, 0, 0, 200), Rect::At(4, 0, 4, 8));
  // The first picture is 8 by 8 and has to fill 16 by 4, so widths double and heights halve. The
  // second, from x = 4 to 8, therefore lands on 8 to 16, and the red of the first stays visible up
  // to x = 7.
  Must(MovieImporterSetDimensions(importer_, FixedFromInt(16), FixedFromInt(4)));
  ASSERT_OK(import());
  const Picture second = DrawMovie(movie_, 40);
  ASSERT_EQ(BoxOf(movie_), Rect::OfSize(16, 4));
  EXPECT_EQ(second.pixel(7, 3)[1], 200);
  EXPECT_EQ(second.pixel(8, 0)[3], 200);
}

TEST_F(PictureImport, ASampleDescriptionSetsCodecAndSize) {
  addPictures();
  const OwnedHandle wanted = Must(NewImageDescription(
      {.codecType = "jpeg"_4cc, .spatialQuality = kNormalQuality, .width = 64, .height = 48, .depth = 24}));
  // The same description is refused when it is offered for sound.
  EXPECT_EQ(MovieImporterSetSampleDescription(importer_, wanted, kSoundMedia),
            Status::UnsupportedDescription);
  ASSERT_OK(MovieImporterSetSampleDescription(importer_, wanted, kVideoMedia));
  ASSERT_OK(import());
  const OwnedHandle made = Must(SampleDescriptionOf(HostGetTrackMedia(track_), 1));
  EXPECT_EQ(ImageDescriptionOf(made).codecType, "jpeg"_4cc);
  // The pictures are 32 by 24, so this size can only come from the description.
  EXPECT_EQ(ImageDescriptionOf(made).bounds(), Rect::OfSize(64, 48));

  OwnedAtomContainer settings;
  ASSERT_OK(MovieImporterGetSettingsAsAtomContainer(importer_, settings.out()));
  EXPECT_EQ(AtomRef(settings).child(kVideoMedia)->value<FourCC>(kSpatialSetting), "jpeg"_4cc);
}

// The real settings component, with a dialog whose user picks 'raw ' or cancels.
struct ScriptedSettings {
  // The search names the maker, because type and subtype alone would also match this scripted
  // component.
  static Status Open(ComponentInstance self) {
    KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<ScriptedSettings>(self));
    const ComponentMatchRecord real{kStdCompressionType, kStdImageSubtype, kMakerCode};
    KV_TRY_ASSIGN(globals->inner, OpenComponent(HostFindNextComponent({}, real)));
    return Status::Ok;
  }
  // Keeps the frame alone, which is enough to tell which picture was set.
  static Status SetTestImage(PictureHandle picture) {
    testImage = PictureFrame(picture);
    return Status::Ok;
  }
  // Sets the raw codec before it answers, so even a cancelled dialog has changed this component's
  // settings. The importer has to leave that change out when it imports afterwards.
  static Status RunDialog(ScriptedSettings& globals) {
    EXPECT_EQ(testImage, Rect::At(5, 7, 32, 24));
    KV_TRY(SetSetting(globals.inner, kSpatialSetting, kRawVideo.spatial));
    return answer;
  }

  // Static, because the importer opens the component itself and the test has no access to the
  // instance.
  static inline Rect testImage;
  static inline Status answer;

  ComponentInstance self;
  // Takes the calls that the routine table does not list.
  OwnedComponent inner;
};

// clang-format off
constexpr auto kScriptedRoutines = RoutineTable<ScriptedSettings>(
    On<ComponentOpen, ScriptedSettings::Open>,
    On<ComponentClose, CloseFreeInstanceStorage<ScriptedSettings>>,
    On<StdCompressionSetTestImagePicture, ScriptedSettings::SetTestImage>,
    On<StdCompressionRequestSequenceSettings, ScriptedSettings::RunDialog>,
    DelegateTo<&ScriptedSettings::inner>);
// clang-format on

// A world that cannot be had at first is asked for once more, in temporary memory. The host fails one
// allocation at a time, so a failure there costs nothing, while any other failure fails the import.
TEST_F(PictureImport, ACanvasForADescriptionIsAskedForAgainInTemporaryMemory) {
  addPictures();
  const OwnedHandle wanted = Must(NewImageDescription({.codecType = kRawImageType,
                                                       .spatialQuality = kNormalQuality,
                                                       .width = 32,
                                                       .height = 24,
                                                       .depth = 32}));
  ASSERT_OK(MovieImporterSetSampleDescription(importer_, wanted, kVideoMedia));
  // Counts the rounds in which the import succeeded although an allocation failed.
  int survived = 0;
  FailEachInTurn(
      standin::Fallible::Allocation,
      [&] {
        const Status status = import();
        // Removes the track of a successful round, so that every round starts from an empty movie
        // and the count of 0 below holds for success too.
        if (track_) HostDisposeMovieTrack(std::exchange(track_, nullptr));
        return status;
      },
      [&](Status status) {
        survived += status == Status::Ok;
        EXPECT_TRUE(status == Status::Ok || status == Status::OutOfMemory) << StatusText(status);
        EXPECT_EQ(HostGetMovieTrackCount(movie_), 0);
      });
  EXPECT_GT(survived, 0);
}

TEST_F(PictureImport, DefaultsServeUntilTheDialogIsConfirmed) {
  standin::StandInRegisterComponent({{kStdCompressionType, kStdImageSubtype}},
                                    DispatchComponentCall<kScriptedRoutines>);
  // The fixture's importer was opened before the registration and was told to use raw video. The
  // new one finds the scripted component and has been given no settings, so its defaults can show.
  importer_ = Must(OpenDefault(kMovieImporterType, "PICS"_4cc));
  addPictures();
  // Cancelling comes first, while no choice has been confirmed yet.
  for (const bool confirms : {false, true}) {
    ScriptedSettings::answer = confirms ? Status::Ok : Status::DialogCancelled;
    // Starts as the opposite of what is expected, so the call has to write it.
    bool cancelled = confirms;
    EXPECT_EQ(MovieImporterDoUserDialog(importer_, &file_, nullptr, &cancelled), ScriptedSettings::answer);
    EXPECT_EQ(cancelled, !confirms);
    EXPECT_TRUE(ScriptedSettings::testImage.empty()) << "the picture has gone with its file";

    ASSERT_OK(import());
    const OwnedHandle made = Must(SampleDescriptionOf(HostGetTrackMedia(track_), 1));
    EXPECT_EQ(ImageDescriptionOf(made).codecType, confirms ? "raw "_4cc : "rpza"_4cc);
  }
}

TEST_F(PictureImport, AnEmptyFrameGivesASmallTrack) {
  // An empty frame gives no size to work with, and the importer falls back on 160 by 120.
  addPicture(1, pictures_[0], {});
  ASSERT_OK(import());
  EXPECT_EQ(BoxOf(movie_), Rect::OfSize(160, 120));
}

TEST_F(PictureImport, AMediaFileThatCannotBeKeptReplacesTheOldOne) {
  addPictures();
  const std::string media = folder_.file("media");
  // The file exists but is empty, so bytes found in it later must come from an import.
  WriteFile(media, {});
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(media)));
  ASSERT_OK(MovieImporterSetMediaFile(importer_, alias));
  // Makes the very next allocation fail; StandInStopFailing then confirms that one did.
  standin::StandInFailAfter(standin::Fallible::Allocation, 0);
  EXPECT_EQ(MovieImporterSetMediaFile(importer_, alias), Status::OutOfMemory);
  EXPECT_TRUE(standin::StandInStopFailing(standin::Fallible::Allocation));
  ASSERT_OK(import());
  EXPECT_TRUE(ReadFile(media).empty()) << "the new media went to the old file";

  ASSERT_OK(MovieImporterSetMediaFile(importer_, alias));
  ASSERT_OK(import());
  EXPECT_FALSE(ReadFile(media).empty());
}

TEST_F(PictureImport, AFailureLeavesNoTrack) {
  addPictures();
  Track sound = AddSoundTrack(movie_, Noise(10));
  EXPECT_EQ(import(kImportMustUseTrack, sound), Status::NoSuitableSource);
  EXPECT_EQ(import(kImportMustUseTrack | kImportInParallel, sound), Status::BadParameter);
  // The loop below expects no track at all after a failure, so this one has to go first.
  HostDisposeMovieTrack(sound);

  FailEachInTurn(
      standin::Fallible::Write, [&] { return import(); },
      [&](Status status) {
        EXPECT_EQ(status, Status::DiskFull);
        EXPECT_EQ(HostGetMovieTrackCount(movie_), 0);
      });
  // The IDs are now 1, 2, 3 and 5, and the missing 4 fails the import.
  addPicture(5, pictures_[0], Rect::OfSize(32, 24));
  EXPECT_EQ(import(), Status::ResourceNotFound);
  // The second progress call comes before the gap in the IDs is reached, so the status is the
  // cancellation.
  ProgressLog log{.cancelAtCall = 2};
  Must(MovieImporterSetProgressProc(importer_, ProgressLog::Proc, &log));
  EXPECT_EQ(import(), Status::UserCancelled);
  EXPECT_EQ(track_, nullptr);
  // The one track comes from a round of the loop above in which no write failed; the cancelled
  // import has added none.
  EXPECT_EQ(HostGetMovieTrackCount(movie_), 1);

  // Comes last, because the importer cannot open once its settings component is hidden.
  standin::StandInHideComponent(HostFindNextComponent({}, {kStdCompressionType, kStdImageSubtype}));
  EXPECT_EQ(OpenDefault(kMovieImporterType, "PICS"_4cc).status(), Status::CannotOpenHelper);
}

}  // namespace
}  // namespace kv::test
