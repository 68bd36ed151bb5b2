// The image sequence exporter: real PNG files, and a graphics exporter that only takes notes.
#include <filesystem>
#include <set>

#include "host/arithmetic.h"
#include "host/data_references.h"
#include "host/foundation.h"
#include "host/graphics_exporter.h"
#include "host/routine_table.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exports movies and client sources as numbered pictures and checks the files, the requests made
// of the source, the calls to the host and the settings. Where only names, times or calls matter,
// the tests select NoteTaker, which the fixture registers as a component and which writes nothing.
// The exporter opens its instances by itself, so what they record is static and is cleared by the
// fixture and by loops that export repeatedly. Tests with a client source call addSource before
// they give it answers, because addSource replaces the whole source.
constexpr FourCC kSpaceAtom = 0x2220223F;
constexpr FourCC kNotesType = "note"_4cc;

// Its one setting counts how often its dialog was confirmed.
struct NoteTaker {
  // Keeps only the last part of the path, since the scratch folder's own path is of no interest to
  // the tests. If the alias can't be resolved, the failure is returned and no name is noted.
  static Status SetOutput(Handle dataRef) {
    FileSpec file;
    KV_TRY(HostResolveAlias(dataRef, &file));
    names.push_back(std::filesystem::path(file.path).filename().string());
    return Status::Ok;
  }
  static Status Accept() { return Status::Ok; }
  static Status GetExtension(FourCC* code) {
    *code = extension;
    return Status::Ok;
  }
  // Counts before it answers, so even a cancelled dialog changes this instance. The dialog test
  // needs that: an exporter that took the settings over after a cancel would show a wrong count.
  static Status RequestSettings(NoteTaker& taker) {
    ++taker.setting;
    return dialogResult;
  }
  // Atoms without the count put it back to 0.
  static Status SetSettings(NoteTaker& taker, AtomContainer atoms) {
    taker.setting = AtomRef(atoms).value<uint8_t>(kVideoMedia).value_or(0);
    return Status::Ok;
  }
  // The count is written even when it is 0, so a test can tell settings with a count of 0 from
  // settings that were never taken.
  static Status GetSettings(NoteTaker& taker, AtomContainer* atoms) {
    KV_TRY(HostNewAtomContainer(atoms));
    KV_TRY(AtomRef(*atoms).addValue<FourCC>(kImageFileTypeAtom, kNotesType));
    return AtomRef(*atoms).addValue<uint8_t>(kVideoMedia, taker.setting);
  }

  static inline std::vector<std::string> names;
  static inline FourCC extension;
  static inline Status dialogResult;

  ComponentInstance self;
  uint8_t setting = 0;
};

// clang-format off
constexpr auto kNoteTakerRoutines = RoutineTable<NoteTaker>(
    On<ComponentOpen, OpenWithInstanceStorage<NoteTaker>>,
    On<ComponentClose, CloseFreeInstanceStorage<NoteTaker>>,
    On<GraphicsExporterSetOutputDataRef, NoteTaker::SetOutput>,
    On<GraphicsExporterSetInputData, NoteTaker::Accept>,
    On<GraphicsExporterDoExport, NoteTaker::Accept>,
    On<GraphicsExporterGetDefaultExtension, NoteTaker::GetExtension>,
    On<GraphicsExporterRequestSettings, NoteTaker::RequestSettings>,
    On<GraphicsExporterSetSettingsFromAtomContainer, NoteTaker::SetSettings>,
    On<GraphicsExporterGetSettingsAsAtomContainer, NoteTaker::GetSettings>);
// clang-format on

class SequenceExport : public HostTest {
 protected:
  // The static records outlive a test, and without this the names of one would turn up in the
  // next.
  SequenceExport() {
    NoteTaker::names.clear();
    NoteTaker::extension = "png "_4cc;
    NoteTaker::dialogResult = Status::Ok;
  }

  // The rate is a raw 16.16 value: 5 a second is FixedFromInt(5), or 0x50000. A plain -1 is not
  // minus one frame a second but the mark that leaves the rate to the source, and 0 sets no rate
  // at all.
  void set(FourCC fileType, Fixed rate, bool space = true) const {
    const OwnedAtomContainer atoms = Must(NewAtomContainer());
    Must(Must(AtomRef(atoms).addChild("time"_4cc)).addValue<Fixed>("fps "_4cc, rate));
    Must(AtomRef(atoms).addValue<FourCC>(kImageFileTypeAtom, fileType));
    Must(AtomRef(atoms).addValue<uint8_t>(kSpaceAtom, space));
    Must(MovieExporterSetSettingsFromAtomContainer(exporter_, atoms));
  }

  // Adds a source whose samples last `step`, and which notes the times it is asked for.
  void addSource(TimeValue end, TimeValue step) {
    // The step is captured by value because the procedure runs long after this method has
    // returned, while times_ is reached through the fixture and keeps growing over several
    // exports. The procedure never reports an end itself.
    source_ = {kVideoMedia, 600, end, Must(NewImageDescription({})), [=, this](ExportDataRequest& request) {
                 times_.push_back(request.requestedTime);
                 request.durationPerSample = step;
                 return Status::Ok;
               }};
    source_.addTo(exporter_);
  }

  // A set puts the names in order, which a directory listing does not promise, so they can be
  // compared as a sequence.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  // The file goes in through a pipe, so ffmpeg never sees its name and can't take a "%d" in it for
  // a pattern of numbered files.
  std::vector<uint8_t> pixelsIn(const std::string& name) const {
    const ProgramRun run =
        RunFfmpeg("-f png_pipe -i - -f rawvideo -pix_fmt rgb24 -", ReadFile(folder_.file(name)));
    EXPECT_TRUE(run.clean()) << name << run.errors;
    return run.output;
  }

  // The flag starts as the opposite of what is expected, so an exporter that forgets to set it
  // fails the check.
  Status runDialog(bool expectCancel = false) const {
    bool cancelled = !expectCancel;
    const Status status = MovieExporterDoUserDialog(exporter_, movie_, nullptr, 0, 0, &cancelled);
    EXPECT_EQ(cancelled, expectCancel);
    return status;
  }

  const Component noteTaker_ = standin::StandInRegisterComponent(
      {{kGraphicsExporterType, kNotesType}, "Written notes"}, DispatchComponentCall<kNoteTakerRoutines>);
  const ScratchFolder folder_;
  const OwnedMovie movie_ = Must(NewMovie());
  ClientSource source_;
  std::vector<TimeValue> times_;
  // Not const like the other handles, because the dialog test replaces it with a newly opened
  // exporter.
  OwnedComponent exporter_ = OpenExporter(kGraphicsExporterType);
};

TEST_F(SequenceExport, WritesExactPngFilesInPlaceOfTheChosenFile) {
  // A row of 37 pixels takes 111 bytes in RGB, not a multiple of 4, so row padding that slipped
  // into the output would show up as shifted pixels.
  const std::vector<Picture> pictures = Clip{.width = 37, .height = 21}.frames(3);
  AddRawVideoTrack(movie_, pictures);
  // The chosen file exists beforehand, and the list of files below shows that it is gone
  // afterwards. The "%s" and "%d" in its name must come through as plain text.
  WriteFile(folder_.file("100%s %d.mov"), {});
  ASSERT_OK(ExportMovie(exporter_, movie_, folder_.file("100%s %d.mov")));
  ASSERT_THAT(files(), ElementsAre("100%s %d 1.png", "100%s %d 2.png", "100%s %d 3.png"));
  for (size_t i = 0; i < pictures.size(); ++i)
    EXPECT_EQ(pixelsIn("100%s %d " + std::to_string(i + 1) + ".png"), ToRgb(pictures[i]));
}

TEST_F(SequenceExport, DifferenceFramesComeOutWholeAtAnyRate) {
  const CodedVideo video =
      CompressVideo({.codecType = "cvid"_4cc, .keyFrameRate = 4}, Clip{48, 32, 0, 0}.frames(6));
  // Guards the premise: if the compressor made this frame a key frame, the test would no longer
  // show that difference frames are put together.
  ASSERT_FALSE(video.frames[2].isKey());
  const std::vector<Picture> decoded = DecompressVideo(video);
  AddVideoTrack(movie_, video);

  ASSERT_OK(ExportMovie(exporter_, movie_, folder_.file("all")));
  for (const int frame : {1, 2, 5})
    EXPECT_EQ(pixelsIn("all " + std::to_string(frame + 1) + ".png"), ToRgb(decoded[frame])) << frame;
  set(kPngFileType, FixedFromInt(5));
  // At 5 a second frame 0 is followed by frame 3. Those between are not written, but a difference
  // frame can only come out whole if they were decoded first.
  ASSERT_OK(ExportMovie(exporter_, movie_, folder_.file("third")));
  EXPECT_EQ(pixelsIn("third 2.png"), ToRgb(decoded[3]));  // the frame that shows at 0.2 s
}

TEST_F(SequenceExport, NamesFilesByTheirCount) {
  // One picture gets no number, and more get as many digits as the count has: 9 give "1", 10 give
  // "01", 65537 give "00001". Only the last extension of the chosen name is dropped, the new one
  // is put in lower case without its trailing spaces, and a code of 0 leaves it out. The 70
  // letters are cut to 55 because " 001.png" takes 8 more, which makes 63 in all.
  const struct {
    std::string chosen;
    int frames;
    bool space;
    FourCC extension;
    std::string first, last;
  } cases[] = {
      {"clip.mov", 1, true, "png "_4cc, "clip.png", "clip.png"},
      {"clip", 9, true, "JPEG"_4cc, "clip 1.jpeg", "clip 9.jpeg"},
      {"my.clip.mov", 10, false, "%d  "_4cc, "my.clip01.%d", "my.clip10.%d"},
      {"clip.mov", 2, false, 0, "clip1", "clip2"},
      {std::string(70, 'x'), 120, true, "png "_4cc, std::string(55, 'x') + " 001.png",
       std::string(55, 'x') + " 120.png"},
      {"long", 65537, false, "png "_4cc, "long00001.png", "long65537.png"},
  };
  for (const auto& test : cases) {
    NoteTaker::names.clear();
    NoteTaker::extension = test.extension;
    set(kNotesType, FixedFromInt(600), test.space);
    addSource(test.frames, 1);
    // At 600 frames a second in a scale of 600, a frame lasts one unit, so the duration is also
    // the number of files.
    source_.answer("dura"_4cc, TimeRecord{test.frames, 600});
    ASSERT_OK(ExportSources(exporter_, folder_.file(test.chosen)));
    // Has to stop the test on a mismatch, since front and back of an empty vector are undefined.
    ASSERT_EQ(std::ssize(NoteTaker::names), test.frames);
    EXPECT_EQ(NoteTaker::names.front(), test.first);
    EXPECT_EQ(NoteTaker::names.back(), test.last);
  }
  // An extension holding slashes would lead out of the folder. The settings and source of the last
  // case are still in place, so only the extension can cause the refusal.
  NoteTaker::extension = "/../"_4cc;
  EXPECT_EQ(ExportSources(exporter_, folder_.file("clip")), Status::BadFileName);
}

TEST_F(SequenceExport, TakesTheSourcesRateAndReportsProgress) {
  set(kNotesType, -1);
  addSource(200, 7);
  // Ten frames a second are 60 units of the source's 600, and 100/300 s is 200 of them, so the
  // frame at 240 is left out. The 7 units that the source gives as its sample duration play no
  // part.
  source_.answer(kTemporalSetting, TemporalSettings{.frameRate = FixedFromInt(10)});
  source_.answer("dura"_4cc, TimeRecord{100, 300});
  ProgressLog log;
  Must(MovieExporterSetProgressProc(exporter_, ProgressLog::Proc, &log));
  ASSERT_OK(ExportSources(exporter_, folder_.file("clip")));
  EXPECT_THAT(times_, ElementsAre(0, 60, 120, 180));  // the start of every frame that begins in the 200 units
  EXPECT_TRUE(log.isOrderly());

  // Assigned in place because the exporter still holds the address of this log.
  log = {.cancelAtCall = 3};
  EXPECT_EQ(ExportSources(exporter_, folder_.file("clip")), Status::UserCancelled);
  EXPECT_EQ(log.calls.size(), 4u);
}

// The source is asked for the rate only when the settings leave it to the source, and for its size always,
// before its duration; the size it answers changes nothing that is written.
TEST_F(SequenceExport, AsksTheSourceForItsSizeWhateverTheRate) {
  const struct {
    Fixed rate;
    std::vector<FourCC> asked;
  } cases[] = {
      {-1, {"tprl"_4cc, "wdth"_4cc, "hegt"_4cc, "dura"_4cc}},
      {FixedFromInt(10), {"wdth"_4cc, "hegt"_4cc, "dura"_4cc}},
  };
  for (const auto& test : cases) {
    NoteTaker::names.clear();
    set(kNotesType, test.rate);
    // The new source starts with an empty list of questions, so the second case is not compared
    // with those of the first.
    addSource(200, 60);
    source_.answer(kTemporalSetting, TemporalSettings{.frameRate = FixedFromInt(10)});
    source_.answer("wdth"_4cc, FixedFromInt(16));
    source_.answer("hegt"_4cc, FixedFromInt(8));
    source_.answer("dura"_4cc, TimeRecord{200, 600});
    ASSERT_OK(ExportSources(exporter_, folder_.file("clip")));
    EXPECT_THAT(source_.asked, ::testing::ElementsAreArray(test.asked)) << test.rate;
    EXPECT_EQ(NoteTaker::names.size(), 4u);
  }
}

// At a rate of its own a client's procedure is asked for frame k at k / rate s in its scale, rounded to the
// nearest unit as 16.16 division rounds: at 29.97 a second in 1/600 s, frame 3 at 60.06 units, frame 25 at
// 500.5 and so at 501.
TEST_F(SequenceExport, AsksAClientAtEachFramesTimeRoundedToItsScale) {
  constexpr Fixed kRate = 0x1DF851;  // 29.97 in 16.16
  set(kNotesType, kRate);
  addSource(1201, 20);
  source_.answer("dura"_4cc, TimeRecord{1201, 600});
  ASSERT_OK(ExportSources(exporter_, folder_.file("clip")));
  std::vector<TimeValue> expected;
  // Products are formed in 64 bits, as 600 * kFixedOne times 55 already exceeds 32 signed bits. A
  // frame counts if its exact time lies before 1201: frame 59 is at about 1181.2 and frame 60 at
  // about 1201.2, which leaves 60 frames. Adding half of the divisor, here by doubling both sides,
  // rounds to the nearest unit.
  for (int64_t frame = 0; frame * 600 * kFixedOne < int64_t{1201} * kRate; ++frame)
    expected.push_back(static_cast<TimeValue>((2 * frame * 600 * kFixedOne + kRate) / (2 * int64_t{kRate})));
  EXPECT_EQ(times_, expected);
  EXPECT_EQ(times_[25], 501);
}

// The extension is asked before the chosen name is split. Every frame's file is named before the frame is
// asked for, the one after the last too, by a pattern that is made once.
TEST_F(SequenceExport, NamesEachFileByThePatternBeforeItsFrame) {
  set(kNotesType, FixedFromInt(600));
  HostCallLog log;
  std::vector<size_t> namedBefore;
  // Set up by hand instead of through addSource, because the procedure has to look into the call
  // log at the moment a frame is requested.
  source_ = {kVideoMedia, 600, 3, Must(NewImageDescription({})), [&](ExportDataRequest& request) {
               namedBefore.push_back(log.of(HostNewDataRefForChildName).size());
               request.durationPerSample = 1;
               return Status::Ok;
             }};
  source_.answer("dura"_4cc, TimeRecord{3, 600});
  source_.addTo(exporter_);
  ASSERT_OK(ExportSources(exporter_, folder_.file("clip.mov")));
  log.stop();
  EXPECT_THAT(NoteTaker::names, ElementsAre("clip 1.png", "clip 2.png", "clip 3.png"));
  EXPECT_THAT(namedBefore, ElementsAre(1, 2, 3));
  EXPECT_EQ(log.of(HostNewDataRefForChildName).size(), 4u);

  // The cast keeps the selector to its low 16 bits; a negative one would otherwise be
  // sign-extended over the bits that mark a component call.
  const uint32_t extension =
      standin::kComponentCallRecord | static_cast<uint16_t>(GraphicsExporterGetDefaultExtension.selector);
  const auto first = std::ranges::find_if(log.calls(), [&](const standin::HostCall& call) {
    return call.selector == extension || call.selector == HostGetDataRefFileName.selector;
  });
  ASSERT_NE(first, log.calls().end());
  EXPECT_EQ(first->selector, extension);

  // One format makes the pattern, and the pattern, one object, every name.
  const auto formats = log.of(HostCreateStringWithFormat);
  // One call makes the pattern and four make names, the last of them for the frame that is never
  // requested.
  ASSERT_EQ(formats.size(), 5u);
  std::string patternFormat(32, '\0');
  // The call returns how many bytes it filled in, and the string is cut to that length.
  patternFormat.resize(HostGetStringBytes(reinterpret_cast<FoundationObject>(formats[0].at(2)),
                                          kLatin1Encoding, '?',
                                          reinterpret_cast<uint8_t*>(patternFormat.data()), 32));
  // For three frames named "clip" this expands to "clip %01d.png": the doubled percent sign
  // survives as one, and the digit count goes in behind the 0. The extension is passed with a
  // length, so it needs no terminator.
  EXPECT_EQ(patternFormat, "%@ %%0%dd.%.*s");
  for (size_t name = 2; name < formats.size(); ++name) EXPECT_EQ(formats[name].at(2), formats[1].at(2));
}

// The clean-up disposes the folder's reference and then the last frame's, releases the base name and then the
// pattern, and closes the graphics exporter.
TEST_F(SequenceExport, CleansUpInTheOrderOfItsSteps) {
  set(kNotesType, FixedFromInt(600));
  addSource(2, 1);
  source_.answer("dura"_4cc, TimeRecord{2, 600});
  HostCallLog log;
  ASSERT_OK(ExportSources(exporter_, folder_.file("clip.mov")));
  log.stop();
  // The name after the last frame marks the point from which only clean-up is left. Its first
  // argument is the folder's reference, which tells that handle from a frame's.
  const size_t lastNamed = log.findLast(HostNewDataRefForChildName);
  ASSERT_NE(lastNamed, HostCallLog::npos);
  const uint64_t folder = log.calls()[lastNamed].arguments.at(0);
  const uint64_t pattern = log.of(HostCreateStringWithFormat).back().at(2);
  // f the folder's reference disposed, r a frame's, p the pattern released, o another object, c the close.
  std::string marks;
  for (size_t index = lastNamed + 1; index < log.calls().size() && !marks.ends_with('c'); ++index) {
    const auto& [selector, arguments] = log.calls()[index];
    // Any other handle is marked r, so an extra disposal changes the string instead of going
    // unnoticed.
    if (selector == HostMemDisposeHandle.selector) marks += arguments.at(0) == folder ? 'f' : 'r';
    if (selector == HostReleaseObject.selector) marks += arguments.at(0) == pattern ? 'p' : 'o';
    if (selector == HostCloseComponent.selector) marks += 'c';
  }
  EXPECT_EQ(marks, "ofropc");  // the last name, then the clean-up
}

// The count of a source without a rate takes a first pass over its frames, whose progress is worked over
// twice the duration and not capped, and the writing pass's over the duration, capped; both by the host.
TEST_F(SequenceExport, WorksItsProgressInTheHostsFixedPointArithmetic) {
  set(kNotesType, 0);
  // The source runs to 300 units but claims only 100, so the fractions pass 1 and show where they
  // are capped.
  addSource(300, 100);
  source_.answer("dura"_4cc, TimeRecord{100, 600});
  ProgressLog progress;
  Must(MovieExporterSetProgressProc(exporter_, ProgressLog::Proc, &progress));
  HostCallLog log;
  ASSERT_OK(ExportSources(exporter_, folder_.file("clip")));
  log.stop();
  std::vector<Fixed> fractions;
  for (const ProgressLog::Call& call : progress.calls) fractions.push_back(call.fraction);
  // After the opening 0, the count gives 100/200, 200/200 and 300/200, the last being 0x18000 or
  // 1.5. Writing gives 1, 2 and 3, all reported as 1, and a closing 0 follows. The divisions below
  // still hold the uncapped operands, so the cap comes after the division.
  EXPECT_THAT(fractions, ElementsAre(0, 0x8000, 0x10000, 0x18000, 0x10000, 0x10000, 0x10000, 0));
  EXPECT_EQ(log.of(HostDivideFixed),
            (std::vector<std::vector<uint64_t>>{
                {100, 200}, {200, 200}, {300, 200}, {100, 100}, {200, 100}, {300, 100}}));
}

TEST_F(SequenceExport, CountsASourceWithoutDurationsSilently) {
  set(kNotesType, 0);
  // Samples that last 0 units would keep the exporter at time 0 for good, so it moves on by one
  // unit each time. The three times appear twice, once for the count and once for the writing.
  addSource(3, 0);
  ProgressLog log;
  Must(MovieExporterSetProgressProc(exporter_, ProgressLog::Proc, &log));
  ASSERT_OK(ExportSources(exporter_, folder_.file("clip")));
  EXPECT_THAT(times_, ElementsAre(0, 1, 2, 0, 1, 2));
  EXPECT_THAT(log.calls, IsEmpty());
}

TEST_F(SequenceExport, AnswersEveryFailure) {
  const std::string path = folder_.file("clip.mov");
  EXPECT_EQ(ExportSources(exporter_, path), Status::NoSuitableSource);
  AddRawVideoTrack(movie_, Clip{.width = 8, .height = 8}.frames(2));
  // Counting the files catches a failure that was swallowed: an export that answers Ok but leaves
  // a picture out, or leaves the chosen file behind, turns into Failed, which neither check below
  // accepts.
  const auto exportAll = [&] {
    KV_TRY(ExportMovie(exporter_, movie_, path));
    return files().size() == 2 ? Status::Ok : Status::Failed;
  };
  // Deleting the chosen file is allowed to fail.
  FailEachInTurn(standin::Fallible::Allocation, exportAll, [](Status status) {
    EXPECT_THAT(status, ::testing::AnyOf(Status::OutOfMemory, Status::Ok));
  });
  FailEachInTurn(standin::Fallible::Write, exportAll,
                 [](Status status) { EXPECT_EQ(status, Status::DiskFull); });
  set(kPngFileType, -2);
  EXPECT_EQ(exportAll(), Status::BadParameter);
  set("none"_4cc, 0);
  // Setting an unknown format succeeds; it is the export that finds no component for it.
  EXPECT_EQ(exportAll(), Status::ComponentNotFound);
}

TEST_F(SequenceExport, NeedsPicturesAndAGraphicsExporter) {
  const auto valid = [&](Track track) {
    bool answer = false;
    Must(MovieExporterValidate(exporter_, movie_, track, &answer));
    return answer;
  };
  Track sound = AddSoundTrack(movie_, Noise(100));
  // No track stands for the whole movie, which so far holds only sound.
  EXPECT_FALSE(valid(nullptr));
  AddRawVideoTrack(movie_, Clip{.width = 8, .height = 8}.frames(1));
  EXPECT_TRUE(valid(nullptr));
  EXPECT_FALSE(valid(sound));
  // Each search starts again from the beginning and ends because a hidden component is no longer
  // found.
  while (const Component found = HostFindNextComponent({}, {kGraphicsExporterType}))
    standin::StandInHideComponent(found);
  EXPECT_FALSE(valid(nullptr));
}

TEST_F(SequenceExport, DialogChoicesBecomeSettingsThatCanBeRestored) {
  constexpr int16_t kFormat = 4, kOptions = 5, kRateField = 7, kRatePopup = 8, kSpace = 9;
  const auto notesSetting = [&] {
    const OwnedAtomContainer atoms = SettingsOf(exporter_);
    return AtomRef(atoms).value<uint8_t>(kVideoMedia);
  };
  DialogScript script;
  script.check([&](const DialogView& dialog) {
    EXPECT_THAT(dialog[kFormat].menu, ElementsAre("PNG", "Written notes"));
    EXPECT_FALSE(dialog[kOptions].enabled);
  });
  // Two confirmed options dialogs bring the note taker's count to 2, and the click on the space
  // box turns it off, which is saved as 0.
  script.choose(kFormat, "Written notes")
      .click(kOptions)
      .click(kOptions)
      .click(kSpace)
      .choose(kRatePopup, "24");
  script.check([&](const DialogView& dialog) { EXPECT_EQ(dialog[kRateField].text, "24"); });
  // The first OK is refused because of 512.01 and the dialog stays open, so the field can be typed
  // again. The comma in "12,5" is taken as a decimal point.
  script.type(kRateField, "512.01").ok().type(kRateField, "12,5").ok();
  ASSERT_OK(runDialog());

  const OwnedAtomContainer saved = SettingsOf(exporter_);
  EXPECT_EQ(AtomRef(saved).child("time"_4cc)->value<Fixed>("fps "_4cc), FixedFromDouble(12.5));
  EXPECT_EQ(AtomRef(saved).value<FourCC>(kImageFileTypeAtom), kNotesType);
  EXPECT_EQ(AtomRef(saved).value<uint8_t>(kSpaceAtom), 0);
  EXPECT_EQ(notesSetting(), 2);

  // A fresh exporter holds nothing from the first dialog, so whatever it shows afterwards came
  // through the saved atoms.
  exporter_ = OpenExporter(kGraphicsExporterType);
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, saved));
  // Confirms the options, which raises the count, and then cancels the outer dialog; both changes
  // have to be dropped.
  script.click(kOptions).click(kSpace).cancel();
  ASSERT_OK(runDialog(true));
  // Now the inner dialog is cancelled and the outer one confirmed. The note taker has counted all
  // the same, so equal bytes prove that its settings were not read after the cancel.
  NoteTaker::dialogResult = Status::UserCancelled;
  script.click(kOptions).ok();
  ASSERT_OK(runDialog());
  const OwnedAtomContainer restored = SettingsOf(exporter_);
  EXPECT_TRUE(std::ranges::equal(BytesOf(restored), BytesOf(saved)));

  // Choosing another format drops the settings of the one before, and coming back does not restore
  // them. The count is therefore absent, not 0.
  script.choose(kFormat, "PNG").choose(kFormat, "Written notes").ok();
  ASSERT_OK(runDialog());
  EXPECT_EQ(notesSetting(), std::nullopt);
}

}  // namespace
}  // namespace kv::test
