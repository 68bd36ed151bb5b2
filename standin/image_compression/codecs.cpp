/*
 * Finds, opens and describes codecs, and serves the calls that compression and decompression
 * sequences have in common. A caller's choice of codec goes through CodecInstance::Open, which
 * falls back on a lookup by type and opens an instance only where the caller has none open. The
 * size and time queries hold such an instance for the length of one call. Sequences are handled
 * through their shared base, whose virtual poll and destructor let one routine serve both kinds.
 * Ending a sequence polls it first, so a waiting completion is delivered while the sequence still
 * exists.
 */
#include "standin/image_compression/codecs.h"

#include <atomic>
#include <thread>

#include "base/byte_reader.h"
#include "standin/component_manager/registry.h"
#include "standin/core/services.h"

namespace kv {

// Both kinds of sequence draw from one atomic counter, so ids differ across threads as well, until
// 32 bits wrap around. Counting starts at 1.
ImageSequenceRecord::ImageSequenceRecord() {
  static std::atomic<uint32_t> nextId = 1;
  id = nextId++;
}

namespace standin {
namespace {

// A codec type of 0 finds nothing, and the registry is not even asked.
Component FindCodecOf(FourCC componentType, FourCC codecType) {
  return codecType != 0 ? HostFindNextComponent({}, {componentType, codecType}) : Component();
}

// Either pointer may be null for a kind that is of no interest. Both lookups are made regardless,
// so one result can be filled in although the answer is NoCodec for lack of the other.
Status FindCodec(FourCC codecType, Component* compressor, Component* decompressor) {
  if (compressor) *compressor = FindCodecOf(kImageCompressorType, codecType);
  if (decompressor) *decompressor = FindCodecOf(kImageDecompressorType, codecType);
  return (compressor && !*compressor) || (decompressor && !*decompressor) ? Status::NoCodec : Status::Ok;
}

// The compressor's name is preferred; the decompressor's serves where no registered compressor is
// found.
Status GetCodecName(FourCC codecType, PString31* name) {
  for (const FourCC componentType : {kImageCompressorType, kImageDecompressorType}) {
    if (const auto registration = RegistrationOf(FindCodecOf(componentType, codecType))) {
      *name = PString31(registration->name);
      return Status::Ok;
    }
  }
  return Status::NoCodec;
}

Status GetMaxCompressedSize(PixelMapHandle source, const Rect* rect, int16_t depth, uint32_t quality,
                            FourCC codecType, ComponentInstance codec, int32_t* size) {
  // The source may be missing as long as a rectangle gives the size.
  if (!size || (!rect && !source)) return Status::BadParameter;
  KV_TRY_ASSIGN(const CodecInstance compressor, CodecInstance::Open(kImageCompressorType, codecType, codec));
  KV_TRY_ASSIGN(const CodecInfoRecord info, CodecInfoOf(compressor));
  const Rect area = rect ? *rect : RecordOf<PixelMapRecord>(source).bounds;
  // The depth goes through the same choice as at the start of a sequence, so the limit is for the
  // depth that would be used, also when the caller passes 0.
  return ImageCompressorGetMaxCompressionSize(compressor, source, &area, ChooseDepth(info, depth, source),
                                              quality, size);
}

// Unlike the size query, this one hands rectangle and depth to the compressor as they came, a null
// rectangle and a depth of 0 included.
Status GetCompressionTime(PixelMapHandle source, const Rect* rect, int16_t depth, FourCC codecType,
                          ComponentInstance codec, uint32_t* spatialQuality, uint32_t* temporalQuality,
                          uint32_t* time) {
  KV_TRY_ASSIGN(const CodecInstance compressor, CodecInstance::Open(kImageCompressorType, codecType, codec));
  return ImageCompressorGetCompressionTime(compressor, source, rect, depth, spatialQuality, temporalQuality,
                                           time);
}

// Reads the colour space signature, which an ICC header keeps at byte 16 in big-endian order. A
// depth of 40 calls for "GRAY" and one of 24 for "RGB ". The verdict is in `usable`; the status is
// Ok either way.
Status CheckColorProfile(const uint8_t* profile, size_t size, int16_t depth, bool* usable) {
  constexpr size_t kColorSpaceOffset = 16;
  ByteReader header({profile, size});
  header.skip(kColorSpaceOffset);
  *usable = header.big<FourCC>() == (IsGrayDepth(depth) ? "GRAY"_4cc : "RGB "_4cc);
  return Status::Ok;
}

// The record is copied, so the caller's need not outlive the call. Null and kDefaultProgress both
// leave the sequence without a progress routine.
Status SetProgress(ImageSequence sequence, const CodecProgress* progress) {
  if (!sequence) return Status::BadParameter;
  sequence->progress = progress && progress != kDefaultProgress ? *progress : CodecProgress();
  return Status::Ok;
}

Status Poll(ImageSequence sequence) {
  if (!sequence) return Status::BadParameter;
  sequence->poll();
  return Status::Ok;
}

// Poll also does the null check here. It has to come before the deletion, as the completion is
// stored in the sequence.
Status End(ImageSequence sequence) {
  KV_TRY(Poll(sequence));
  delete sequence;
  return Status::Ok;
}

const Services kServices{
    Serve(HostFindCodec, FindCodec),
    Serve(HostGetCodecNameForType, GetCodecName),
    Serve(HostGetMaxCompressedSize, GetMaxCompressedSize),
    Serve(HostGetCompressionTime, GetCompressionTime),
    Serve(HostSetSequenceProgressProc, SetProgress),
    Serve(HostPollImageSequence, Poll),
    Serve(HostEndImageSequence, End),
    Serve(HostCheckColorProfileForDepth, CheckColorProfile),
    Serve(HostYield, [] { std::this_thread::yield(); }),
};

}  // namespace

// Ends with an instance in one of two ways: the caller's open one is borrowed and left open, or a
// component is opened and owned by the result.
Result<CodecInstance> CodecInstance::Open(FourCC componentType, FourCC codecType, ComponentInstance codec) {
  CodecInstance opened;
  // Settings may name a codec by a wish, such as -1 for the fastest, or by an identifier from another run.
  const ComponentMatchRecord named = DescribeComponent(codec);
  // A codec that does not describe itself as the wanted type is replaced by a lookup. With a codec
  // type of 0 any codec of the right component type will do, but then there is nothing to look up
  // if it does not match.
  if (named.type != componentType || (codecType != 0 && named.subtype != codecType))
    codec = FindCodecOf(componentType, codecType);
  if (!codec) return Status::NoCodec;

  if (!IsOpenInstance(codec)) {
    KV_TRY_ASSIGN(opened.owned_, OpenComponent(Component{codec.id}));
    codec = opened.owned_;
  }
  opened.instance_ = codec;
  return opened;
}

// Only lack of memory is passed on. A codec that fails in another way counts as one without
// information, so callers can read the record after any Ok.
Result<CodecInfoRecord> CodecInfoOf(ComponentInstance codec) {
  CodecInfoRecord info;
  const Status status = ImageCodecGetCodecInfo(codec, &info);
  if (status == Status::OutOfMemory) return status;
  return info;
}

// Takes the first offered depth that is deep enough. A wish for gray may be met in colour, but a
// wish for colour never by a gray depth, unless nothing else is offered. Wanting 16 from a codec
// that offers 8 and 32 passes over 8 and gives 32.
int16_t ChooseDepth(const CodecInfoRecord& info, int16_t wanted, PixelMapHandle source) {
  if (wanted == 0) {
    const PixelFormat format = source ? RecordOf<PixelMapRecord>(source).format() : pixel_format::kRgb24;
    wanted = static_cast<int16_t>(format <= pixel_format::kGray8 ? format : pixel_format::kRgb24);
  }
  // Gray before colour, and each from shallow to deep.
  using Info = CodecInfoRecord;
  constexpr std::pair<int16_t, uint32_t> kDepths[] = {
      {33, Info::kGray1},   {34, Info::kGray2},   {36, Info::kGray4},  {40, Info::kGray8},
      {1, Info::kDepth1},   {2, Info::kDepth2},   {4, Info::kDepth4},  {8, Info::kDepth8},
      {16, Info::kDepth16}, {24, Info::kDepth24}, {32, Info::kDepth32}};
  // With no depth flags at all the wish itself is returned. If all offers are too shallow, the
  // last one seen wins: wanting 32 where 40 and 24 are offered gives 24, because colour comes
  // after gray.
  int16_t deepest = wanted;
  for (const auto& [depth, flag] : kDepths) {
    if (!(info.formatFlags & flag)) continue;
    if (BitsOfDepth(depth) >= BitsOfDepth(wanted) && (IsGrayDepth(wanted) || !IsGrayDepth(depth)))
      return depth;
    deepest = depth;
  }
  return deepest;
}

Resource CodecInfo(int16_t id, std::string_view name, uint32_t formatFlags, uint32_t compressionFlags) {
  const CodecInfoRecord info{PString31(name), 1, 1, kMakerCode, 0, compressionFlags, formatFlags};
  // The record's memory is the resource's content, so changing its layout changes the resource.
  // The cast compiles only while the record is trivially copyable.
  const auto bytes = std::bit_cast<std::array<uint8_t, sizeof info>>(info);
  return {kCodecInfoResourceType, id, {bytes.begin(), bytes.end()}, 1};
}

}  // namespace standin
}  // namespace kv
