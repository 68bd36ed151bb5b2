/*
 * Converts frames from one codec type to another by passing each step to a transcoder component.
 * Begin finds and opens the component, and hands the caller a sequence that owns it. Convert and
 * DisposeData forward to that component, and End closes the sequence. These three use the sequence
 * unchecked, so it must come from a successful Begin and must not be used after End.
 */
#include <memory>

#include "standin/core/services.h"
#include "standin/image_compression/codecs.h"

namespace kv {

struct TranscodeSequenceRecord {
  OwnedComponent transcoder;
};

namespace standin {
namespace {

Status Begin(TranscodeSequence* made, Handle source, FourCC codecType, Handle* description,
             const uint8_t* data, int32_t size) {
  *made = nullptr;
  const auto* image = CheckedRecordOf<ImageFormatDescription>(source);
  if (!image || image->codecType == 0 || codecType == 0) return Status::BadParameter;
  const Component component = HostFindNextComponent({}, {kImageTranscoderType, image->codecType, codecType});
  if (!component) return Status::NoCodec;

  // Until release, a failure to open or begin frees the record, and the caller's sequence stays
  // null.
  auto sequence = std::make_unique<TranscodeSequenceRecord>();
  KV_TRY_ASSIGN(sequence->transcoder, OpenComponent(component));
  KV_TRY(ImageTranscoderBegin(sequence->transcoder, source, description, data, size));
  *made = sequence.release();
  return Status::Ok;
}

Status Convert(TranscodeSequence sequence, const uint8_t* source, int32_t sourceSize, uint8_t** data,
               int32_t* size) {
  return ImageTranscoderConvert(sequence->transcoder, source, sourceSize, data, size);
}

Status DisposeData(TranscodeSequence sequence, uint8_t* data) {
  return ImageTranscoderDisposeData(sequence->transcoder, data);
}

Status End(TranscodeSequence sequence) {
  // Takes ownership back, so the record is deleted even when ending reports an error.
  const std::unique_ptr<TranscodeSequenceRecord> ending(sequence);
  return ImageTranscoderEnd(ending->transcoder);
}

const Services kServices{
    Serve(HostBeginImageTranscodeSequence, Begin),
    Serve(HostTranscodeFrame, Convert),
    Serve(HostDisposeTranscodedFrameData, DisposeData),
    Serve(HostEndImageTranscodeSequence, End),
};

}  // namespace
}  // namespace standin
}  // namespace kv
