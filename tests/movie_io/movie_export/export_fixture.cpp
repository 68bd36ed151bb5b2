#include "export_fixture.h"

namespace kv::test {

Media MediaOf(Movie movie, FourCC mediaType) {
  return HostGetTrackMedia(FindTrackOfType(movie, mediaType));
}

std::vector<StoredSample> VideoSamplesOf(Movie movie) {
  const Media media = MediaOf(movie, kVideoMedia);
  const OwnedHandle data = Must(NewHandle());
  std::vector<StoredSample> samples;
  for (TimeValue time = 0; time < HostGetMediaDuration(media); time += samples.back().duration) {
    StoredSample& sample = samples.emplace_back();
    Must(HostGetMediaSample(media, data, 0, nullptr, time, nullptr, &sample.duration, nullptr, nullptr, 1,
                            nullptr, &sample.flags));
    sample.bytes.assign(BytesOf(data).begin(), BytesOf(data).end());
  }
  return samples;
}

std::vector<TimeValue> FrameDurationsOf(Movie movie) {
  std::vector<TimeValue> durations;
  for (const StoredSample& sample : VideoSamplesOf(movie)) durations.push_back(sample.duration);
  return durations;
}

std::vector<Picture> FramesOf(Movie movie) {
  std::vector<Picture> frames;
  TimeValue time = 0;
  for (const TimeValue duration : FrameDurationsOf(movie))
    frames.push_back(DrawMovie(movie, std::exchange(time, time + duration)));
  return frames;
}

void MovieExport::useBuild(FourCC manufacturer) {
  exporter_ =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, kMovieFileType, manufacturer})));
}

void MovieExport::apply(const MovieSettings& settings) {
  ExportSettings codecs = settings.codecs;
  if (codecs.video) codecs.video->effect = settings.effect;
  const OwnedAtomContainer atoms = codecs.atoms();
  const AtomRef root(atoms);
  if (const std::optional<AtomRef> video = root.child(kVideoMedia)) {
    Must(video->addValue<uint8_t>("trnc"_4cc, settings.transcodes));
    Must(video->addValue<Fixed>("wdth"_4cc, FixedFromInt(settings.size.width())));
    Must(video->addValue<Fixed>("hegt"_4cc, FixedFromInt(settings.size.height())));
  }
  const AtomRef save = Must(root.addChild("save"_4cc));
  Must(save.addValue<uint8_t>("fast"_4cc, settings.fastSave));
  Must(save.addValue<uint16_t>("ssty"_4cc, settings.saveStyle));
  Must(MovieExporterSetSettingsFromAtomContainer(exporter_, atoms));
}

OwnedMovie MovieExport::reopen() const {
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path_)));
  return Must(OpenMovie(alias, kAliasDataRef));
}

OwnedMovie MovieExport::exported(const MovieSettings& settings) {
  apply(settings);
  Must(run());
  return reopen();
}

ClientSource MovieExport::VideoSourceOf(std::vector<Picture> pictures, FourCC codecType) {
  ClientSource source = PictureSource(std::move(pictures));
  source.answer(kSpatialSetting, SpatialSettings{codecType, {}, 32, kNormalQuality});
  return source;
}

INSTANTIATE_TEST_SUITE_P(, BothVideoPaths, ::testing::Bool(),
                         [](const auto& run) { return run.param ? "Sequence" : "Session"; });

}  // namespace kv::test
