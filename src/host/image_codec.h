// The requests of image compressors, decompressors and transcoders, and the records that go with them.
#pragma once

#include <cstdint>

#include "base/frame_bound.h"
#include "base/pstring.h"
#include "host/component_call.h"
#include "host/dialogs.h"
#include "host/image_description.h"
#include "host/matrix.h"
#include "host/pixel_map.h"
#include "host/progress.h"

namespace kv {

inline constexpr FourCC kImageCompressorType = "imco"_4cc;
inline constexpr FourCC kImageDecompressorType = "imdc"_4cc;
inline constexpr FourCC kImageTranscoderType = "imtc"_4cc;  // subtype: from; manufacturer: to
inline constexpr FourCC kBaseDecompressorSubtype = "base"_4cc;
inline constexpr FourCC kCodecInfoResourceType = "cdci"_4cc;

// Qualities and accuracies.
inline constexpr uint32_t kMinQuality = 0;
inline constexpr uint32_t kLowQuality = 256;
inline constexpr uint32_t kNormalQuality = 512;
inline constexpr uint32_t kHighQuality = 768;
inline constexpr uint32_t kMaxQuality = 1023;
inline constexpr uint32_t kLosslessQuality = 1024;

// How like the previous frame a compressed frame is.
inline constexpr uint8_t kKeyFrameSimilarity = 0;
inline constexpr uint8_t kPredictedFrameSimilarity = 128;
inline constexpr uint8_t kUnchangedFrameSimilarity = 255;

// Call flags.
inline constexpr uint16_t kForceKeyFrame = 0x0080;
inline constexpr uint16_t kLiveCompression = 0x0200;  // speed matters more than size

// Condition flags.
inline constexpr uint32_t kFirstBand = 0x001;
inline constexpr uint32_t kLastBand = 0x002;
inline constexpr uint32_t kNewDepth = 0x004;
inline constexpr uint32_t kNewTransform = 0x008;
inline constexpr uint32_t kNewColorTable = 0x200;
inline constexpr uint32_t kNewAccuracy = 0x400;
inline constexpr uint32_t kNewDestination = 0x800;

// What a completion procedure is told has become free.
inline constexpr int16_t kSourceDone = 1;
inline constexpr int16_t kDestinationDone = 2;

// Any answer but Ok asks the codec to stop.
using CodecProgressProc = ShortStatus (*)(ProgressPhase, Fixed fraction, RefCon);
using CodecCompletionProc = void (*)(ShortStatus result, int16_t doneFlags, RefCon);
// Takes the bytes written so far. Without data, it moves its place in the frame to `count`.
using CodecFlushProc = ShortStatus (*)(const uint8_t* data, int32_t count, RefCon);
// Makes `count` bytes available at *data, which it may move.
using DataLoadingProc = ShortStatus (*)(const uint8_t** data, int32_t count, RefCon);

#pragma pack(push, 2)
template <class Proc>
struct Callback {
  explicit operator bool() const { return proc != nullptr; }

  Proc proc = nullptr;
  RefCon refCon = nullptr;
};

// Each of the next three does nothing when it has no procedure, and turns a refusal into the codec's answer.
struct CodecProgress : Callback<CodecProgressProc> {
  Status report(ProgressPhase phase, Fixed fraction = 0) const {
    return !proc || proc(phase, fraction, refCon) == Status::Ok ? Status::Ok : Status::CodecAborted;
  }
};

struct CodecFlush : Callback<CodecFlushProc> {
  Status hand(const uint8_t* data, size_t count) const {
    return !proc || proc(data, static_cast<int32_t>(count), refCon) == Status::Ok ? Status::Ok
                                                                                  : Status::CodecSpoolError;
  }
};

struct DataLoader : Callback<DataLoadingProc> {
  Status load(const uint8_t** data, size_t count) const {
    return !proc || proc(data, static_cast<int32_t>(count), refCon) == Status::Ok ? Status::Ok
                                                                                  : Status::CodecSpoolError;
  }
};

using CodecCompletion = Callback<CodecCompletionProc>;

struct CodecInfoRecord {
  // Compression flags.
  static constexpr uint32_t kTemporal = 0x400;
  static constexpr uint32_t kReordersFrames = 0x80000;
  static constexpr uint32_t kMultiPass = 0x100000;
  static constexpr uint32_t kLimitsDataRate = 0x800000;
  // Format flags: the depths that a compressor accepts.
  static constexpr uint32_t kDepth1 = 0x1, kDepth2 = 0x2, kDepth4 = 0x4, kDepth8 = 0x8;
  static constexpr uint32_t kDepth16 = 0x10, kDepth32 = 0x20, kDepth24 = 0x40;
  static constexpr uint32_t kGray1 = 0x80, kGray2 = 0x100, kGray4 = 0x200, kGray8 = 0x400;

  PString31 typeName;
  int16_t version = 0;
  int16_t revision = 0;
  FourCC vendor = 0;
  uint32_t decompressionFlags = 0;
  uint32_t compressionFlags = 0;
  uint32_t formatFlags = 0;
  uint8_t reserved[20] = {};
};

struct CodecCapabilityRecord {
  // Of a decompressor: what it does itself.
  static constexpr uint32_t kScales = 0x1;
  static constexpr uint32_t kMasks = 0x2;
  static constexpr uint32_t kLoadsData = 0x40;
  static constexpr uint32_t kRemapsColors = 0x200;
  static constexpr uint32_t kDithers = 0x400;
  // Of a compressor. With any of the three in the middle it is not handed a previous frame.
  static constexpr uint32_t kCompletesAsynchronously = 0x20;
  static constexpr uint32_t kKeepsOwnReference = 0x1000;
  static constexpr uint32_t kManagesPreviousFrame = 0x40000;
  static constexpr uint32_t kRemembersFrames = 0x2000000;
  static constexpr uint32_t kWantsSourceScaled = 0x800000;

  uint32_t flags;
  int16_t wantedPixelSize;
  int16_t extendWidth;
  int16_t extendHeight;
  int16_t bandMinimum;
  int16_t bandIncrement;
  int16_t reserved;
  uint32_t time;
};

struct DataRateParams {
  int32_t dataRate;       // bytes per second; 0 for no limit
  int32_t dataOverrun;    // bytes by which the last second passed the limit; negative when below
  int32_t frameDuration;  // milliseconds
  int32_t keyFrameRate;
  uint32_t minSpatialQuality;
  uint32_t minTemporalQuality;
};

// In the two pixel maps the base address is that of the point (0, 0), and the bounds are the band's.
struct CompressBandParams {
  uint32_t sequenceId;
  Handle description;
  uint8_t* data;
  int32_t bufferSize;  // 0 when not stated
  int32_t frameNumber;
  int32_t startLine;
  int32_t stopLine;
  uint32_t conditionFlags;
  uint16_t callFlags;
  CodecCapabilityRecord* capabilities;
  CodecProgress progress;
  CodecCompletion completion;
  CodecFlush flush;
  PixelMapRecord source;
  PixelMapRecord previous;  // a null base address for none
  uint32_t spatialQuality;
  uint32_t temporalQuality;
  Fixed similarity;
  const DataRateParams* dataRate;
  uint8_t reserved[12];
  uint32_t preferredPacketSize;  // bytes; 0 for none
  int32_t requestedWidth;
  int32_t requestedHeight;
  PixelFormat preferredSourceFormat;
  uint32_t compressedSize;
};

// The data pointer and the buffer size are those of the whole frame in every band.
struct DecompressBandParams {
  static constexpr uint8_t kScaledTwofold = 0x80;
  static constexpr uint8_t kScalingIsTheHosts = 0x40;

  uint32_t sequenceId;
  Handle description;
  const uint8_t* data;
  int32_t bufferSize;  // 0 when not stated
  int32_t frameNumber;
  int32_t startLine;
  int32_t stopLine;
  uint32_t conditionFlags;
  uint16_t callFlags;
  CodecCapabilityRecord* capabilities;
  CodecProgress progress;
  CodecCompletion completion;
  DataLoader loader;
  GraphicsPort port;
  PixelMapRecord destination;
  const BitMapRecord* mask;  // at begin band, its first bit is that of the band's first pixel
  uint32_t reserved1;
  Rect sourceRect;
  const MatrixRecord* matrix;
  int32_t accuracy;
  int16_t transferMode;
  uint8_t reserved2[8];
  uint8_t scalingFlags;
  MatrixType matrixType;
  Rect destinationRect;
  uint8_t reserved3[12];
  Handle wantedFormats;  // the decompressor's own: pixel formats, the best first, ended by 0
  uint8_t reserved4[26];
  int32_t outputWidth;  // what the decompressor will produce, when that is not the description's size
  int32_t outputHeight;
  uint8_t reserved5[8];
  bool wantsSingleField;
  uint8_t reserved6[35];
  bool wantsDeinterlacing;
  bool willDeinterlace;
};

struct DecompressorSetupRecord {
  uint32_t size;
  uint32_t frameStateSize;
  uint8_t reserved[11];
  bool decodesOutOfOrder;
};

struct FrameDecodeRecord {
  // The decompressor's own per-frame record, which starts as zeros and lasts across bands.
  template <class State>
  State& state() const {
    return *static_cast<State*>(frameState);
  }

  uint8_t* destination;  // the band's first pixel
  int32_t rowBytes;
  const uint8_t* data;  // the decompressor advances it
  CodecProgress progress;
  DataLoader loader;
  void* frameState;
  bool isKeyFrame;
};
#pragma pack(pop)

static_assert(sizeof(CodecInfoRecord) == 72 && offsetof(CodecInfoRecord, formatFlags) == 48);
KV_PIN_OFFSET(CodecCapabilityRecord, time, 16);
KV_PIN_SIZE(DataRateParams, 24);
KV_PIN_OFFSET(CompressBandParams, capabilities, 34);
KV_PIN_OFFSET(CompressBandParams, source, 62);
KV_PIN_OFFSET(CompressBandParams, spatialQuality, 162);
KV_PIN_OFFSET(CompressBandParams, requestedWidth, 194);
KV_PIN_OFFSET(CompressBandParams, compressedSize, 206);
KV_PIN_OFFSET(DecompressBandParams, loader, 54);
KV_PIN_OFFSET(DecompressBandParams, destination, 66);
KV_PIN_OFFSET(DecompressBandParams, sourceRect, 124);
KV_PIN_OFFSET(DecompressBandParams, scalingFlags, 150);
KV_PIN_OFFSET(DecompressBandParams, wantedFormats, 172);
KV_PIN_OFFSET(DecompressBandParams, outputWidth, 202);
KV_PIN_OFFSET(DecompressBandParams, wantsSingleField, 218);
KV_PIN_OFFSET(DecompressBandParams, willDeinterlace, 255);
KV_PIN_OFFSET(DecompressorSetupRecord, decodesOutOfOrder, 19);
KV_PIN_OFFSET(FrameDecodeRecord, isKeyFrame, 32);

// Holds the frame to be decompressed to the one bound on decoded frames: `leastBytes` is the least that the
// codec's format takes for a picture of the description's size. Its data's size is the buffer's, else the
// description's, and not known where a loader brings the data piece by piece. Every decompressor asks this
// before any pixels are made for the frame: the host makes its own once preflight has answered.
inline Status CheckDecodedFrame(const DecompressBandParams& params, uint64_t leastBytes) {
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  const uint64_t dataBytes = params.bufferSize > 0 ? static_cast<uint64_t>(params.bufferSize)
                             : params.loader       ? 0
                                                   : image.dataSize;
  return CheckFrameSize(image.width, image.height, dataBytes, leastBytes);
}

// clang-format off
inline constexpr ComponentCall<0, Status(CodecInfoRecord*)> ImageCodecGetCodecInfo;
inline constexpr ComponentCall<7, Status(uint32_t sequenceId)> ImageCodecBusy;

inline constexpr ComponentCall<1, Status(PixelMapHandle, const Rect*, int16_t depth, uint32_t* spatialQuality, uint32_t* temporalQuality, uint32_t* time)> ImageCompressorGetCompressionTime;
inline constexpr ComponentCall<2, Status(PixelMapHandle, const Rect*, int16_t depth, uint32_t quality, int32_t* size)> ImageCompressorGetMaxCompressionSize;
inline constexpr ComponentCall<3, Status(CompressBandParams&)> ImageCompressorPreCompress;
inline constexpr ComponentCall<4, Status(CompressBandParams&)> ImageCompressorBandCompress;
inline constexpr ComponentCall<11, Status(Handle settings, const Rect* place, ModalFilterProc)> ImageCompressorRequestSettings;
inline constexpr ComponentCall<12, Status(Handle settings)> ImageCompressorGetSettings;
inline constexpr ComponentCall<13, Status(Handle settings)> ImageCompressorSetSettings;
// Makes a frame of two fields, each taken from one of two frames without decoding it.
inline constexpr ComponentCall<21, Status(uint32_t flags, const uint8_t* data1, int32_t size1, Handle description1, const uint8_t* data2, int32_t size2, Handle description2, uint8_t* data, int32_t* size, Handle description)> ImageCodecExtractAndCombineFields;
inline constexpr ComponentCall<26, Status(Handle* text)> ImageCompressorGetSettingsAsText;

// The host makes the first two, which a decompressor leaves to its base decompressor; that makes 512 to 518.
inline constexpr ComponentCall<5, Status(DecompressBandParams&)> ImageDecompressorPreDecompress;
inline constexpr ComponentCall<6, Status(DecompressBandParams&)> ImageDecompressorBandDecompress;
inline constexpr ComponentCall<8, Status(Handle description, const uint8_t* data, int32_t bufferSize, const DataLoader*, uint32_t* size)> ImageDecompressorGetCompressedSize;
inline constexpr ComponentCall<16, Status(Handle description, bool* sameFormat)> ImageDecompressorIsSameFormat;
// Makes the parameters' destination a new block in the frames' own format, and frees such a block.
inline constexpr ComponentCall<20, Status(DecompressBandParams&, uint32_t flags)> ImageDecompressorNewImageBuffer;
inline constexpr ComponentCall<18, Status(void* block)> ImageDecompressorDisposeImageBuffer;
inline constexpr ComponentCall<40, Status(Fixed sourceGamma, Fixed destinationGamma, uint32_t* corrects)> ImageDecompressorRequestGamma;
inline constexpr ComponentCall<41, Status(Fixed* gamma)> ImageDecompressorGetSourceGamma;
inline constexpr ComponentCall<54, Status(Handle description, Fixed frameRate, int32_t dataRate, uint32_t* chunkSize, uint32_t* alignment)> ImageDecompressorSelector54;
inline constexpr ComponentCall<512, Status(DecompressBandParams&)> ImageDecompressorPreflight;
inline constexpr ComponentCall<513, Status(DecompressorSetupRecord&)> ImageDecompressorInitialize;
inline constexpr ComponentCall<514, Status(DecompressBandParams&, FrameDecodeRecord&, uint32_t flags)> ImageDecompressorBeginBand;
inline constexpr ComponentCall<515, Status(FrameDecodeRecord&)> ImageDecompressorDrawBand;
inline constexpr ComponentCall<516, Status(FrameDecodeRecord&, ShortStatus result, uint32_t flags)> ImageDecompressorEndBand;
inline constexpr ComponentCall<517, Status()> ImageDecompressorQueueStarting;
inline constexpr ComponentCall<518, Status()> ImageDecompressorQueueStopping;

inline constexpr ComponentCall<1, Status(Handle sourceDescription, Handle* description, const uint8_t* data, int32_t size)> ImageTranscoderBegin;
inline constexpr ComponentCall<2, Status(const uint8_t* source, int32_t sourceSize, uint8_t** data, int32_t* size)> ImageTranscoderConvert;
inline constexpr ComponentCall<3, Status(uint8_t* data)> ImageTranscoderDisposeData;
inline constexpr ComponentCall<4, Status()> ImageTranscoderEnd;
// clang-format on

}  // namespace kv
