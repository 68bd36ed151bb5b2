// Drives a decompressor. It draws straight into the destination when it can; otherwise into a world in the
// format it likes best, from which the picture is converted, scaled, clipped and masked.
#include <algorithm>
#include <atomic>
#include <memory>

#include "base/byte_reader.h"
#include "host/arithmetic.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"
#include "standin/image_compression/codecs.h"

namespace kv::standin {
namespace {

using Capability = CodecCapabilityRecord;

// Shared by all sequences and read anew for each band, so a change can take effect in the middle
// of a frame.
std::atomic<int32_t> wantedBandRows = 0;

// Empty when the decompressor writes anything.
std::vector<PixelFormat> WantedFormats(const DecompressBandParams& params) {
  std::vector<PixelFormat> formats;
  // The codec's list is read up to the first 0, and its order matters: plan() takes the first
  // entry for a world of ours. The single wanted pixel size counts only if the list is empty.
  ByteReader list(BytesOf(params.wantedFormats));
  while (const auto format = list.little<PixelFormat>()) formats.push_back(format);
  if (formats.empty() && params.capabilities->wantedPixelSize != 0)
    formats.push_back(params.capabilities->wantedPixelSize);
  return formats;
}

// Position plays no part, so a picture that is only moved does not count as scaled.
bool HaveSameSize(const Rect& a, const Rect& b) {
  return a.width() == b.width() && a.height() == b.height();
}

// Turns a matrix into a rectangle, which can express moving and enlarging or reducing but no
// rotation, skew or mirroring; those are refused. Without a matrix the picture keeps its own
// bounds.
Result<Rect> PlaceImage(const Rect& image, const MatrixRecord* matrix) {
  if (!matrix) return image;
  if (matrix->m[0][1] != 0 || matrix->m[1][0] != 0 || matrix->scaleX() < 0 || matrix->scaleY() < 0)
    return Status::Unsupported;
  // Works in 64 bits and adds a half before dropping the fraction. A scale of 1.5, a right edge of
  // 101 and an offset of 10 make 161.5, which becomes 162.
  const int64_t right = (int64_t{matrix->scaleX()} * image.right + matrix->offsetX() + kFixedOne / 2) >> 16;
  const int64_t bottom = (int64_t{matrix->scaleY()} * image.bottom + matrix->offsetY() + kFixedOne / 2) >> 16;
  // A rectangle has 16-bit edges, and the casts below would wrap around beyond that.
  if (right > INT16_MAX || bottom > INT16_MAX) return Status::BadParameter;
  return Rect{HostFixedToShort(matrix->offsetY()), HostFixedToShort(matrix->offsetX()),
              static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
}

// The gamma of the pictures: as the decompressor knows it, else as the description states it, else that of
// video.
Fixed SourceGammaOf(ComponentInstance codec, Handle description) {
  Fixed gamma = 0;
  // A gamma of 0 or less counts as not stated, here and in the description.
  if (ImageDecompressorGetSourceGamma(codec, &gamma) == Status::Ok && gamma > 0) return gamma;
  const Result<Fixed> stated = ImageProperty<Fixed>(description, "gama"_4cc);
  return stated && *stated > 0 ? *stated : kVideoGamma;
}

// begin() fixes codec, destination and place. The preparation of the codec waits for the first
// frame with data and is repeated after a setting changes. From then on an intermediate world, if
// there is one, means that each frame is decoded there and drawn from it.
class DecompressionSequence : public ImageSequenceRecord {
 public:
  // Without a destination, the sequence can only be asked about descriptions.
  Status begin(Handle description, PixelMapHandle destination, const Rect& place, int16_t transferMode,
               uint32_t accuracy, ComponentInstance codec) {
    // The sequence keeps a copy of its own, because it writes each frame's size into it and
    // compares later descriptions with it.
    KV_TRY_ASSIGN(description_, DuplicateHandle(description));
    KV_TRY_ASSIGN(codec_, CodecInstance::Open(kImageDecompressorType, image().codecType, codec));
    // The destination is not owned; its map has to outlive the frames drawn into it.
    destination_ = destination;
    gamma_ = SourceGammaOf(codec_, description_);
    // The destination holds these pictures from now on, also for a compressor that is set up before the
    // first of them arrives.
    if (destination_) Ignore(HostSetPixelMapGamma(RecordOf<PixelMapRecord>(destination_), gamma_));
    place_ = place;
    transferMode_ = transferMode;
    accuracy_ = accuracy;
    return Status::Ok;
  }

  Status decompress(const uint8_t* data, int32_t size) {
    // Data may be missing only if the size is 0.
    if (!destination_ || size < 0 || (!data && size > 0)) return Status::BadParameter;
    if (image().bounds().empty()) return Status::Ok;
    // A size of 0 decodes nothing. If there is an intermediate world, the picture it holds is
    // drawn again, under the present mask.
    if (size > 0) {
      // A loader's size is only that of its first piece.
      if (!loader) ImageDescriptionOf(description_).dataSize = size;
      // Planning this late lets several settings change at the cost of one preparation.
      if (!planned) KV_TRY(plan());
      KV_TRY(sendBands(data, size));
    }
    // Stated again for each frame, as something else may have been drawn into the destination in
    // between and left its own gamma.
    Ignore(HostSetPixelMapGamma(RecordOf<PixelMapRecord>(destination_), gamma_));
    // Without an intermediate world the codec has already drawn into the destination.
    if (!intermediate_) return Status::Ok;
    return DrawPixels(Surface::Of(PixelMapOf(intermediate_), produced_),
                      RecordOf<PixelMapRecord>(destination_), place_, mask);
  }

  // Equivalent means that the same sequence could go on: codec, size, depth and colour table
  // agree, and all bytes after the fixed record are equal. Data size, qualities and names may
  // differ.
  bool isEquivalent(Handle other) const {
    const auto* that = CheckedRecordOf<ImageFormatDescription>(other);
    return that && that->codecType == image().codecType && that->bounds() == image().bounds() &&
           that->depth == image().depth && that->colorTableId == image().colorTableId &&
           std::ranges::equal(BytesOf(other).subspan(sizeof *that),
                              BytesOf(description_).subspan(sizeof *that));
  }

  uint32_t flags = 0;
  // Only the pointer is kept, so the mask has to live for as long as it is set.
  const BitMapRecord* mask = nullptr;
  DataLoader loader;
  // Change() clears this, and the next frame with data prepares the codec again.
  bool planned = false;

 private:
  const ImageFormatDescription& image() const { return ImageDescriptionOf(description_); }

  // Asks the decompressor what it makes of drawing into `place` of `map`.
  Status preflight(const PixelMapRecord& map, const Rect& place, const BitMapRecord* placeMask, bool scales) {
    const Rect source = image().bounds();
    // Both this and the capabilities start from nothing, since plan() may call here twice and the
    // first answers must not mix with the second.
    matrix_ = {};
    if (scales) {
      // A width of 320 drawn into 640 gives a factor of 2.0.
      matrix_.m[0][0] = FixedDivide(place.width(), source.width());
      matrix_.m[1][1] = FixedDivide(place.height(), source.height());
    }
    matrix_.m[2][0] = FixedFromInt(place.left);
    matrix_.m[2][1] = FixedFromInt(place.top);
    const bool moves = place.left != 0 || place.top != 0;
    // Both axes have to be exactly twofold: 320 by 240 into 640 by 480 is, into 640 by 240 is not.
    const bool doubles = matrix_.scaleX() == 2 * kFixedOne && matrix_.scaleY() == 2 * kFixedOne;

    capabilities_ = {};
    // The parameters point at the matrix and the capabilities in this object, and they are kept
    // for the bands of later frames.
    params_ = {.sequenceId = id,
               .description = description_,
               .stopLine = source.height(),
               .capabilities = &capabilities_,
               .loader = loader,
               .destination = map,
               .mask = placeMask,
               .sourceRect = source,
               .matrix = &matrix_,
               .accuracy = static_cast<int32_t>(accuracy_),
               .transferMode = transferMode_,
               .scalingFlags = doubles ? DecompressBandParams::kScaledTwofold : uint8_t{0},
               .matrixType = scales ? (moves ? MatrixType::ScaleTranslate : MatrixType::Scale)
                                    : (moves ? MatrixType::Translate : MatrixType::Identity),
               .destinationRect = place,
               .wantsSingleField = (flags & kDecodeSingleField) != 0,
               .wantsDeinterlacing = (flags & kDecodeDeinterlaced) != 0};
    KV_TRY(ImageDecompressorPreDecompress(codec_, params_));
    // A codec may state a size other than the image's, and that size then decides how much is
    // drawn and whether it has to be scaled.
    produced_ = params_.outputWidth > 0 ? Rect::OfSize(params_.outputWidth, params_.outputHeight) : source;
    return Status::Ok;
  }

  bool canDrawDirectly(const std::vector<PixelFormat>& wanted) const {
    const PixelMapRecord& map = params_.destination;
    // One that states the size it will produce keeps to it.
    const bool scales = (capabilities_.flags & Capability::kScales) && params_.outputWidth == 0;
    // All of this must hold, or the codec would write a wrong format, a wrong size or pixels
    // outside the place. Any extension rules direct drawing out, as the extra columns and rows
    // would land on neighbouring pixels. A mask has to be one that the codec can apply itself,
    // starting at the same left edge and covering the whole place.
    return (wanted.empty() || std::ranges::count(wanted, map.format()) > 0) && !place_.empty() &&
           place_.intersect(map.bounds) == place_ && Surface::Of(map, place_).startsAligned() &&
           (HaveSameSize(produced_, place_) || scales) && capabilities_.extendWidth == 0 &&
           capabilities_.extendHeight == 0 &&
           (!mask || ((capabilities_.flags & Capability::kMasks) && mask->bounds.left == place_.left &&
                      place_.intersect(mask->bounds) == place_));
  }

  Status plan() {
    // An old world has to go even if the new plan needs none, because its presence tells
    // decompress() to draw from it.
    intermediate_.reset();
    const auto& map = RecordOf<PixelMapRecord>(destination_);
    // The first preparation is for the real destination, and its answers show whether drawing
    // there is possible.
    KV_TRY(preflight(map, place_, mask, !HaveSameSize(image().bounds(), place_)));
    if (const std::vector<PixelFormat> wanted = WantedFormats(params_); !canDrawDirectly(wanted)) {
      const PixelFormat format = wanted.empty() ? pixel_format::kArgb : wanted.front();
      // The world has room for the extension, but only the produced part is drawn from it later.
      const Rect extended = Rect::OfSize(produced_.width() + capabilities_.extendWidth,
                                         produced_.height() + capabilities_.extendHeight);
      KV_TRY_ASSIGN(OwnedWorld world,
                    NewWorld(format, extended, format == map.format() ? map.colorTable : nullptr));
      // The codec is prepared again, now for the world: at the origin, without scaling or mask,
      // which are left to the drawing afterwards.
      KV_TRY(preflight(PixelMapOf(world), produced_, nullptr, false));
      // Taken over only after the codec has accepted it. If that fails, the sequence stays
      // unplanned and the next frame starts over.
      intermediate_ = std::move(world);
    }
    // After planning, everything is new to the codec.
    news_ = kNewDepth | kNewTransform | kNewColorTable | kNewAccuracy | kNewDestination;
    planned = true;
    return Status::Ok;
  }

  // The wish is rounded down to what the codec can do: with a minimum of 16, an increment of 8 and
  // 50 rows wanted, 34 rows remain above the minimum, four increments fit and the band has 48. A
  // wish of 10 gives 16. A codec that states no minimum gets whole frames.
  int bandRows(int height) const {
    const int minimum = capabilities_.bandMinimum;
    const int increment = capabilities_.bandIncrement;
    if (wantedBandRows == 0 || minimum <= 0) return height;
    return minimum + (increment > 0 ? std::max(0, wantedBandRows - minimum) / increment * increment : 0);
  }

  Status sendBands(const uint8_t* data, int32_t size) {
    // The world's owner may have pointed it at other memory since the last frame.
    if (!intermediate_) params_.destination = RecordOf<PixelMapRecord>(destination_);
    // Data and size are set once for the frame and not again for each band.
    params_.data = data;
    params_.bufferSize = size;
    params_.progress = progress;
    // The codec also writes the extension's rows, so a picture of 1080 rows with an extension of 8
    // is asked for up to row 1088.
    const int height = image().height + capabilities_.extendHeight;
    for (int top = 0; top < height; top = params_.stopLine) {
      params_.startLine = top;
      params_.stopLine = std::min(top + bandRows(height), height);
      // News goes out with the first band alone, and a single band is both first and last.
      params_.conditionFlags =
          (top == 0 ? kFirstBand | news_ : 0) | (params_.stopLine == height ? kLastBand : 0);
      KV_TRY(ImageDecompressorBandDecompress(codec_, params_));
    }
    // Reached only if all bands succeeded, so after a failure the next frame announces the news
    // again.
    news_ = 0;
    ++params_.frameNumber;
    return Status::Ok;
  }

  OwnedHandle description_;
  CodecInstance codec_;
  PixelMapHandle destination_ = nullptr;
  Fixed gamma_ = kVideoGamma;
  Rect place_;
  int16_t transferMode_ = kCopyMode;
  uint32_t accuracy_ = 0;

  MatrixRecord matrix_;
  Capability capabilities_{};
  DecompressBandParams params_{};
  Rect produced_;
  // Empty while the codec draws straight into the destination.
  OwnedWorld intermediate_;
  uint32_t news_ = 0;  // the condition flags that the next frame announces
};

Status BeginSequence(ImageSequence* made, Handle description, OffscreenWorld world,
                     const MatrixRecord* matrix, int16_t transferMode, uint32_t accuracy,
                     ComponentInstance codec) {
  *made = nullptr;
  if (!CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadParameter;
  // The place is worked out before anything is opened, so a matrix that cannot be handled costs
  // nothing.
  KV_TRY_ASSIGN(const Rect place, PlaceImage(ImageDescriptionOf(description).bounds(), matrix));
  auto sequence = std::make_unique<DecompressionSequence>();
  // No world means the current port. A port without a pixel map still gives a sequence, but one
  // that refuses to decompress.
  const PixelMapHandle destination = HostGetOffscreenWorldPixelMap(world ? world : HostGetGraphicsPort());
  KV_TRY(sequence->begin(description, destination, place, transferMode, accuracy, codec));
  *made = sequence.release();
  return Status::Ok;
}

Status DecompressFrame(ImageSequence any, const uint8_t* data, int32_t size) {
  auto* sequence = dynamic_cast<DecompressionSequence*>(any);
  return sequence ? sequence->decompress(data, size) : Status::BadParameter;
}

// A sequence of one frame on the stack: codec and plan are made for this call alone. Unlike a
// sequence, it insists on a destination from the start.
Status DecompressImage(const uint8_t* data, int32_t size, Handle description, PixelMapHandle destination,
                       const Rect* rect, int16_t transferMode) {
  if (!destination || !CheckedRecordOf<ImageFormatDescription>(description)) return Status::BadParameter;
  DecompressionSequence sequence;
  const Rect place = rect ? *rect : RecordOf<PixelMapRecord>(destination).bounds;
  KV_TRY(sequence.begin(description, destination, place, transferMode, kMaxQuality, {}));
  return sequence.decompress(data, size);
}

// Stores one setting and has the codec prepared again before the next data. The value's type is
// kept out of the deduction, so it follows from the member and the argument merely converts to it.
template <class Value>
Status Change(ImageSequence any, Value DecompressionSequence::*setting, std::type_identity_t<Value> value) {
  auto* sequence = dynamic_cast<DecompressionSequence*>(any);
  if (!sequence) return Status::BadParameter;
  sequence->*setting = value;
  sequence->planned = false;
  return Status::Ok;
}

Status SetFlags(ImageSequence sequence, uint32_t flags) {
  return Change(sequence, &DecompressionSequence::flags, flags);
}

// Null removes the mask.
Status SetMask(ImageSequence sequence, const BitMapRecord* mask) {
  return Change(sequence, &DecompressionSequence::mask, mask);
}

// The loader's record is copied. Null puts back an empty one, with which the size given for each
// frame goes into the description again.
Status SetLoader(ImageSequence sequence, const DataLoader* loader) {
  return Change(sequence, &DecompressionSequence::loader, loader ? *loader : DataLoader());
}

Status IsEquivalent(ImageSequence any, Handle description, bool* equivalent) {
  const auto* sequence = dynamic_cast<DecompressionSequence*>(any);
  if (!sequence) return Status::BadParameter;
  *equivalent = sequence->isEquivalent(description);
  return Status::Ok;
}

// The band rows outlive any single sequence, so a reset has to return them to whole frames.
const OnReset kReset([] { wantedBandRows = 0; });

const Services kServices{
    Serve(HostBeginDecompressionSequence, BeginSequence),
    Serve(HostDecompressSequenceFrame, DecompressFrame),
    Serve(HostDecompressImage, DecompressImage),
    Serve(HostSetDecompressionSequenceFlags, SetFlags),
    Serve(HostSetSequenceMask, SetMask),
    Serve(HostSetSequenceDataLoader, SetLoader),
    Serve(HostIsSequenceDescriptionEquivalent, IsEquivalent),
    Serve(StandInSetDecompressionBandRows, [](int32_t rows) { wantedBandRows = rows; }),
};

}  // namespace
}  // namespace kv::standin
