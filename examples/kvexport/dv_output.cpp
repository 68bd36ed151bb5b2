#include "dv_output.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "codecs.h"

#include "host/image_description.h"
#include "host/media.h"
#include "host/movie_exporter.h"
#include "picture_shape.h"
#include "source_format.h"

namespace kv::example {
namespace {

constexpr FourCC kNtsc = "ntsc"_4cc;
constexpr FourCC kPal = "pal "_4cc;
constexpr FourCC kConsumerDv = "dv  "_4cc;

// The exporter's settings atoms: whether the stream is NTSC, and its DV kind.
constexpr FourCC kNtscAtom = "dvcv"_4cc;
constexpr FourCC kFormatAtom = "dvcf"_4cc;
constexpr FourCC kLockedAudioAtom = "lock"_4cc;
constexpr FourCC kDv50 = "dvp5"_4cc;
constexpr FourCC kWideAtom = "16x9"_4cc;
constexpr FourCC kProgressiveAtom = "prog"_4cc;

DvVariant SourceVariant(Movie movie) {
  const Track track = FindTrackOfType(movie, kVideoMedia);
  if (!track) return {kNtsc, kConsumerDv};
  const Media media = HostGetTrackMedia(track);
  if (const Result<OwnedHandle> description = SampleDescriptionOf(media, 1)) {
    if (const std::optional<DvVariant> variant = DvVariantOf(ImageDescriptionOf(*description).codecType))
      return *variant;
  }
  const double rate = FrameRateOf(movie);
  const bool pal = std::abs(rate - 25) < 0.05 || std::abs(rate - 50) < 0.1;
  return {pal ? kPal : kNtsc, kConsumerDv};
}

}  // namespace

std::optional<DvVariant> DvVariantOf(FourCC codec) {
  switch (codec) {
    case "dvc "_4cc:
      return DvVariant{kNtsc, kConsumerDv};
    case "dvcp"_4cc:
      return DvVariant{kPal, kConsumerDv};
    case "dvpp"_4cc:
      return DvVariant{kPal, "dvp "_4cc};
    case "dv5n"_4cc:
      return DvVariant{kNtsc, kDv50};
    case "dv5p"_4cc:
      return DvVariant{kPal, kDv50};
    default:
      return std::nullopt;
  }
}

std::string DvCodecNames() {
  std::vector<FourCC> codes = VideoCodecs();
  std::erase_if(codes, [](FourCC code) { return !DvVariantOf(code); });
  return ListOfCodes(codes);
}

// The exporter's properties take only a kind that it can compress, and its settings any kind, for it copies
// frames that are of the kind already.
Status ChooseDvVariant(ComponentInstance exporter, Movie movie, std::optional<FourCC> codec) {
  const std::optional<DvVariant> named = codec ? DvVariantOf(*codec) : std::nullopt;
  if (codec && !named) return Status::BadParameter;
  const DvVariant variant = named ? *named : SourceVariant(movie);
  KV_TRY_ASSIGN(const OwnedAtomContainer settings, NewAtomContainer());
  const AtomRef root(settings);
  KV_TRY(root.addValue<uint8_t>(kNtscAtom, variant.standard == kNtsc));
  KV_TRY(root.addValue<FourCC>(kFormatAtom, variant.format));
  // At 50 Mbit/s the sound is always locked to the pictures, as the exporter's own dialog has it.
  if (variant.format == kDv50) KV_TRY(root.addValue<uint8_t>(kLockedAudioAtom, 1));
  // The frames say the shape that the pictures are meant to show, and whether they hold one field.
  const std::optional<PictureShape> shape = PictureShapeOf(movie);
  KV_TRY(root.addValue<uint8_t>(kWideAtom, shape && shape->nearerWide()));
  KV_TRY(root.addValue<uint8_t>(kProgressiveAtom, shape && shape->progressive));
  return MovieExporterSetSettingsFromAtomContainer(exporter, settings);
}

std::string DvFrameRateNote(ComponentInstance exporter, Movie movie, const std::string& output) {
  const double rate = FrameRateOf(movie);
  OwnedAtomContainer settings;
  if (rate <= 0 || MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()) != Status::Ok) return {};
  const std::optional<uint8_t> ntsc = AtomRef(settings).value<uint8_t>(kNtscAtom);
  if (!ntsc) return {};
  const double written = *ntsc != 0 ? 30000.0 / 1001 : 25;
  // A track's durations in whole units of its time scale make its measured rate a little off.
  if (std::abs(rate - written) < 0.005 * written) return {};
  char text[160];
  std::snprintf(text, sizeof text, " holds %.4g frames a second in %s: the %.4g a second are written at %.4g",
                written, *ntsc != 0 ? "NTSC" : "PAL", rate, written);
  return output + text;
}

bool DvStreamIsOf(ComponentInstance exporter, FourCC codec) {
  const std::optional<DvVariant> variant = DvVariantOf(codec);
  OwnedAtomContainer settings;
  if (!variant || MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()) != Status::Ok)
    return false;
  const AtomRef root(settings);
  const std::optional<uint8_t> ntsc = root.value<uint8_t>(kNtscAtom);
  return ntsc && (*ntsc != 0) == (variant->standard == kNtsc) &&
         root.value<FourCC>(kFormatAtom) == variant->format;
}

}  // namespace kv::example
