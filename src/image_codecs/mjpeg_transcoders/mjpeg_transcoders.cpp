// The two transcoders between the Motion-JPEG formats A and B.
#include "host/image_compression.h"
#include "image_codecs/common/transcoder.h"
#include "image_codecs/jpeg/jpeg_format.h"
#include "image_codecs/mjpeg_transcoders/mjpeg_fields.h"
#include "shell/component.h"

namespace kv::jpeg {
namespace {

struct MjpegTranscoderGlobals {
  ComponentInstance self;
  // Set by MjpegBegin and read by ConvertMjpeg, so a sequence has to begin before its frames are
  // converted.
  bool fromOldWriter = false;
};

bool IsFromOldWriter(const ImageFormatDescription& image) {
  // Version 2 with revision 2 still counts as old, revision 3 does not.
  return image.vendor == "rop1"_4cc && (image.version < 2 || (image.version == 2 && image.revision <= 2));
}

template <FourCC CodecType>
Status MjpegBegin(MjpegTranscoderGlobals& globals, Handle sourceDescription, Handle* description) {
  if (!description) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedHandle copy, TranscodedDescription(sourceDescription, CodecType));
  ImageFormatDescription& image = ImageDescriptionOf(copy);
  // This has to come before the vendor is replaced below, as it looks at the vendor of the source.
  globals.fromOldWriter = IsFromOldWriter(image);
  // A failed lookup of the name does not stop the transcoding.
  Ignore(HostGetCodecNameForType(CodecType, &image.name));
  image.vendor = kMakerCode;
  *description = copy.release();
  return Status::Ok;
}

template <FourCC CodecType>
Status ConvertMjpeg(MjpegTranscoderGlobals& globals, const uint8_t* source, int32_t sourceSize,
                    uint8_t** data, int32_t* size) {
  if (!source || sourceSize <= 0 || !data || !size) return Status::BadParameter;
  *data = nullptr;
  *size = 0;
  // Stuffing can double the data.
  const size_t capacity = (CodecType == kFormatA ? 2 : 1) * static_cast<size_t>(sourceSize);
  // The block is owned until it is released at the end, so a failed rewrite frees it and leaves
  // the caller with null and size 0.
  KV_TRY_ASSIGN(OwnedPointer block, NewPointer(capacity));
  const ByteSpan frame(source, sourceSize);
  ByteWriter out({block.get(), capacity});
  KV_TRY(CodecType == kFormatA ? RewriteAsFormatA(frame, globals.fromOldWriter, out)
                               : RewriteAsFormatB(frame, out));

  // The capacity was an upper bound; the block is cut down to the bytes written.
  HostSetPointerSize(block, out.size());
  *data = block.release();
  *size = static_cast<int32_t>(out.size());
  return Status::Ok;
}

// clang-format off
template <FourCC CodecType>
constexpr auto kRoutinesTo = RoutineTable<MjpegTranscoderGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MjpegTranscoderGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MjpegTranscoderGlobals>>,
    On<ComponentVersion, ReturnVersion1000C>,
    On<ImageTranscoderBegin, MjpegBegin<CodecType>>,
    On<ImageTranscoderConvert, ConvertMjpeg<CodecType>>,
    On<ImageTranscoderDisposeData, DisposeTranscodeData>,
    On<ImageTranscoderEnd, ReturnNoError>);
// clang-format on

}  // namespace

// The template argument is the format produced, so this component reads format A, and the next one
// reads format B.
KV_EXPORT_COMPONENT(MJPEGATOBTranscoderComponentDispatch, kRoutinesTo<kFormatB>);
KV_EXPORT_COMPONENT(MJPEGBTOATranscoderComponentDispatch, kRoutinesTo<kFormatA>);

}  // namespace kv::jpeg
