/*
 * Reads the stated proportions of a movie's pictures once and puts the result to several uses:
 * arithmetic on the ratio, bytes for a movie file, settings for a DV compressor and sentences for
 * the user. PictureShapeOf drops zero spacings and unusable apertures as it reads, and the later
 * divisions by those values rely on that. A shape put together elsewhere has to keep the same
 * rule. UnkeptTrackNotes compares the shape with what the exporter can hold, then walks the
 * movie's tracks for what else is lost.
 */
#include "picture_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/byte_order.h"
#include "export_settings.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "host/image_codec.h"
#include "host/media.h"
#include "host/properties.h"
#include "host/time_code.h"
#include "source_format.h"

namespace kv::example {
namespace {

// The DV compressor's settings of its pictures' shape.
constexpr FourCC kDvCompressorClass = "dvco"_4cc;
constexpr FourCC kDvProgressiveProperty = "prog"_4cc;
constexpr FourCC kDvWideProperty = "16x9"_4cc;

// A movie file's chapters are a track that another names under this kind of reference.
constexpr FourCC kChapterReference = "chap"_4cc;

// Outputs whose pictures are their pixels alone: an AVI as its exporter writes it, an FLC, and pictures.
bool HoldsPixelShape(ComponentInstance exporter) {
  // Decided by exclusion: an exporter of any subtype not listed here counts as holding a pixel
  // shape, and so causes no note about it.
  const FourCC fileType = DescribeComponent(exporter).subtype;
  return fileType != "VfW "_4cc && fileType != "FLI "_4cc && fileType != kGraphicsExporterType;
}

// A zero on either side counts as no statement, which keeps displayRatio from dividing by zero.
bool Stated(const PixelAspectRatio& aspect) {
  return aspect.horizontalSpacing != 0 && aspect.verticalSpacing != 0;
}

// The offsets are not checked: no ratio is made from them, and StoredCleanAperture writes them as
// they came.
bool Stated(const CleanAperture& aperture) {
  return aperture.width.denominator != 0 && aperture.height.denominator != 0 &&
         aperture.width.numerator > 0 && aperture.height.numerator > 0;
}

// The cast comes before the division, so that a width of 1409/2 stays 704.5. The denominator must
// not be 0.
double Value(const CleanAperture::Fraction& fraction) {
  return static_cast<double>(fraction.numerator) / fraction.denominator;
}

// What a track of a kind that nothing here draws is called in a line.
std::string KindName(FourCC mediaType) {
  if (mediaType == kTextMedia) return "text";
  std::string name(1, '\'');
  name.append(FourCCText(mediaType)).push_back('\'');
  return name;
}

// Each kind is listed once, in the order of its first track, however many tracks share it.
// Disabled tracks and those without a visual characteristic are passed over.
std::vector<std::string> UndrawnKinds(Movie movie) {
  std::vector<std::string> kinds;
  for (int32_t index = 1; index <= HostGetMovieTrackCount(movie); ++index) {
    const Track track = HostGetMovieIndexedTrack(movie, index);
    if (!HostGetTrackEnabled(track) || IsDrawnTrack(track) ||
        !HasCharacteristic(track, kVisualCharacteristic))
      continue;
    const std::string kind = KindName(MediaTypeOf(track));
    if (std::ranges::find(kinds, kind) == kinds.end()) kinds.push_back(kind);
  }
  return kinds;
}

// Unlike UndrawnKinds, this takes disabled tracks into account too.
bool HasTimeCode(Movie movie) {
  for (int32_t index = 1; index <= HostGetMovieTrackCount(movie); ++index) {
    if (MediaTypeOf(HostGetMovieIndexedTrack(movie, index)) == kTimeCodeMedia) return true;
  }
  return false;
}

// The reference belongs to the track that has the chapters, not to the chapter track, so each
// track is asked for references of its own.
bool HasChapters(Movie movie) {
  for (int32_t index = 1; index <= HostGetMovieTrackCount(movie); ++index) {
    if (HostCountTrackReferencesOfType(HostGetMovieIndexedTrack(movie, index), kChapterReference) > 0)
      return true;
  }
  return false;
}

}  // namespace

// Equal spacings of any size are square, 10:10 as much as 1:1, and so are pixels without a stated
// aspect.
bool PictureShape::squarePixels() const {
  return !pixelAspect || pixelAspect->horizontalSpacing == pixelAspect->verticalSpacing;
}

// For 720 x 576 with 16:15 pixels and no aperture: 720 * 16 / 15 = 768, and 768 / 576 gives 4:3. A
// height of 0, as in a default shape, gives 0.
double PictureShape::displayRatio() const {
  const double shownWidth = cleanAperture ? Value(cleanAperture->width) : width;
  const double shownHeight = cleanAperture ? Value(cleanAperture->height) : height;
  const double stretch =
      pixelAspect ? static_cast<double>(pixelAspect->horizontalSpacing) / pixelAspect->verticalSpacing : 1;
  return shownHeight > 0 ? shownWidth * stretch / shownHeight : 0;
}

// The divide lies at 14:9, about 1.556: 3:2 counts as 4:3, and 1.6 as wide.
bool PictureShape::nearerWide() const {
  const double ratio = displayRatio();
  return std::abs(ratio - 16.0 / 9) < std::abs(ratio - 4.0 / 3);
}

std::optional<PictureShape> PictureShapeOf(Movie movie) {
  const Track track = FindTrackOfType(movie, kVideoMedia);
  // A missing track becomes a failed result, so that the one check below covers it and an
  // unreadable description alike.
  const Result<OwnedHandle> description = track ? SampleDescriptionOf(HostGetTrackMedia(track), 1)
                                                : Result<OwnedHandle>(Status::NoSuitableSource);
  if (!description) return std::nullopt;
  const ImageFormatDescription& image = ImageDescriptionOf(*description);
  PictureShape shape{.width = image.width, .height = image.height};
  if (shape.width <= 0 || shape.height <= 0) return std::nullopt;
  if (const auto aspect = ImageProperty<PixelAspectRatio>(*description, "pasp"_4cc);
      aspect && Stated(*aspect))
    shape.pixelAspect = *aspect;
  if (const auto aperture = ImageProperty<CleanAperture>(*description, "clap"_4cc);
      aperture && Stated(*aperture))
    shape.cleanAperture = *aperture;
  const auto fields = ImageProperty<FieldInfo>(*description, "fiel"_4cc);
  // Without field information the pictures count as not progressive.
  shape.progressive = fields && fields->count == 1;
  return shape;
}

std::string RatioText(double ratio) {
  char text[32];
  constexpr int kLargestDenominator = 32;
  // Rising denominators make the first match the one in lowest terms. 1.7778 fails from 1 to 8,
  // 7:4 being too far off, and matches at 9 as 16:9. The tolerance is a thousandth of the ratio;
  // 1.02 finds no match up to 32 and becomes "1.02:1".
  for (int denominator = 1; denominator <= kLargestDenominator; ++denominator) {
    const double numerator = std::round(ratio * denominator);
    if (numerator > 0 && std::abs(numerator / denominator - ratio) <= ratio / 1000) {
      std::snprintf(text, sizeof text, "%.0f:%d", numerator, denominator);
      return text;
    }
  }
  std::snprintf(text, sizeof text, "%.3g:1", ratio);
  return text;
}

std::vector<uint8_t> StoredPixelAspect(const PictureShape& shape) {
  if (!shape.pixelAspect) return {};
  std::vector<uint8_t> stored(sizeof(PixelAspectRatio));
  // Horizontal first: 16:15 becomes the bytes 00 00 00 10 00 00 00 0F.
  StoreBig<uint32_t>(&stored[0], shape.pixelAspect->horizontalSpacing);
  StoreBig<uint32_t>(&stored[4], shape.pixelAspect->verticalSpacing);
  return stored;
}

std::vector<uint8_t> StoredCleanAperture(const PictureShape& shape) {
  if (!shape.cleanAperture) return {};
  std::vector<uint8_t> stored;
  const CleanAperture& aperture = *shape.cleanAperture;
  // The order of the fractions is part of the stored form: four of 8 bytes, 32 in all. Numerators
  // are signed, as an offset may be negative.
  for (const CleanAperture::Fraction& fraction :
       {aperture.width, aperture.height, aperture.horizontalOffset, aperture.verticalOffset}) {
    uint8_t field[8];
    StoreBig<int32_t>(&field[0], fraction.numerator);
    StoreBig<uint32_t>(&field[4], fraction.denominator);
    stored.insert(stored.end(), field, field + sizeof field);
  }
  return stored;
}

Result<OwnedHandle> DvCompressorSettings(FourCC codec, const PictureShape& shape) {
  KV_TRY_ASSIGN(const OwnedComponent compressor, OpenDefault(kImageCompressorType, codec));
  // Both properties have to be set before the settings are read into the handle, or the handle
  // would not reflect them.
  KV_TRY(SetProperty(compressor, kDvCompressorClass, kDvWideProperty, uint8_t{shape.nearerWide()}));
  KV_TRY(SetProperty(compressor, kDvCompressorClass, kDvProgressiveProperty, uint8_t{shape.progressive}));
  KV_TRY_ASSIGN(OwnedHandle settings, NewHandle());
  KV_TRY(ImageCompressorGetSettings(compressor, settings));
  return settings;
}

std::vector<std::string> UnkeptTrackNotes(ComponentInstance exporter, const std::string& input,
                                          const std::string& output, Movie source) {
  std::vector<std::string> notes;
  if (HoldsPictures(exporter)) {
    const std::optional<PictureShape> shape = PictureShapeOf(source);
    // A clean aperture alone causes no note; it only alters the ratio that the note gives.
    if (shape && !shape->squarePixels() && !HoldsPixelShape(exporter)) {
      // For 720 x 576 with 16:15 pixels the note says 4:3 as meant and 5:4 as shown.
      // PictureShapeOf refuses a height of 0, so the last division holds.
      notes.push_back(output + " holds no pixel shape: the " + std::to_string(shape->width) + " x " +
                      std::to_string(shape->height) + " pictures, meant to be shown at " +
                      RatioText(shape->displayRatio()) + ", show at " +
                      RatioText(static_cast<double>(shape->width) / shape->height));
    }
    const std::string leftOut = " tracks: those of " + input + " are left out of " + output;
    for (const std::string& kind : UndrawnKinds(source)) {
      std::string note = "nothing here draws ";
      note.append(kind).append(leftOut);
      notes.push_back(std::move(note));
    }
  }
  // These two notes stand outside the test for pictures, so an output of sound alone gets them
  // too.
  if (HasTimeCode(source))
    notes.push_back(output + " keeps no time code track: that of " + input + " is left out");
  if (HasChapters(source))
    notes.push_back(output + " keeps no chapters: those of " + input + " are left out");
  return notes;
}

}  // namespace kv::example
