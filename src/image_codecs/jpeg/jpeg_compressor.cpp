/*
 * Serves the host's requests to a JPEG compressor, for still images and for formats that split a
 * frame into fields. JpegPreCompress states which source format and band height suit the image,
 * and JpegBandCompress then takes the bands in order. The first band plans the frame from the
 * instance's settings and starts the encoder, later bands add rows to the same stream, and the
 * last one ends it and records its size. Settings and encoder live in JpegCompressorGlobals from
 * one call to the next. Field formats ask for the whole frame as a single band, since each field
 * takes its rows from all over the picture.
 */
#include "image_codecs/jpeg/jpeg_compressor.h"

#include <algorithm>

#include "base/numeric.h"
#include "host/image_compression.h"
#include "host/jpeg_compressor.h"
#include "image_codecs/common/compressor.h"
#include "shell/component.h"

namespace kv::jpeg {
namespace {

using namespace pixel_format;

// An image with this depth is coded with one component; the other supported depths are coded in
// colour.
constexpr int16_t kGrayDepth = 40;
// The height of the tallest MCU, 8 * 2 rows. The sampling is chosen after the bands are agreed,
// and bands of 16 rows end on an MCU boundary whether MCUs are 8 or 16 rows high.
constexpr int16_t kStillBandRows = 16;

bool IsSupportedDepth(int16_t depth) {
  return depth == 32 || depth == 24 || depth == kGrayDepth;
}

bool IsPacked422(PixelFormat format) {
  return format == k2vuy || format == kYuvs || format == kYuvu;
}

Status JpegOpen(ComponentInstance self) {
  ComponentMatchRecord description;
  KV_TRY(HostGetComponentInfo(self, &description, nullptr, nullptr));
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<JpegCompressorGlobals>(self));
  globals->subtype = description.subtype;
  globals->huffmanTables = GetJpegDefaultTables();
  // hasFields() reads the subtype, so this has to follow its assignment. With the sampling set
  // here, quality does not alter it for field formats; still images leave it open for
  // ChooseSampling.
  if (globals->hasFields()) globals->sampling = Sampling{2, 1};
  return Status::Ok;
}

Status JpegGetCodecInfo(JpegCompressorGlobals& globals, CodecInfoRecord* info) {
  constexpr std::pair<FourCC, int16_t> kResourceIds[] = {{kStillType, -19131},
                                                         {kFormatA, -19113},
                                                         {kFormatB, -19112},
                                                         {"avr "_4cc, -19110},
                                                         {"dmb1"_4cc, -19108}};
  for (const auto& [subtype, id] : kResourceIds) {
    if (subtype == globals.subtype) return LoadCodecInfo(globals.self, id, info);
  }
  return Status::BadParameter;
}

// Callers may pass null for what they do not want. The temporal quality is 0 because frames do not
// depend on one another, and a time of 0 gives no estimate.
Status JpegGetCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t*, uint32_t* temporalQuality,
                              uint32_t* time) {
  if (temporalQuality) *temporalQuality = 0;
  if (time) *time = 0;
  return Status::Ok;
}

// CompressBand limits its output with the same function that answers the host's size request, so
// the two agree while settings and quality stay the same. The sum is kept in 64 bits and capped
// only at the end.
int32_t MaxFrameSize(const JpegCompressorGlobals& globals, const Rect& rect, int16_t depth,
                     uint32_t quality) {
  constexpr int64_t kHeaderBytes = 1476;
  // The size is worked out for one field, the taller if they differ, and doubled at the end: 481
  // rows count as 241 a field.
  const int rows = globals.hasFields() ? (rect.height() + 1) / 2 : rect.height();
  int64_t size =
      EstimateJpegSize(rect.width(), rows, std::min(quality, kBestQuality)) / (depth == kGrayDepth ? 4 : 2) +
      kHeaderBytes;
  // Each piece of the profile costs 18 bytes more. The division plus 1 covers a partial last
  // piece, and counts one too many when the profile fills its pieces exactly.
  if (const size_t profile = globals.colorProfile.size())
    size += static_cast<int64_t>(profile + 18 * (profile / kMaxPieceSize + 1));
  if (!globals.exif.empty()) size += std::ssize(globals.exif) + 10;
  return SaturateToInt32(globals.hasFields() ? 2 * size : size);
}

Status JpegGetMaxCompressionSize(JpegCompressorGlobals& globals, PixelMapHandle, const Rect* rect,
                                 int16_t depth, uint32_t quality, int32_t* size) {
  if (!rect || !size || !IsSupportedDepth(depth)) return Status::BadParameter;
  *size = MaxFrameSize(globals, *rect, depth, quality);
  return Status::Ok;
}

// The 'fiel' extension: the field count, and which field comes first.
std::array<uint8_t, 2> FieldExtensionOf(const JpegOptions& options) {
  constexpr uint8_t kTopFieldFirst = 1;
  constexpr uint8_t kBottomFieldFirst = 6;
  // Two fields give {2, 1} or {2, 6}; a single field has no order and gives {1, 0}.
  return {options.fieldCount, options.fieldCount == 1 ? uint8_t{0}
                              : options.evenRowsFirst ? kTopFieldFirst
                                                      : kBottomFieldFirst};
}

Status JpegPreCompress(JpegCompressorGlobals& globals, CompressBandParams& params) {
  const ImageFormatDescription image = ImageDescriptionOf(params.description);
  if (!IsSupportedDepth(image.depth)) return Status::BadParameter;
  CodecCapabilityRecord& capabilities = *params.capabilities;
  const PixelFormat format = params.source.pixelFormat;
  if (image.depth == kGrayDepth) {
    // A 32-bit source is taken as it is, since the converter has a routine from ARGB to gray.
    capabilities.wantedPixelSize = params.source.pixelSize == 32 ? 32 : kGrayDepth;
  } else {
    // The formats kept here have converter routines of their own; other sources are asked for as
    // ARGB.
    params.preferredSourceFormat = IsPacked422(format) || format == kR408 || format == kV408 ? format : kArgb;
  }
  // CompressFields needs both fields' rows at once, hence one band of full height.
  capabilities.bandMinimum = capabilities.bandIncrement = globals.hasFields() ? image.height : kStillBandRows;
  // No padding is asked for, because the colour converter repeats the last column and row itself.
  capabilities.extendWidth = capabilities.extendHeight = 0;

  if (globals.hasFields())
    KV_TRY(AddImageExtension(params.description, "fiel"_4cc, FieldExtensionOf(globals.options)));
  const Fixed gamma = HostGetPixelMapGamma(params.source);
  // These two values leave the description without a gamma extension.
  if (gamma == 0 || gamma == -1) return Status::Ok;
  uint8_t stored[4];
  StoreBig<Fixed>(stored, gamma);
  return AddImageExtension(params.description, "gama"_4cc, stored);
}

// The order matters: gray overrides a sampling that was set, and that overrides the quality.
// Packed 4:2:2 sources stay at 2 x 1 even at best quality, as the converter has no 1 x 1 routine
// for them.
Sampling ChooseSampling(const JpegCompressorGlobals& globals, bool gray, uint32_t quality,
                        PixelFormat source) {
  if (gray) return {1, 1};
  if (globals.sampling) return *globals.sampling;
  if (quality == kBestQuality && !IsPacked422(source)) return {1, 1};
  return quality < kHighQuality ? Sampling{2, 2} : Sampling{2, 1};
}

// The encoder flushes at each restart marker, so an interval is to fit the buffer. Answers 0 when none does.
int FitRestartInterval(int interval, const JpegStreamPlan& plan, uint32_t quality, int32_t bufferSize) {
  // An interval that is already set is measured with MCUs of 16 x 16, the largest, whatever the
  // sampling.
  const int side = interval == 0 && (plan.gray || quality == kBestQuality) ? 8 : 16;
  // Without an interval, the search starts from one row of MCUs.
  if (interval == 0) interval = DivideRoundingUp(plan.width, side);
  const auto fits = [&](int mcus) { return EstimateJpegSize(mcus * side, side, quality) / 4 <= bufferSize; };
  while (interval > 0 && !fits(interval)) interval = fits(interval / 2) ? interval - 1 : interval / 2;
  // The loop halves while even the half is too large, then steps down by one to the largest that
  // fits. If 30 MCUs fit, 100 goes to 50, and then 49, 48 and so on to 30.
  return interval;
}

// The interval that is chosen stays in force for later frames.
Result<uint16_t> ChooseRestartInterval(JpegCompressorGlobals& globals, const CompressBandParams& params,
                                       const JpegStreamPlan& plan, uint32_t quality) {
  int interval = globals.restartInterval;
  // One restart interval per row of MCUs: a width of 720 with MCUs of 16 gives 45.
  if (globals.options.rtpMode == RtpMode::WithRestarts && interval == 0)
    interval = DivideRoundingUp(plan.width, plan.sampling.mcuWidth());
  if (globals.options.rtpMode == RtpMode::WithoutRestarts) interval = 0;
  // A flush procedure needs an interval even where the lines above chose 0.
  if (params.flush) {
    interval = FitRestartInterval(interval, plan, quality, params.bufferSize);
    if (interval == 0) return Status::CodecSpoolError;
  }
  // The next frame starts from the stored value, so an interval shortened for a small buffer does
  // not grow back when a larger one comes.
  return globals.restartInterval = plan.framing == Framing::FieldB ? 0 : static_cast<uint16_t>(interval);
}

// `usable` counts only when the host's check itself succeeds. A profile that fails is left out of
// the stream, and the frame is still compressed.
bool ProfileSuits(ByteSpan profile, bool gray) {
  bool usable = false;
  return !profile.empty() &&
         HostCheckColorProfileForDepth(profile.data(), profile.size(), gray ? kGrayDepth : 24, &usable) ==
             Status::Ok &&
         usable;
}

// The steps build on one another: the restart interval reads the plan's framing, gray flag, width
// and sampling, so those are filled in first. The plan points to the Huffman tables in `globals`
// and does not own them.
Result<JpegStreamPlan> PlanFrame(JpegCompressorGlobals& globals, const CompressBandParams& params) {
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  // CompressFields and the converter clamp rows to height - 1, which needs at least one row.
  if (image.bounds().empty()) return Status::BadParameter;
  const uint32_t quality = std::min(params.spatialQuality, kBestQuality);
  const bool gray = image.depth == kGrayDepth;
  JpegStreamPlan plan{.framing = !globals.hasFields()          ? Framing::Still
                                 : globals.subtype == kFormatB ? Framing::FieldB
                                                               : Framing::FieldA,
                      .width = image.width,
                      .height = image.height,
                      .gray = gray,
                      .sampling = ChooseSampling(globals, gray, quality, params.source.format()),
                      .dotsPerInchAcross = static_cast<uint16_t>(FixedFloor(image.horizontalResolution)),
                      .dotsPerInchDown = static_cast<uint16_t>(FixedFloor(image.verticalResolution)),
                      .huffmanTables = &globals.huffmanTables};
  // Checked before ChooseRestartInterval, which writes to `globals`, so that a refused source
  // leaves the interval unchanged.
  if (!JpegColorConverter::Converts(params.source.format(), gray, plan.sampling)) return Status::BadParameter;
  KV_TRY_ASSIGN(plan.restartInterval, ChooseRestartInterval(globals, params, plan, quality));
  for (const int table : {kLuma, kChroma}) {
    // A table set by the caller is used as it is, whatever the quality.
    plan.quantTables[table] = globals.customQuantTables[table].value_or(
        BuildJpegQuantTable(table, quality, globals.options.rtpMode != RtpMode::Off));
  }
  if (!globals.hasFields()) plan.exif = globals.exif;
  if (ProfileSuits(globals.colorProfile, gray)) plan.colorProfile = globals.colorProfile;
  return plan;
}

JpegSink SinkOf(const CodecFlush& flush) {
  if (!flush) return {};
  // Captures `flush` by value: the sink is handed over with the first band and may be called
  // during later ones, when that band's parameters are gone.
  return [flush](ByteSpan bytes) -> Status {
    return flush.proc(bytes.data(), static_cast<int32_t>(bytes.size()), flush.refCon);
  };
}

// Both arguments are evaluated before the call, so the second step takes place even if the first
// failed, and its own failure shows only when the first succeeded.
Status FirstFailure(Status first, Status second) {
  return first != Status::Ok ? first : second;
}

Status EncodeJpegImage(JpegEncoder& encoder, PlaneView<const uint8_t> rows, bool isLastPiece,
                       const CodecProgress& progress) {
  const auto update = [&](Fixed fraction) { return progress.report(ProgressPhase::Update, fraction); };
  // The inner function confines the early returns of KV_TRY, so that Close is reported after a
  // failure or a stop too.
  const Status status = [&] {
    KV_TRY(progress.report(ProgressPhase::Open));
    KV_TRY(update(1));
    return encoder.encodeRows(rows, isLastPiece, update);
  }();
  return FirstFailure(status, progress.report(ProgressPhase::Close));
}

// Takes `plan` by value because each field sets its own height in it.
Status CompressFields(JpegCompressorGlobals& globals, const CompressBandParams& params, JpegStreamPlan plan,
                      PlaneView<const uint8_t> frame) {
  const int count = globals.options.fieldCount;
  // A scan that stops, as the progress procedure asks or as it passes the buffer's margin, leaves its field
  // to be finished, and the stop is answered once every field is made.
  Status stopped = Status::Ok;
  for (int field = 0; field < count; ++field) {
    // A picture of one row gives it to both fields.
    const int firstRow =
        std::min(count == 1 || globals.options.evenRowsFirst ? field : 1 - field, frame.height - 1);
    // 481 rows with even rows first give 241 rows from row 0, then 240 from row 1. Multiplying the
    // stride by `count` below makes the view skip the other field's rows.
    plan.height = DivideRoundingUp(frame.height - firstRow, count);
    KV_TRY(globals.encoder.beginField(plan, params.source.format()));
    stopped = FirstFailure(
        stopped, EncodeJpegImage(globals.encoder,
                                 {frame.row(firstRow), count * frame.stride, frame.width, plan.height}, true,
                                 params.progress));
    // A failure to begin or finish a field returns at once, unlike a stopped scan, which is held
    // until the loop ends.
    KV_TRY(globals.encoder.finishField(field + 1 == count));
  }
  return stopped;
}

// `plan` is that of the frame, for its first band.
Status CompressBand(JpegCompressorGlobals& globals, const CompressBandParams& params,
                    const JpegStreamPlan* plan) {
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  const PlaneView<const uint8_t> source = BandPixels(params.source);
  Status status = Status::Ok;
  if (plan) {
    // Runs once per frame; later bands go on with the buffer and sink given here.
    globals.encoder.beginFrame(
        OutputBuffer(params, MaxFrameSize(globals, image.bounds(), image.depth, params.spatialQuality)),
        SinkOf(params.flush));
    if (globals.hasFields())
      return CompressFields(globals, params, *plan, source.window(0, 0, image.width, image.height));
    status = globals.encoder.beginField(*plan, params.source.format());
  }
  // A stream whose header failed gets no scan, but is still ended with the last band.
  const bool isLastBand = (params.conditionFlags & kLastBand) != 0;
  if (status == Status::Ok) {
    status =
        EncodeJpegImage(globals.encoder, source.window(0, 0, image.width, params.stopLine - params.startLine),
                        isLastBand, params.progress);
  }
  // On the last band the stream is ended even after a failure, and the earlier failure is the one
  // answered.
  return isLastBand ? FirstFailure(status, globals.encoder.finishField(true)) : status;
}

// A frame that cannot be planned is refused before anything is written, the description included.
Status JpegBandCompress(JpegCompressorGlobals& globals, CompressBandParams& params) {
  std::optional<JpegStreamPlan> plan;
  // A frame in one band carries both flags and passes through the whole sequence in this call.
  if (params.conditionFlags & kFirstBand) {
    KV_TRY_ASSIGN(plan, PlanFrame(globals, params));
  }
  const Status status = CompressBand(globals, params, plan ? &*plan : nullptr);
  // Runs whatever `status` says, so a stopped frame still has its byte count recorded. A frame
  // refused by PlanFrame has returned before this.
  if (params.conditionFlags & kLastBand)
    FinishCompressedFrame(params, globals.encoder.frameBytes(), kKeyFrameSimilarity);
  return status;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<JpegCompressorGlobals>(
    On<ComponentOpen, JpegOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<JpegCompressorGlobals>>,
    On<ComponentVersion, ReturnVersion<0x00030032>>,
    On<-7, ReturnNoError>,
    On<ImageCodecGetCodecInfo, JpegGetCodecInfo>,
    On<ImageCodecBusy, ReturnNoError>,
    On<ImageCodecExtractAndCombineFields, JpegExtractAndCombineFields>,
    On<ImageCompressorGetCompressionTime, JpegGetCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, JpegGetMaxCompressionSize>,
    On<ImageCompressorPreCompress, JpegPreCompress>,
    On<ImageCompressorBandCompress, JpegBandCompress>,
    On<ImageCompressorRequestSettings, JpegRequestSettings>,
    On<ImageCompressorGetSettings, JpegGetSettings>,
    On<ImageCompressorSetSettings, JpegSetSettings>,
    On<ImageCompressorGetSettingsAsText, JpegGetSettingsAsText>,
    On<JpegCompressorSetSampling, JpegSetSampling>,
    On<JpegCompressorSetRestartInterval, JpegSetRestartInterval>,
    On<JpegCompressorSetHuffmanTable, JpegSetHuffmanTable>,
    On<JpegCompressorSetQuantTable, JpegSetQuantTable>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(JPEG_CComponentDispatch, kRoutines);

}  // namespace kv::jpeg
