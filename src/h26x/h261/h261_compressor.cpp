// The H.261 compressor component: QCIF or CIF pictures from 32-bit RGB or packed 4:2:2 frames.
#include <algorithm>

#include "h26x/common/band.h"
#include "h26x/common/encoder_memory.h"
#include "h26x/h261/h261_encoder.h"
#include "image_codecs/common/shared_codec_info.h"
#include "shell/component.h"

namespace kv::h26x {
namespace {

constexpr int16_t kCodecInfoId = -19090;

// Members end in reverse order: the shared block goes first, then the encoder, then the delegate.
struct H261CompressorGlobals {
  ComponentInstance self;
  OwnedComponent delegate;
  EncoderPointer<H261EncoderState> encoder;                        // none before the first pre-compress
  SharedCodecInfo shared{{EncoderAllocSystemClear, EncoderFree}};  // in the system heap
};

PictureFormat FormatFor(int width, int height) {
  return SmallestFormat({kQcif, kCif}, width, height);
}

Status H261Open(ComponentInstance self) {
  // An instance that already has its storage is left as it is, so a second open neither replaces
  // the delegate nor takes another hold on the shared block.
  if (HostGetComponentInstanceStorage(self)) return Status::Ok;
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<H261CompressorGlobals>(self));
  KV_TRY_ASSIGN(globals->delegate, OpenDefault(kImageDecompressorType, kBaseDecompressorSubtype));
  Ignore(ComponentSetTarget(globals->delegate, self));
  return globals->shared.acquire(self, kCodecInfoId);
}

Status H261GetCodecInfo(H261CompressorGlobals& globals, CodecInfoRecord* info) {
  return globals.shared.copyCodecInfo(info);
}

// A whole picture is coded however small the source.
Status H261GetMaxCompressionSize(PixelMapHandle, const Rect* source, int16_t, uint32_t, int32_t* size) {
  if (!source || !size) return Status::BadParameter;
  // Worked out in 64 bits, because 40000 x 40000 pixels of four bytes come to 6.4 billion, which
  // SaturateToInt32 then limits. The answer is never below the format's maxCodedSize unless that
  // limit applies, and EncodeH261Picture bounds its output by the same figure.
  const int64_t sourceSize = int64_t{4} * source->width() * source->height();
  *size = SaturateToInt32(
      std::max<int64_t>(sourceSize, FormatFor(source->width(), source->height()).maxCodedSize()));
  return Status::Ok;
}

Status H261PreCompress(H261CompressorGlobals& globals, CompressBandParams& params) {
  const Rect source = ImageDescriptionOf(params.description).bounds();
  if (source.empty()) return Status::BadParameter;

  // Packed 4:2:2 is taken in the format it comes in; any other source is requested as 32-bit
  // pixels, the one RGB layout that EncodeH261Picture accepts.
  if (IsPackedYuv(params.source)) {
    params.preferredSourceFormat = params.source.pixelFormat;
  } else {
    params.capabilities->wantedPixelSize = 32;
  }
  // The encoder makes a complete picture in each call, so a band has to be the whole frame.
  AskForWholeFrames(*params.capabilities, source.height());
  const PictureFormat format = FormatFor(source.width(), source.height());
  if (!format.holds(source.width(), source.height())) AskForScaledSource(params, format);
  params.preferredPacketSize = 0;

  // An encoder of the right format is kept along with its reference picture and rate state, so
  // preparing again does not in itself restart the stream. On a change of format the old one is
  // released before its successor is made; if that fails there is none, and EncodeH261Picture
  // answers CodecError.
  if (!globals.encoder || globals.encoder->format() != format) {
    globals.encoder.reset();
    KV_TRY_ASSIGN(globals.encoder, MakeEncoderObject<H261EncoderState>(format));
  }
  return Status::Ok;
}

Result<CodedPicture> EncodeH261Picture(H261CompressorGlobals& globals, const CompressBandParams& params) {
  if (!globals.encoder) return Status::CodecError;
  const int16_t bits = params.source.pixelSize;
  if (bits != 8 && bits != 16 && bits != 32) return Status::UnsupportedSource;
  KV_TRY_ASSIGN(const FrameRequest request, FrameRequestOf(params));
  // The depth test above also lets through 8 and 16 bits, which are valid only for packed 4:2:2.
  // RGB has to be in the 32-bit layout.
  if (!IsPackedYuv(params.source) && request.source.layout != SourceLayout::Rgb32)
    return Status::UnsupportedSource;
  return globals.encoder->encodePicture(request,
                                        OutputBuffer(params, globals.encoder->format().maxCodedSize()));
}

Status H261BandCompress(H261CompressorGlobals& globals, CompressBandParams& params) {
  params.preferredPacketSize = 0;
  return WithProgress(params, [&] {
    const Result<CodedPicture> picture = EncodeH261Picture(globals, params);
    // Set only on success; after a failure the caller's value stays as it was.
    if (picture) params.temporalQuality = TemporalQualityOf(picture->kind);
    const CodedPicture reported = picture ? *picture : CodedPicture{0, PictureKind::Empty};
    // The frame is finished even when encoding failed, then as an empty picture of size 0, and the
    // failure is still returned as the status.
    if (params.conditionFlags & kLastBand)
      FinishCompressedFrame(params, reported.size, SimilarityOf(reported.kind));
    return picture.status();
  });
}

// clang-format off
constexpr auto kRoutines = RoutineTable<H261CompressorGlobals>(
    On<ComponentOpen, H261Open>,
    On<ComponentClose, CloseAndClearInstanceStorage<H261CompressorGlobals>>,
    On<ComponentVersion, ReturnVersion<0x00030011>>,
    On<ImageCodecGetCodecInfo, H261GetCodecInfo>,
    On<ImageCompressorGetCompressionTime, ReturnZeroCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, H261GetMaxCompressionSize>,
    On<ImageCompressorPreCompress, H261PreCompress>,
    On<ImageCompressorBandCompress, H261BandCompress>,
    On<ImageCodecBusy, ReturnNoError>,
    PassOn<52>, Refuse<-15, 66>, Refuse<512, 518>,
    DelegateTo<&H261CompressorGlobals::delegate>, CanDoAsksDelegate);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(H261_CComponentDispatch, kRoutines);

}  // namespace kv::h26x
