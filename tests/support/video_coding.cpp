/*
 * Runs pictures through the host's image compressors and back. Pictures become worlds, either by
 * wrapping their memory or by copying into another pixel format, and a compressor turns worlds
 * into frames one at a time. It keeps the size of each frame, because the data rate control needs
 * to know how far recent frames overshot. Decompression draws each frame into one world and copies
 * it out as a picture.
 */
#include "support/video_coding.h"

#include "support/must.h"

namespace kv::test {
namespace {

// A world that is the picture itself.
OwnedWorld WorldOn(const Picture& picture) {
  // The world uses the picture's memory without a copy, so the picture must outlive it. Drawing
  // into the world writes the picture, which PictureIn relies on; other callers only read.
  OwnedWorld world;
  Must(HostCreateOffscreenWorldOnMemory(world.out(), pixel_format::kArgb,
                                        Rect::OfSize(picture.width, picture.height), nullptr,
                                        const_cast<uint8_t*>(picture.argb.data()), picture.rowBytes()));
  return world;
}

void CopyWorld(OffscreenWorld from, OffscreenWorld to) {
  Must(HostCopyPixels(PixelMapOf(from), PixelMapOf(to), PixelMapOf(from).bounds, PixelMapOf(to).bounds,
                      kCopyMode));
}

// What the last second passed the limit by, with the time before the first frame taken as exactly on target.
int32_t Overrun(const DataRateParams& rate, std::span<const int32_t> sizes) {
  if (rate.frameDuration <= 0) return 0;
  int64_t overrun = 0;
  // With 40 ms a frame, the last 25 sizes count. At 100000 bytes a second each may take 4000, so
  // 25 frames of 4100 give an overrun of 2500; smaller frames make it negative.
  for (const int32_t size : sizes.last(std::min<size_t>(sizes.size(), 1000 / rate.frameDuration))) {
    overrun += size - int64_t{rate.dataRate} * rate.frameDuration / 1000;
  }
  return SaturateToInt32(overrun);
}

}  // namespace

OwnedWorld WorldWith(const Picture& picture, PixelFormat format, Handle colorTable) {
  OwnedWorld world = Must(NewWorld(format, Rect::OfSize(picture.width, picture.height), colorTable));
  // The temporary world lasts until the end of the statement, long enough for the copy.
  CopyWorld(WorldOn(picture).get(), world);
  return world;
}

Picture PictureIn(OffscreenWorld world) {
  Picture picture(PixelMapOf(world).bounds.width(), PixelMapOf(world).bounds.height());
  CopyWorld(world, WorldOn(picture).get());
  return picture;
}

// The source supplies only the pixel map that the sequence is set up for.
Result<VideoCompressor> VideoCompressor::Begin(const VideoCoding& coding, OffscreenWorld source) {
  const PixelMapHandle map = HostGetOffscreenWorldPixelMap(source);
  VideoCompressor made;
  made.coding_ = coding;
  int32_t maxSize = 0;
  KV_TRY(HostGetMaxCompressedSize(map, nullptr, coding.depth, coding.spatialQuality, coding.codecType,
                                  coding.codec, &maxSize));
  // Room for the largest frame the codec may produce, allocated once and reused by every compress
  // call.
  made.buffer_.resize(maxSize);
  KV_TRY_ASSIGN(made.description_, NewHandle());
  KV_TRY(HostBeginCompressionSequence(
      made.sequence_.out(), map, nullptr, coding.depth, coding.codecType, coding.codec, coding.spatialQuality,
      coding.temporalQuality, coding.keyFrameRate, coding.colorTable, coding.callFlags, made.description_));
  KV_TRY(HostSetSequencePreferredPacketSize(made.sequence_, coding.packetSize));
  return made;
}

Result<CodedFrame> VideoCompressor::compress(OffscreenWorld source, uint16_t callFlags) {
  if (coding_.dataRate) {
    // Refreshed ahead of each frame, so that the codec can make up for what the earlier ones
    // overspent.
    coding_.dataRate->dataOverrun = Overrun(*coding_.dataRate, sizes_);
    KV_TRY(HostSetSequenceDataRateParams(sequence_, &*coding_.dataRate));
  }
  int32_t size = 0;
  uint8_t similarity = 0;
  KV_TRY(HostCompressSequenceFrame(sequence_, HostGetOffscreenWorldPixelMap(source), nullptr,
                                   callFlags | coding_.callFlags, buffer_.data(), &size, &similarity,
                                   nullptr));
  // Only frames that succeeded enter the history. The bytes are copied out because the next frame
  // overwrites the buffer.
  sizes_.push_back(size);
  return CodedFrame{{buffer_.data(), buffer_.data() + size}, similarity};
}

Result<CodedFrame> VideoCompressor::compress(const Picture& picture, uint16_t callFlags) {
  // ARGB pictures are wrapped as they are; other formats need a converted copy. Either world lives
  // until the frame is compressed.
  const OwnedWorld source = coding_.sourceFormat == pixel_format::kArgb
                                ? WorldOn(picture)
                                : WorldWith(picture, coding_.sourceFormat);
  return compress(source, callFlags);
}

size_t CodedVideo::totalBytes() const {
  size_t total = 0;
  for (const CodedFrame& frame : frames) total += frame.bytes.size();
  return total;
}

CodedVideo CompressVideo(const VideoCoding& coding, std::span<const Picture> pictures) {
  // A blank world sets up the sequence with the first picture's size, so there must be at least
  // one picture.
  const OwnedWorld shape =
      Must(NewWorld(coding.sourceFormat, Rect::OfSize(pictures.front().width, pictures.front().height)));
  VideoCompressor compressor = Must(VideoCompressor::Begin(coding, shape));
  CodedVideo video;
  for (const Picture& picture : pictures) video.frames.push_back(Must(compressor.compress(picture)));
  // The compressor and its description end with this function, so the video gets a duplicate,
  // taken after the last frame.
  video.description = Must(DuplicateHandle(compressor.description()));
  return video;
}

std::vector<Picture> DecompressVideo(const CodedVideo& video, PixelFormat format) {
  const OwnedWorld world = Must(NewWorld(format, ImageDescriptionOf(video.description).bounds()));
  OwnedImageSequence sequence;
  Must(HostBeginDecompressionSequence(sequence.out(), video.description, world, nullptr, kCopyMode,
                                      kMaxQuality, {}));
  std::vector<Picture> pictures;
  // Frames go in coding order, as a frame that is not a key builds on those before it. The world
  // is redrawn each time, so its picture is copied out at once.
  for (const CodedFrame& frame : video.frames) {
    Must(HostDecompressSequenceFrame(sequence, frame.bytes.data(), static_cast<int32_t>(frame.bytes.size())));
    pictures.push_back(PictureIn(world));
  }
  return pictures;
}

double MeanPsnr(std::span<const Picture> a, std::span<const Picture> b) {
  // Unequal counts or no pictures at all give 0, which also keeps the division from having a zero
  // divisor.
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += Psnr(a[i], b[i]);
  return sum / static_cast<double>(a.size());
}

}  // namespace kv::test
