// A decompression session is a decompression sequence that hands out a copy of each picture. A frame is
// decoded as soon as it arrives; only its coming out may wait.
#include "host/decompression_session.h"

#include <deque>
#include <memory>

#include "host/image_compression.h"
#include "host/properties.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"
#include "standin/sessions/pixel_buffer.h"

namespace kv {

// Starting values for a session, read only while it opens. The session keeps no pointer to them,
// so changing or releasing the options later does not affect a session already made.
struct DecompressionOptionsRecord {
  uint32_t accuracy = kNormalQuality;
  uint32_t sequenceFlags = 0;
  standin::Counted counted{"decompression options"};
};

struct DecompressionSessionRecord {
  DecompressionSessionRecord(const standin::BufferKind& kind, const DecodedFrameOutput& output)
      : kind_(kind), output_(output) {}

  // Frames still waiting are not shown. Each goes back with its source and no picture, so that the
  // client can let go of the source; a client that wants the pictures must flush first.
  ~DecompressionSessionRecord() {
    for (const Waiting& frame : waiting_) {
      output_.proc(output_.refCon, Status::Ok,
                   {.reportFlags = kSessionReleasedSource, .source = frame.source});
    }
  }

  // The world has the size and format that the client asked for, and the matrix scales the picture
  // to fit: a 720 by 480 image with bounds of 360 by 240 is drawn at half size. The world must be
  // there before the sequence begins, because the sequence draws into it.
  Status open(Handle description, const DecompressionOptionsRecord& options) {
    const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
    if (!image) return Status::BadParameter;
    KV_TRY_ASSIGN(world_, NewWorld(kind_.format, kind_.bounds));
    MatrixRecord matrix;
    HostSetMatrixFromRects(&matrix, image->bounds(), kind_.bounds);
    KV_TRY(HostBeginDecompressionSequence(sequence_.out(), description, world_, &matrix, kDitherMode,
                                          options.accuracy, {}));
    return HostSetDecompressionSequenceFlags(sequence_, options.sequenceFlags);
  }

  // Errors are always reported.
  Status setProperty(FourCC propertyClass, FourCC id, size_t, const void*) {
    return propertyClass == kDecompressionSessionClass && id == kReportsErrorsProperty
               ? Status::Ok
               : Status::NoSuchProperty;
  }

  Status decode(const uint8_t* data, size_t size, const FrameTimeRecord* time, RefCon source) {
    // The sequence takes a signed 32-bit size. A frame refused here never enters the queue, so the
    // output proc is not called for it.
    if (size > INT32_MAX) return Status::BadParameter;
    // A decoding error is queued just as a picture is, and reaches the client through the output
    // proc in its turn. The answer of this method does not show it.
    waiting_.push_back(
        {picture(data, static_cast<int32_t>(size)), time ? std::optional(*time) : std::nullopt, source});
    // A frame that need not wait also pushes out those before it, which keeps the output in
    // decoding order. As a frame without a time goes out at once, the frames left waiting all have
    // one.
    return time && (time->flags & FrameTimeRecord::kWaitsForDisplayTime) ? Status::Ok : flush();
  }

  // Reads the time of the oldest frame unchecked, which is why decode must leave none waiting
  // without one. It stops at the first frame that is not due: if 0, 20 and 10 wait in the same
  // scale, time 10 lets out 0 and keeps both 20 and 10.
  Status setDisplayTime(const int64_t& time, TimeScale scale) {
    while (!waiting_.empty() && ValueInScale(waiting_.front().time->time, scale) <= time) emitOldest();
    return Status::Ok;
  }

  Status flush() {
    while (!waiting_.empty()) emitOldest();
    return Status::Ok;
  }

 private:
  struct Waiting {
    Result<OwnedPixelBuffer> picture;
    std::optional<FrameTimeRecord> time;
    RefCon source;
  };

  // The world itself must stay as it is for the next difference frame.
  Result<OwnedPixelBuffer> picture(const uint8_t* data, int32_t size) {
    KV_TRY(HostDecompressSequenceFrame(sequence_, data, size));
    // The buffer is filled again only while the session holds the sole reference. If it still
    // waits, or the client has retained it, the count is at least 2, and writing into it would
    // change a picture already given away.
    if (!newest_ || newest_.get()->references > 1) {
      KV_TRY_ASSIGN(newest_, standin::NewPixelBuffer(kind_));
    }
    KV_TRY(ConvertPixels(standin::Surface::Of(PixelMapOf(world_)),
                         standin::Surface::Of(PixelMapOf(newest_.get()->world))));
    // Set for each frame, or a reused buffer could keep the gamma of an earlier picture.
    KV_TRY(HostSetPixelMapGamma(PixelMapOf(newest_.get()->world), HostGetPixelMapGamma(PixelMapOf(world_))));
    // One more reference for the queue; `newest_` keeps its own.
    return OwnedPixelBuffer(HostRetainPixelBuffer(newest_));
  }

  void emitOldest() {
    // Leaves the queue before the proc runs, so a proc that calls back into the session does not
    // meet this frame again. The local copy holds its reference until the proc returns; a client
    // that needs the picture longer must retain it.
    const Waiting oldest = std::move(waiting_.front());
    waiting_.pop_front();
    // The source is given back even when decoding failed and there is no picture.
    DecodedFrame frame{.reportFlags = kSessionReleasedSource, .source = oldest.source};
    if (oldest.picture) {
      frame.reportFlags |= kSessionEmitsFrame;
      frame.buffer = *oldest.picture;
    }
    if (oldest.time) {
      frame.validTimes = kDisplayTimeValid | kDisplayDurationValid;
      frame.time = oldest.time->time.value;
      frame.duration = oldest.time->duration;
    }
    output_.proc(output_.refCon, oldest.picture.status(), frame);
  }

  standin::BufferKind kind_;
  DecodedFrameOutput output_;
  // Declared before the sequence, and so destroyed after it: the sequence never outlives the world
  // that it draws into.
  OwnedWorld world_;
  OwnedImageSequence sequence_;
  OwnedPixelBuffer newest_;
  std::deque<Waiting> waiting_;
  standin::Counted counted_{"decompression session"};
};

namespace standin {
namespace {

Status CreateOptions(Allocator, DecompressionOptions* options) {
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  *options = new DecompressionOptionsRecord;
  return Status::Ok;
}

Status SetOption(DecompressionOptions options, FourCC propertyClass, FourCC id, size_t size,
                 const void* value) {
  if (propertyClass != kDecompressionOptionsClass) return Status::NoSuchProperty;
  if (!options || size != sizeof(uint32_t)) return Status::BadParameter;
  const auto number = PropertyValue<uint32_t>(value);
  if (id == kAccuracyOption) {
    options->accuracy = number;
  } else if (id == kFieldModeOption) {
    // Modes other than these two clear whatever flag an earlier call set.
    options->sequenceFlags = number == kSingleFieldMode        ? kDecodeSingleField
                             : number == kDeinterlaceFieldMode ? kDecodeDeinterlaced
                                                               : 0;
  } else {
    return Status::NoSuchProperty;
  }
  return Status::Ok;
}

Status Create(Allocator, Handle description, DecompressionOptions options, FoundationObject attributes,
              const DecodedFrameOutput& output, DecompressionSession* made) {
  *made = nullptr;
  if (!output) return Status::BadParameter;
  KV_TRY_ASSIGN(const BufferKind kind, BufferKind::Of(attributes));
  auto session = std::make_unique<DecompressionSessionRecord>(kind, output);
  // On failure the unique_ptr deletes the session and the client's pointer stays null. Nothing
  // waits yet, so the proc is not called.
  KV_TRY(session->open(description, options ? *options : DecompressionOptionsRecord()));
  *made = session.release();
  return Status::Ok;
}

Status SetDisplayTime(DecompressionSession session, const int64_t& time, TimeScale scale) {
  return session ? session->setDisplayTime(time, scale) : Status::BadParameter;
}

// The depth asked for is a pixel format itself. For 24 bits, codecs are faster with whole words.
Status ChooseDestination(Handle description, Component, FourCC, int32_t, int32_t height, int16_t depth,
                         PixelFormat* format, uint32_t*, uint32_t* flags) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  if (!image) return Status::BadParameter;
  *format = BitsPerPixel(depth) != 0 && depth != pixel_format::kRgb24 ? depth : pixel_format::kArgb;
  // With two fields, each has half the lines. For an image 480 lines high, a height of 240 needs
  // just one field, while 241 needs both.
  const Result<FieldInfo> fields = ImageProperty<FieldInfo>(description, "fiel"_4cc);
  *flags = fields && fields->count == 2 && height <= image->height / 2 ? kSingleFieldSuffices : 0;
  return Status::Ok;
}

const Services kServices{
    Serve(HostCreateDecompressionOptions, CreateOptions),
    Serve(HostReleaseDecompressionOptions, [](DecompressionOptions options) { delete options; }),
    Serve(HostSetDecompressionOptionsProperty, SetOption),
    Serve(HostCreateDecompressionSession, Create),
    Serve(HostReleaseDecompressionSession, [](DecompressionSession session) { delete session; }),
    Serve(HostSetDecompressionSessionProperty, CallMethod<&DecompressionSessionRecord::setProperty>),
    Serve(HostDecodeSessionFrame, CallMethod<&DecompressionSessionRecord::decode>),
    Serve(HostSetDecompressionSessionDisplayTime, SetDisplayTime),
    Serve(HostFlushDecompressionSession, CallMethod<&DecompressionSessionRecord::flush>),
    Serve(HostChooseDecompressionDestination, ChooseDestination),
};

}  // namespace
}  // namespace standin
}  // namespace kv
