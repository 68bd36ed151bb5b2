// Drives a compressor: prepares each source as pre-compress asked, and sends it band by band.
#include <algorithm>
#include <memory>
#include <optional>

#include "standin/core/services.h"
#include "standin/graphics/pixels.h"
#include "standin/image_compression/codecs.h"

namespace kv::standin {
namespace {

using Capability = CodecCapabilityRecord;

// No rectangle means the whole map. An area that is empty or reaches outside the map is refused
// rather than clipped, so the surface stays within the map's bounds.
Result<Surface> SourceArea(PixelMapHandle source, const Rect* rect) {
  if (!source) return Status::BadParameter;
  const auto& map = RecordOf<PixelMapRecord>(source);
  const Rect area = rect ? *rect : map.bounds;
  if (area.empty() || area.intersect(map.bounds) != area) return Status::BadParameter;
  return Surface::Of(map, area);
}

// Repeats the last column and row of the picture in the top left corner of `whole` across the rest of it.
Status ExtendEdges(const Surface& whole, int width, int height) {
  // Columns come first and only over the picture's height; the rows below then copy a last row
  // that is already full width, which fills the corner. For a 3 by 2 picture in a 4 by 4 surface,
  // column 3 copies column 2 in rows 0 and 1, then rows 2 and 3 copy all four pixels of row 1. The
  // picture must have at least one column and one row.
  for (int x = width; x < whole.width; ++x) {
    KV_TRY(ConvertPixels(whole.window(width - 1, 0, 1, height), whole.window(x, 0, 1, height)));
  }
  for (int y = height; y < whole.height; ++y) {
    KV_TRY(ConvertPixels(whole.window(0, height - 1, whole.width, 1), whole.window(0, y, whole.width, 1)));
  }
  return Status::Ok;
}

// What the caller chose at the start. It holds for the whole sequence, apart from the call flags,
// which each frame brings anew.
struct CompressionSettings {
  int16_t depth;
  FourCC codecType;
  ComponentInstance codec;
  uint32_t spatialQuality;
  uint32_t temporalQuality;
  int32_t keyFrameRate;
  Handle colorTable;
  uint16_t callFlags;
};

// The size in bytes and the codec's own verdict on the frame, in which compress() looks for two
// special values: a key frame and an unchanged one.
struct CompressedFrame {
  int32_t size;
  uint8_t similarity;
};

// begin() has to succeed before compress() may be called: it settles codec, format and sizes,
// which then stay fixed. The description belongs to the caller and is written to at the start and
// during each frame, so it has to live as long as the sequence is in use.
class CompressionSequence : public ImageSequenceRecord {
 public:
  Status begin(PixelMapHandle source, const Rect* rect, const CompressionSettings& settings,
               Handle description) {
    if (!description) return Status::BadParameter;
    KV_TRY_ASSIGN(const Surface area, SourceArea(source, rect));
    KV_TRY_ASSIGN(codec_, CodecInstance::Open(kImageCompressorType, settings.codecType, settings.codec));
    settings_ = settings;
    description_ = description;
    // The description is filled in before the two calls below, since both depend on the depth and
    // the colours that it states.
    KV_TRY(describe(source, area));

    const Rect bounds = Rect::OfSize(area.width, area.height);
    // The limit is asked for the depth in the description, not for the one in the settings, which
    // may be 0 for the codec's choice.
    KV_TRY(ImageCompressorGetMaxCompressionSize(codec_, source, &bounds,
                                                ImageDescriptionOf(description).depth,
                                                settings.spatialQuality, &bufferSize));
    return preCompress(RecordOf<PixelMapRecord>(source), area);
  }

  Result<CompressedFrame> compress(PixelMapHandle source, const Surface& area, uint16_t callFlags,
                                   uint8_t* data) {
    // Three things call for a key frame: one is still owed, the caller forces it, or the rate is
    // reached. The count is 1 after a key frame, so with a rate of 10 the key frames are the 1st,
    // 11th and 21st. A rate of 0 never asks for one.
    const bool keyFrameDue = needsKeyFrame_ || (callFlags & kForceKeyFrame) ||
                             (settings_.keyFrameRate > 0 && framesSinceKey_ >= settings_.keyFrameRate);
    CompressBandParams params = baseParams();
    params.callFlags = callFlags | (keyFrameDue ? kForceKeyFrame : 0);
    // A key frame may not lean on earlier ones, so it gets no temporal quality and, below, no
    // previous frame.
    if (keyFrameDue) params.temporalQuality = 0;
    KV_TRY_ASSIGN(params.source, prepare(area));
    // The prepared pixels may lie in a world of ours, yet the compressor should see what the
    // source's extension says, such as its gamma.
    params.source.extension = RecordOf<PixelMapRecord>(source).extension;
    if (previous_ && !keyFrameDue) params.previous = PixelMapOf(previous_);

    // Whatever fails from here on leaves the codec and its reader out of step.
    needsKeyFrame_ = true;
    KV_TRY(sendBands(params, data));
    // A codec may report its size in the parameters or in the description; the parameters win if
    // they are not 0. The similarity is a fixed-point number of which only the whole part is kept.
    const CompressedFrame frame{
        static_cast<int32_t>(params.compressedSize != 0 ? params.compressedSize
                                                        : ImageDescriptionOf(description_).dataSize),
        static_cast<uint8_t>(FixedFloor(params.similarity))};
    // The next frame will be compared with this one, so the reference is brought up to date before
    // the frame counts as done.
    if (previous_) KV_TRY(updatePrevious(params.source, data, frame.size));

    ++frameNumber_;
    // Goes by what the codec reports and not by what was asked, so a key frame that it makes of
    // its own accord starts the count again as well.
    framesSinceKey_ = frame.similarity == kKeyFrameSimilarity ? 1 : framesSinceKey_ + 1;
    // A key frame that was due but came back as unchanged has given the reader no key frame, so it
    // is still owed.
    needsKeyFrame_ = keyFrameDue && frame.similarity == kUnchangedFrameSimilarity;
    return frame;
  }

  // The completion is taken out before it is called, so a routine that polls this sequence again
  // does not receive it twice.
  void poll() override {
    if (const auto done = std::exchange(pending, std::nullopt)) {
      done->completion.proc(done->result, kSourceDone | kDestinationDone, done->completion.refCon);
    }
  }

  // The outcome of a frame that is already compressed, kept until the next poll reports it.
  struct PendingCompletion {
    CodecCompletion completion;
    Status result;
  };

  std::optional<PendingCompletion> pending;
  // Left empty, it reaches the codec as a null pointer. A change applies from the next frame on.
  std::optional<DataRateParams> dataRate;
  uint32_t packetSize = 0;
  // begin() overwrites this with the codec's limit, so a caller's own size has to be set after it.
  int32_t bufferSize = 0;
  CodecFlush flush;

 private:
  // Replaces all that the description held, extensions included, by a fresh record. The depth is
  // the one that the codec offers for the wish, not the wish itself.
  Status describe(PixelMapHandle source, const Surface& area) {
    KV_TRY_ASSIGN(const CodecInfoRecord info, CodecInfoOf(codec_));
    const ImageFormatDescription image{
        .codecType = DescribeComponent(codec_).subtype,
        .version = info.version,
        .revision = info.revision,
        .vendor = info.vendor,
        .temporalQuality = settings_.temporalQuality,
        .spatialQuality = settings_.spatialQuality,
        .width = static_cast<int16_t>(area.width),
        .height = static_cast<int16_t>(area.height),
        .name = info.typeName,
        .depth = ChooseDepth(info, settings_.depth, source),
    };
    KV_TRY(HostMemSetHandleSize(description_, sizeof image));
    // The record is looked up again after the resize, as a handle's memory can move when it grows.
    ImageDescriptionOf(description_) = image;
    if (BitsOfDepth(image.depth) > 8) return Status::Ok;

    // Depths up to 8 bits need colours. The depth's own number is stated first, and a table is
    // attached only where there is one to attach.
    ImageDescriptionOf(description_).colorTableId = image.depth;
    // The caller's table comes first. The source's will do only if its format is the depth
    // described: indexes of 8 bits mean nothing in a description of 4. Gray depths get no table.
    const Handle colors = settings_.colorTable                                   ? settings_.colorTable
                          : area.format == static_cast<PixelFormat>(image.depth) ? area.colorTable
                                                                                 : nullptr;
    return colors && !IsGrayDepth(image.depth) ? HostSetImageDescriptionColorTable(description_, colors)
                                               : Status::Ok;
  }

  // Built anew for each call, so nothing that a codec wrote for one frame reaches the next. It
  // points into this object, at the capabilities and the data rate.
  CompressBandParams baseParams() {
    return {.sequenceId = id,
            .description = description_,
            .bufferSize = bufferSize,
            .frameNumber = frameNumber_,
            .callFlags = settings_.callFlags,
            .capabilities = &capabilities_,
            .progress = progress,
            .flush = flush,
            .spatialQuality = settings_.spatialQuality,
            .temporalQuality = settings_.temporalQuality,
            .dataRate = dataRate ? &*dataRate : nullptr,
            .preferredPacketSize = packetSize};
  }

  Status preCompress(const PixelMapRecord& source, const Surface& area) {
    CompressBandParams params = baseParams();
    params.source = source;
    params.source.pixelFormat = source.format();
    params.source.bounds = Rect::OfSize(area.width, area.height);
    params.stopLine = area.height;
    // The codec answers in two places: in the capabilities, which the parameters point to, and in
    // the parameters themselves.
    KV_TRY(ImageCompressorPreCompress(codec_, params));

    // A format named outright goes before a wanted pixel size, and with neither the source's own
    // format is kept.
    format_ = params.preferredSourceFormat != 0    ? params.preferredSourceFormat
              : capabilities_.wantedPixelSize != 0 ? static_cast<PixelFormat>(capabilities_.wantedPixelSize)
                                                   : source.format();
    picture_ = params.source.bounds;
    if (capabilities_.flags & Capability::kWantsSourceScaled) {
      // The description must state the size that is really compressed. The rectangle starts at 0,
      // 0, so its right and bottom are the width and height.
      picture_ = Rect::OfSize(params.requestedWidth, params.requestedHeight);
      ImageDescriptionOf(description_).width = picture_.right;
      ImageDescriptionOf(description_).height = picture_.bottom;
    }
    // The codec may ask for pixels beyond the right and bottom edges: a width of 317 with an
    // extension of 3 gives 320. The description keeps 317.
    extended_ = Rect::OfSize(picture_.width() + capabilities_.extendWidth,
                             picture_.height() + capabilities_.extendHeight);
    // ExtendEdges reads the last column and row of the picture, so there has to be one.
    if (picture_.empty() || extended_.empty()) return Status::BadParameter;

    // Read back from the description, so that the worlds made here use the colours that a reader
    // will be given.
    if (IsIndexed(format_)) KV_TRY(HostGetImageDescriptionColorTable(description_, colors_.out()));
    constexpr uint32_t kOwnReference =
        Capability::kKeepsOwnReference | Capability::kManagesPreviousFrame | Capability::kRemembersFrames;
    KV_TRY_ASSIGN(const CodecInfoRecord info, CodecInfoOf(codec_));
    // A reference frame is kept only if the caller wants temporal compression, the codec can do it
    // and it does not look after its own reference. Without one, no frame is read back.
    if (settings_.temporalQuality != 0 && (info.compressionFlags & CodecInfoRecord::kTemporal) &&
        !(capabilities_.flags & kOwnReference)) {
      KV_TRY_ASSIGN(previous_, NewWorld(format_, extended_, colors_));
    }
    return Status::Ok;
  }

  // The source as the compressor wants it: where it lies when it will do, else in a world of ours.
  Result<PixelMapRecord> prepare(const Surface& area) {
    // The source's memory is used as it is only if nothing has to change: format, alignment, size
    // and edges. Shallow formats are always converted, since equal indexes can mean different
    // colours under another table.
    if (area.format == format_ && BitsPerPixel(format_) > 8 && area.startsAligned() &&
        picture_ == extended_ && Rect::OfSize(area.width, area.height) == picture_) {
      // This map points into the source and copies no pixels, so the source has to stay in place
      // until the bands are sent.
      return MakePixelMap(format_, extended_, area.firstByte(0), static_cast<int32_t>(area.stride));
    }
    // Made for the first frame that needs it and used again for later ones, as format and size no
    // longer change after begin().
    if (!prepared_) {
      KV_TRY_ASSIGN(prepared_, NewWorld(format_, extended_, colors_));
    }
    const PixelMapRecord& map = PixelMapOf(prepared_);
    KV_TRY(ConvertPixels(area, Surface::Of(map, picture_)));
    // The picture must be in place before its last column and row can be repeated.
    KV_TRY(ExtendEdges(Surface::Of(map), picture_.width(), picture_.height()));
    return map;
  }

  Status sendBands(CompressBandParams& params, uint8_t* data) {
    // Cleared so that the last frame's size cannot pass for this one's when the codec reports none
    // in the parameters.
    ImageDescriptionOf(description_).dataSize = 0;
    const int height = extended_.height();
    // A band that holds the whole picture holds its extension too.
    const int minimum = capabilities_.bandMinimum;
    // With a minimum of 16, a picture of 240 rows extended to 248 goes out in 16 bands, the last
    // of 8 rows. A minimum of 0 means one band for everything.
    const int bandRows = minimum > 0 && minimum < picture_.height() ? minimum : height;
    for (int top = 0; top < height; top += bandRows) {
      params.data = data;
      params.startLine = top;
      params.stopLine = std::min(top + bandRows, height);
      // A frame sent as a single band carries both flags.
      params.conditionFlags = (top == 0 ? kFirstBand : 0) | (params.stopLine == height ? kLastBand : 0);
      // Source and previous frame get the same bounds, so the codec compares like rows with like.
      params.source.bounds = params.previous.bounds =
          Rect::At(0, top, extended_.width(), params.stopLine - top);
      KV_TRY(ImageCompressorBandCompress(codec_, params));
    }
    // updatePrevious reads the whole frame through this map, so the bounds of the last band must
    // not remain.
    params.source.bounds = extended_;
    return Status::Ok;
  }

  // The previous frame is what a reader sees; the source has to do for a codec that nothing here reads.
  Status updatePrevious(const PixelMapRecord& source, const uint8_t* data, int32_t size) {
    const Surface previous = Surface::Of(PixelMapOf(previous_));
    // One reader serves the whole sequence and draws into the reference world, each frame on top
    // of the one before.
    if (!reader_) {
      const Status status = HostBeginDecompressionSequence(reader_.out(), description_, previous_, nullptr,
                                                           kCopyMode, kMaxQuality, {});
      // The reader stays empty in this case, so each later frame comes this way again. The source
      // already has its edges extended.
      if (status == Status::NoCodec) return ConvertPixels(Surface::Of(source), previous);
      KV_TRY(status);
    }
    // Comparing with the decoded frame keeps the losses of one frame from adding up over the next
    // ones.
    KV_TRY(HostDecompressSequenceFrame(reader_, data, size));
    // The reader draws the picture alone, so the margin is repeated here just as it was for the
    // source.
    return ExtendEdges(previous, picture_.width(), picture_.height());
  }

  CodecInstance codec_;
  CompressionSettings settings_{};
  Handle description_ = nullptr;
  Capability capabilities_{};
  PixelFormat format_ = 0;
  OwnedColorTable colors_;
  Rect picture_;
  Rect extended_;
  OwnedWorld prepared_;
  OwnedWorld previous_;
  OwnedImageSequence reader_;
  // Counts finished frames; a frame that fails does not advance it.
  int32_t frameNumber_ = 0;
  int32_t framesSinceKey_ = 0;
  // The first frame has nothing before it, so a key frame is owed from the start.
  bool needsKeyFrame_ = true;
};

Status BeginSequence(ImageSequence* made, PixelMapHandle source, const Rect* rect, int16_t depth,
                     FourCC codecType, ComponentInstance codec, uint32_t spatialQuality,
                     uint32_t temporalQuality, int32_t keyFrameRate, Handle colorTable, uint16_t callFlags,
                     Handle description) {
  *made = nullptr;
  // The caller receives the sequence only once begin() has succeeded; on failure it is destroyed
  // here and the caller's pointer stays null.
  auto sequence = std::make_unique<CompressionSequence>();
  KV_TRY(sequence->begin(
      source, rect,
      {depth, codecType, codec, spatialQuality, temporalQuality, keyFrameRate, colorTable, callFlags},
      description));
  *made = sequence.release();
  return Status::Ok;
}

Status CompressFrame(ImageSequence any, PixelMapHandle source, const Rect* rect, uint16_t callFlags,
                     uint8_t* data, int32_t* size, uint8_t* similarity, const CodecCompletion* completion) {
  // The cast fails for null and for a decompression sequence alike.
  auto* sequence = dynamic_cast<CompressionSequence*>(any);
  if (!sequence || !data || !size) return Status::BadParameter;
  // There is room for one waiting completion, so the last frame's is delivered before this frame
  // can leave its own.
  sequence->poll();
  KV_TRY_ASSIGN(const Surface area, SourceArea(source, rect));

  const Result<CompressedFrame> frame = sequence->compress(source, area, callFlags, data);
  *size = frame ? frame->size : 0;
  if (similarity) *similarity = frame ? frame->similarity : 0;
  // Without a completion the caller gets the frame's status at once. With one, the work is done as
  // well, but its status, a failure included, is only told at the next poll, and this call answers
  // Ok. Errors in the arguments are returned directly in both cases.
  if (!completion || !*completion) return frame.status();
  sequence->pending = {*completion, frame.status()};
  return Status::Ok;
}

// Runs a sequence of one frame on the stack. With temporal quality and key frame rate at 0, no
// reference frame is kept.
Status CompressImage(PixelMapHandle source, const Rect* rect, int16_t depth, uint32_t quality,
                     FourCC codecType, ComponentInstance codec, Handle colorTable, uint16_t callFlags,
                     int32_t bufferSize, const CodecFlush* flush, const CodecProgress* progress,
                     Handle description, uint8_t* data) {
  if (!data) return Status::BadParameter;
  CompressionSequence sequence;
  // Progress and flush are set before begin(), because pre-compress already receives them.
  KV_TRY(HostSetSequenceProgressProc(&sequence, progress));
  if (flush) sequence.flush = *flush;
  KV_TRY(sequence.begin(source, rect, {depth, codecType, codec, quality, 0, 0, colorTable, callFlags},
                        description));
  // Comes after begin(), which would overwrite it. Without a size from the caller the codec's own
  // limit stands.
  if (bufferSize > 0) sequence.bufferSize = bufferSize;

  // The area can be taken without a check, since begin() has accepted the same source and
  // rectangle.
  KV_TRY_ASSIGN(const CompressedFrame frame,
                sequence.compress(source, *SourceArea(source, rect), callFlags, data));
  // A codec that reported its size only in the parameters has left the description at 0.
  ImageDescriptionOf(description).dataSize = frame.size;
  return Status::Ok;
}

// The parameters are copied; null removes the limit again.
Status SetDataRate(ImageSequence any, const DataRateParams* params) {
  auto* sequence = dynamic_cast<CompressionSequence*>(any);
  if (!sequence) return Status::BadParameter;
  sequence->dataRate = params ? std::optional(*params) : std::nullopt;
  return Status::Ok;
}

Status SetPacketSize(ImageSequence any, uint32_t bytes) {
  auto* sequence = dynamic_cast<CompressionSequence*>(any);
  if (!sequence) return Status::BadParameter;
  sequence->packetSize = bytes;
  return Status::Ok;
}

const Services kServices{
    Serve(HostCompressImage, CompressImage),
    Serve(HostBeginCompressionSequence, BeginSequence),
    Serve(HostCompressSequenceFrame, CompressFrame),
    Serve(HostSetSequenceDataRateParams, SetDataRate),
    Serve(HostSetSequencePreferredPacketSize, SetPacketSize),
};

}  // namespace
}  // namespace kv::standin
