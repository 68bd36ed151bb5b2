/*
 * Binds the host's calls to the routines that code and decode 'rpza', through one table for both
 * roles. Opening an instance makes the globals that later calls share and notes which role it has.
 * A compressor then runs from pre-compress through its bands, with the frame's running totals in
 * the globals. A decompressor goes from preflight to begin-band and draw-band, with its reading
 * position and decoder in the state of the frame.
 */
#include "image_codecs/rpza/rpza_codec.h"

#include "image_codecs/common/compressor.h"
#include "image_codecs/rpza/rpza_format.h"
#include "shell/component.h"

namespace kv::rpza {
namespace {

constexpr int16_t kCodecInfoId = -19129;

Status RpzaOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<RpzaCodecGlobals>(self));
  KV_TRY(OpenBaseDecompressor(*globals));
  // Read once here, because the table is the same for both roles and RpzaBusy has to tell them
  // apart.
  globals->isDecompressor = DescribeComponent(self).type == kImageDecompressorType;
  return Status::Ok;
}

// Only a decompressor passes the question on to the base codec; a compressor answers Ok at once.
Status RpzaBusy(RpzaCodecGlobals& globals, uint32_t sequenceId) {
  return globals.isDecompressor ? ForwardBusyToBaseCodec(globals, sequenceId) : Status::Ok;
}

// One instance serves every description.
Status RpzaIsSameFormat(Handle, bool* sameFormat) {
  if (!sameFormat) return Status::BadParameter;
  *sameFormat = true;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<RpzaCodecGlobals>(
    On<ComponentOpen, RpzaOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<RpzaCodecGlobals>>,
    On<ComponentVersion, ReturnVersion3001C>,
    On<ImageCodecGetCodecInfo, GetCodecInfoFromResource<RpzaCodecGlobals, kCodecInfoId>>,
    On<ImageCodecBusy, RpzaBusy>,
    On<ImageCompressorGetCompressionTime, ReturnZeroCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, RpzaGetMaxCompressionSize>,
    On<ImageCompressorPreCompress, RpzaPreCompress>,
    On<ImageCompressorBandCompress, RpzaBandCompress>,
    On<ImageDecompressorGetCompressedSize, RpzaGetCompressedSize>,
    On<ImageDecompressorIsSameFormat, RpzaIsSameFormat>,
    On<ImageDecompressorPreflight, BoundedPreflight<RpzaCodecGlobals, RpzaLeastBytes, RpzaPreflight>>,
    On<ImageDecompressorInitialize, InitializeWithFrameState<RpzaBandState>>,
    On<ImageDecompressorBeginBand, RpzaBeginBand>,
    On<ImageDecompressorDrawBand, RpzaDrawBand>,
    On<ImageDecompressorEndBand, ReturnNoError>,
    On<ImageDecompressorQueueStarting, LockDitherTable<RpzaCodecGlobals>>,
    On<ImageDecompressorQueueStopping, UnlockDitherTable<RpzaCodecGlobals>>,
    kDecompressorFrame);
// clang-format on

}  // namespace

// The extension is what a side lacks to a multiple of four: -10 & 3 is 2, which makes 12, while -8
// & 3 is 0.
void AskForWholeBlocks(Handle description, CodecCapabilityRecord& capabilities) {
  const ImageFormatDescription& image = ImageDescriptionOf(description);
  capabilities.extendWidth = static_cast<int16_t>(-image.width & (kBlockSize - 1));
  capabilities.extendHeight = static_cast<int16_t>(-image.height & (kBlockSize - 1));
  capabilities.bandMinimum = capabilities.bandIncrement = kBlockSize;
}

KV_EXPORT_COMPONENT(RPZA_CDComponentDispatch, kRoutines);

}  // namespace kv::rpza
