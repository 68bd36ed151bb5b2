/*
 * Registers a fake image compressor and answers its component calls from one script object. The
 * constructor publishes that object through a file-wide pointer, and the routine table maps each
 * selector to a routine. Settings flow from the script to the caller, while marks and the frame
 * count flow back for a test to read. State that belongs to one opened instance, such as the last
 * pixel, lives in its Globals.
 */
#include "scripted_codec.h"

#include <algorithm>

#include "host/properties.h"
#include "host/routine_table.h"
#include "standin/controls.h"
#include "standin/sessions/multi_pass_codec.h"

namespace kv::test {
namespace {

using namespace standin;

// The routines use it unchecked, so the object must outlive the calls made to its codec.
ScriptedCodec* script = nullptr;

struct Globals {
  ComponentInstance self;
  size_t pass = 0;
  bool busy = false;
  uint32_t lastPixel = 0;
};

Status GetInfo(CodecInfoRecord* info) {
  *info = {.compressionFlags = CodecInfoRecord::kMultiPass, .formatFlags = CodecInfoRecord::kDepth32};
  return Status::Ok;
}

Status GetMaxSize(PixelMapHandle, const Rect*, int16_t, uint32_t, int32_t* size) {
  *size = 4;
  return Status::Ok;
}

Status PreCompress(CompressBandParams& params) {
  params.capabilities->wantedPixelSize = 32;
  return script->esds.empty() ? Status::Ok : AddImageExtension(params.description, "esds"_4cc, script->esds);
}

Status Compress(Globals& globals, CompressBandParams& params) {
  // A refused frame returns before the log is touched and so leaves no 'F'.
  if (params.frameNumber == script->failsAtFrame) return Status::CodecCannotDo;
  script->log += 'F';
  std::copy_n(params.source.baseAddress, 4, params.data);
  params.compressedSize = 4;
  if (script->describesFrameSize) ImageDescriptionOf(params.description).dataSize = 4;
  // The previous pixel starts at 0, so a first frame whose four bytes are all 0 already counts as
  // unchanged.
  const auto pixel = LoadBig<uint32_t>(params.data);
  params.similarity =
      std::exchange(globals.lastPixel, pixel) == pixel ? FixedFromInt(kUnchangedFrameSimilarity) : 0;
  return Status::Ok;
}

template <char Mark>
Status Log() {
  script->log += Mark;
  return Status::Ok;
}

Status Prepare(const uint64_t& frameCount, uint32_t* mode) {
  script->frameCount = frameCount;
  *mode = script->passModes.front();
  return Status::Ok;
}

// Takes two calls each time. The last mode of the script repeats.
Status Process(Globals& globals, bool* done, uint32_t* mode) {
  *done = std::exchange(globals.busy, !globals.busy);
  // With two modes, the second call moves pass to 1 and gives the second mode; the fourth moves it
  // to 2, which min brings back to 1. The list must not be empty, since size() - 1 would wrap.
  if (*done) *mode = script->passModes[std::min(++globals.pass, script->passModes.size() - 1)];
  return Status::Ok;
}

Status GetShare(FourCC, FourCC, uint32_t, void* value, uint32_t* size) {
  return script->passShare ? AnswerProperty(*script->passShare, value, size) : Status::NoSuchProperty;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, OpenWithInstanceStorage<Globals>>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentGetProperty, GetShare>,
    On<ImageCodecGetCodecInfo, GetInfo>,
    On<ImageCompressorGetMaxCompressionSize, GetMaxSize>,
    On<ImageCompressorPreCompress, PreCompress>,
    On<ImageCompressorBandCompress, Compress>,
    On<CompressorPrepareForPasses, Prepare>,
    On<CompressorBeginPass, Log<'('>>,
    On<CompressorNoteFrame, Log<'t'>>,
    On<CompressorEndPass, Log<')'>>,
    On<CompressorProcessBetweenPasses, Process>);
// clang-format on

}  // namespace

ScriptedCodec::ScriptedCodec(FourCC codecType) {
  script = this;
  StandInRegisterComponent({{kImageCompressorType, codecType, kMakerCode}}, DispatchComponentCall<kRoutines>);
}

}  // namespace kv::test
