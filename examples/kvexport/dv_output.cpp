#include "dv_output.h"

#include <cmath>
#include <vector>

#include "codecs.h"

#include "host/image_description.h"
#include "host/media.h"
#include "host/properties.h"
#include "source_format.h"

namespace kv::example {
namespace {

constexpr FourCC kNtsc = "ntsc"_4cc;
constexpr FourCC kPal = "pal "_4cc;
constexpr FourCC kConsumerDv = "dv  "_4cc;

// The exporter's DV kind is in its own class, and its standard in the video class.
constexpr FourCC kFormatProperty = "frmt"_4cc;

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
      return DvVariant{kNtsc, "dvp5"_4cc};
    case "dv5p"_4cc:
      return DvVariant{kPal, "dvp5"_4cc};
    default:
      return std::nullopt;
  }
}

std::string DvCodecNames() {
  std::vector<FourCC> codes = VideoCodecs();
  std::erase_if(codes, [](FourCC code) { return !DvVariantOf(code); });
  return ListOfCodes(codes);
}

Status ChooseDvVariant(ComponentInstance exporter, Movie movie, std::optional<FourCC> codec) {
  const std::optional<DvVariant> named = codec ? DvVariantOf(*codec) : std::nullopt;
  if (codec && !named) return Status::BadParameter;
  const DvVariant variant = named ? *named : SourceVariant(movie);
  KV_TRY(SetProperty(exporter, kVideoMedia, kFormatProperty, variant.standard));
  const Status status = SetProperty(exporter, kDvStreamFileType, kFormatProperty, variant.format);
  // The source's kind may need a compressor that the host lacks; its standard is kept all the same.
  if (status != Status::Ok && !codec)
    return SetProperty(exporter, kDvStreamFileType, kFormatProperty, kConsumerDv);
  return status;
}

}  // namespace kv::example
