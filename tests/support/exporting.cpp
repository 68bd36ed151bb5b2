/*
 * Lets tests act as the client of a movie exporter: opening it, giving it settings, running it and
 * supplying media. ExportSettings collects atoms from the standard compression components and
 * hands them over as one container. ClientSource registers itself as the refcon, so the two
 * callbacks here find their way back to it and pass data requests on to its read function.
 * ProgressLog and HintExporter record what the exporter does, for the test to examine afterwards.
 */
#include "support/exporting.h"

#include <algorithm>

#include "host/effects.h"
#include "host/movie_files.h"
#include "standin/controls.h"
#include "support/must.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

// Takes the atoms from a configured compression component instead of building them by hand, then
// adds the mark that switches this kind of media on.
void AddAtomsOf(ComponentInstance settings, AtomRef root, FourCC enabledMark) {
  OwnedAtomContainer atoms;
  Must(StdCompressionGetSettingsAsAtomContainer(settings, atoms.out()));
  Must(root.addChildrenOf(atoms));
  Must(root.addValue<uint8_t>(enabledMark, 1));
}

ShortStatus AnswerProperty(RefCon refcon, int32_t, FourCC code, void* value) {
  auto& source = *static_cast<ClientSource*>(refcon);
  // Recorded before the lookup, so asked also lists the codes that are refused.
  source.asked.push_back(code);
  const auto& properties = source.properties;
  const auto found = properties.find(code);
  if (found == properties.end()) return Status::BadParameter;
  // Copies as many bytes as answer stored, so the type given there must have the size the exporter
  // expects for this code.
  std::ranges::copy(found->second, static_cast<uint8_t*>(value));
  return Status::Ok;
}

ShortStatus AnswerData(RefCon refcon, ExportDataRequest* request) {
  const auto& source = *static_cast<ClientSource*>(refcon);
  // The end is exclusive: a source with end 400 serves time 399 and answers EndOfData at 400. The
  // read functions rely on this and do no range check of their own.
  if (request->requestedTime >= source.end) return Status::EndOfData;
  request->actualTime = request->requestedTime;
  request->description = source.description;
  request->descriptionType = source.mediaType;
  // A default of one sample, which read may overwrite: SoundSource does, PictureSource keeps it.
  request->actualSampleCount = 1;
  return source.read(*request);
}

}  // namespace

OwnedComponent OpenExporter(FourCC fileType) {
  return Must(OpenDefault(kMovieExporterType, fileType));
}

Status ExportMovie(ComponentInstance exporter, Movie movie, const std::string& path) {
  const FileSpec file = FileSpecOf(path);
  return MovieExporterToFile(exporter, &file, movie, nullptr, 0, HostGetMovieDuration(movie));
}

Status ExportSources(ComponentInstance exporter, const std::string& path) {
  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(FileSpecOf(path)));
  return MovieExporterFromProceduresToDataRef(exporter, alias, kAliasDataRef);
}

OwnedAtomContainer SettingsOf(ComponentInstance exporter) {
  OwnedAtomContainer atoms;
  Must(MovieExporterGetSettingsAsAtomContainer(exporter, atoms.out()));
  return atoms;
}

OwnedAtomContainer ExportSettings::atoms() const {
  OwnedAtomContainer container = Must(NewAtomContainer());
  if (video) {
    const OwnedComponent settings = Must(OpenDefault(kStdCompressionType, kStdImageSubtype));
    Must(SetSetting(settings, kSpatialSetting, video->spatial));
    Must(SetSetting(settings, kTemporalSetting, video->temporal));
    Must(SetSetting(settings, kDataRateSetting, {}));
    AddAtomsOf(settings, AtomRef(container), "envi"_4cc);
    if (video->effect != 0) {
      // Must follow AddAtomsOf, which brings in the kVideoMedia atom that the effect is hung
      // under.
      const AtomRef effect = Must(AtomRef(container).child(kVideoMedia).value().addChild("effe"_4cc));
      Must(effect.addValue<FourCC>(kEffectTypeAtom, video->effect));
    }
  }
  if (sound) {
    const OwnedComponent settings = Must(OpenDefault(kStdCompressionType, kStdSoundSubtype));
    Must(SetSetting(settings, kSoundFormatSetting, sound->format));
    // The rate is 16.16 fixed point: 22050 becomes 22050 * 65536 = 1445068800. Rates above 65535
    // do not fit.
    Must(SetSetting(settings, kSampleRateSetting, sound->rateHz << 16));
    Must(SetSetting(settings, kSampleSizeSetting, sound->sampleSize));
    Must(SetSetting(settings, kChannelCountSetting, sound->channels));
    AddAtomsOf(settings, AtomRef(container), "enso"_4cc);
  }
  return container;
}

void ExportSettings::applyTo(ComponentInstance exporter) const {
  const OwnedAtomContainer container = atoms();
  Must(MovieExporterSetSettingsFromAtomContainer(exporter, container));
}

// The recorded state is static, so it is reset here to keep one test's results out of the next.
void HintExporter::Register() {
  refusal = Status::Ok;
  toldSelfContained = false;
  progressRefcon = nullptr;
  standin::StandInRegisterComponent(
      {{kMovieExporterType, kMovieFileType, "hint"_4cc}}, [](ComponentCallBlock* block, void*) {
        // Index 0 is the first argument after the component instance. The second argument only
        // names the type to read; its value is ignored.
        const auto slot = [&]<class T>(size_t index, T) { return FromWord<T>(block->parameters[index]); };
        // Cleared on every open, so an instance that is never given settings does not inherit the
        // answer of an earlier one.
        if (block->selector == ComponentOpen.selector) toldSelfContained = false;
        if (block->selector == MovieExporterSetSettingsFromAtomContainer.selector)
          toldSelfContained = AtomRef(slot(0, Handle())).child("fcon"_4cc).has_value();
        if (block->selector == MovieExporterSetProgressProc.selector) progressRefcon = slot(1, RefCon());
        if (block->selector != MovieExporterToDataRef.selector) return 0;
        // The movie is written even when a refusal is set; the refusal replaces the answer, not
        // the work. The returned movie is only held to be released.
        const OwnedMovie copy(
            HostWriteMovieToDataRef(slot(2, Movie()), 0, slot(0, Handle()), slot(1, FourCC()), 0));
        return static_cast<int32_t>(refusal != Status::Ok ? refusal : HostGetLastMovieError());
      });
}

ShortStatus ProgressLog::Proc(Movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction,
                              RefCon log) {
  auto& self = *static_cast<ProgressLog*>(log);
  self.calls.push_back({phase, operation, fraction});
  // The call is already counted, so cancelAtCall 1 stops the first one. An empty cancelAtCall
  // equals no count and never cancels.
  return self.calls.size() == self.cancelAtCall ? Status::UserCancelled : Status::Ok;
}

bool ProgressLog::isOrderly() const {
  // The size test comes first because front and back need an element, and the subtraction of 2
  // below would wrap around.
  if (calls.size() < 2 || calls.front().phase != ProgressPhase::Open ||
      calls.back().phase != ProgressPhase::Close)
    return false;
  const auto updates = std::span(calls).subspan(1, calls.size() - 2);
  // Equal neighbours count as sorted, so a fraction may repeat: 0.25, 0.25, 1.0 passes.
  return std::ranges::is_sorted(updates, {}, &Call::fraction) &&
         std::ranges::all_of(updates, [](const Call& call) {
           return call.phase == ProgressPhase::Update && call.fraction <= kFixedOne;
         });
}

void ClientSource::addTo(ComponentInstance exporter) {
  Must(MovieExporterAddDataSource(exporter, mediaType, timeScale, &id, AnswerProperty, AnswerData, this));
}

ClientSource SoundSource(const SoundFormatDescription& format, const Bytes& data, uint32_t framesPerPiece) {
  // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes. A partial frame at the end of the data is left
  // out of the count.
  const uint32_t frameBytes = format.channels * format.sampleSize / 8;
  const auto frames = static_cast<uint32_t>(data.size() / frameBytes);
  // The time scale is the rate in whole hertz, so one time unit is one sound frame and a requested
  // time doubles as a frame index. The lambda copies the data, so the caller's buffer may go away.
  return {kSoundMedia, static_cast<TimeScale>(format.sampleRate >> 16), static_cast<TimeValue>(frames),
          Must(NewSoundDescription(format)), [=](ExportDataRequest& request) {
            // The last piece may be short: of 1000 frames in pieces of 400, the request at 800
            // gets 200.
            request.actualSampleCount = std::min(framesPerPiece, frames - request.requestedTime);
            request.data = &data[request.requestedTime * frameBytes];
            request.dataSize = request.actualSampleCount * frameBytes;
            return Status::Ok;
          }};
}

// Needs at least one picture, and takes the first one's size for the whole track.
ClientSource PictureSource(std::vector<Picture> pictures) {
  const auto width = static_cast<int16_t>(pictures[0].width);
  const auto height = static_cast<int16_t>(pictures[0].height);
  ClientSource source{
      kVideoMedia, 600, static_cast<TimeValue>(40 * pictures.size()),
      Must(NewImageDescription({.codecType = kRawImageType, .width = width, .height = height, .depth = 32}))};
  // The pictures are moved only now, after their count and size have been read above.
  source.read = [pictures = std::move(pictures)](ExportDataRequest& request) {
    // Any time within a frame finds its picture: 95 / 40 gives index 2, the third.
    const Bytes& pixels = pictures[request.requestedTime / 40].argb;
    request.data = pixels.data();
    request.dataSize = static_cast<uint32_t>(pixels.size());
    request.durationPerSample = 40;
    return Status::Ok;
  };
  source.answer("dura"_4cc, TimeRecord{source.end, 600});
  return source;
}

}  // namespace kv::test
