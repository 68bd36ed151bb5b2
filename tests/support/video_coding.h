// Compressing and decompressing generated pictures through the host, as a client would. Whatever answers no
// status throws when it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/image_compression.h"
#include "support/test_pictures.h"

namespace kv::test {

// A new world with the picture in the given format, and the way back.
OwnedWorld WorldWith(const Picture& picture, PixelFormat format = pixel_format::kArgb,
                     Handle colorTable = nullptr);
Picture PictureIn(OffscreenWorld world);

struct VideoCoding {
  FourCC codecType = 0;
  ComponentInstance codec;  // an instance with settings of its own; none for the default
  int16_t depth = 24;
  uint32_t spatialQuality = kNormalQuality;
  uint32_t temporalQuality = kNormalQuality;
  int32_t keyFrameRate = 0;
  uint16_t callFlags = 0;
  std::optional<DataRateParams> dataRate;  // its overrun is kept up to date, over the last second
  uint32_t packetSize = 0;
  PixelFormat sourceFormat = pixel_format::kArgb;
  Handle colorTable = nullptr;
};

struct CodedFrame {
  bool isKey() const { return similarity == kKeyFrameSimilarity; }
  bool operator==(const CodedFrame&) const = default;

  std::vector<uint8_t> bytes;
  uint8_t similarity = 0;
};

// A compression sequence whose buffer has exactly the maximum size that the codec answers.
class VideoCompressor {
 public:
  // Looks only at the size and format of `source`. Answers the failure of the first step that fails.
  static Result<VideoCompressor> Begin(const VideoCoding& coding, OffscreenWorld source);

  Result<CodedFrame> compress(OffscreenWorld source, uint16_t callFlags = 0);
  Result<CodedFrame> compress(const Picture& picture, uint16_t callFlags = 0);

  ImageSequence sequence() const { return sequence_; }
  Handle description() const { return description_; }

 private:
  VideoCoding coding_;
  OwnedHandle description_;
  OwnedImageSequence sequence_;
  std::vector<uint8_t> buffer_;
  std::vector<int32_t> sizes_;
};

struct CodedVideo {
  size_t totalBytes() const;

  OwnedHandle description;
  std::vector<CodedFrame> frames;
};

CodedVideo CompressVideo(const VideoCoding& coding, std::span<const Picture> pictures);

// Through a world of the given format, at the description's size and the highest accuracy.
std::vector<Picture> DecompressVideo(const CodedVideo& video, PixelFormat format = pixel_format::kArgb);

// The mean over the pairs; 0 when the counts differ.
double MeanPsnr(std::span<const Picture> a, std::span<const Picture> b);

}  // namespace kv::test
