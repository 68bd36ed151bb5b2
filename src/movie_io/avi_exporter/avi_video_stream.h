// The video stream of an AVI file: a source's frames, at one rate, compressed anew or copied.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "movie_io/avi_exporter/avi_exporter.h"
#include "movie_io/avi_exporter/avi_file.h"
#include "movie_io/avi_exporter/avi_headers.h"
#include "movie_io/common/video_decoder.h"

namespace kv {

// The transcoder lends each frame it makes until it is given back, which is before the transcoder ends.
struct GiveBackTranscoded {
  TranscodeSequence sequence = nullptr;
  void operator()(uint8_t* data) const { Ignore(HostDisposeTranscodedFrameData(sequence, data)); }
};

class AviVideoStream {
 public:
  explicit AviVideoStream(const ExportSourceRecord& source) : source_(source) {}

  // Reads the settings, from the saved state and then from the source.
  Status readSettings(const AviKindSettings& saved);

  // Makes the first frame, after which the size of the header is settled.
  Status begin(const AviExportGlobals& globals);

  bool finished() const { return finished_; }
  Status writeFrame(AviFile& file);

  const AviVideoHeader& header() const { return header_; }

 private:
  // Leaves the next frame in `frame_`, or finishes the stream.
  Status makeFrame();
  FrameSlots slots() const {
    return FrameSlots(header_.frameRate.rate, header_.frameRate.scale, source_.timeScale);
  }
  Status beginCompression();
  Status describeFrames(Handle description);
  void noteCodedSize();
  Status transcodeFrame();

  bool copiesSamples() const { return spatial_.codecType == 0; }

  ExportSourceRecord source_;
  SpatialSettings spatial_;
  TemporalSettings temporal_;
  DataRateSettings dataRate_;
  OwnedHandle codecSettings_;
  Fixed width_ = 0;  // 0 for the size of the first sample
  Fixed height_ = 0;
  AviVideoHeader header_;

  DescriptionWatch description_;
  std::optional<VideoDecoder> decoder_;
  OwnedComponent compressor_;
  OwnedTranscodeSequence transcoder_;
  OwnedHandle transcodedDescription_;
  std::unique_ptr<uint8_t, GiveBackTranscoded> transcoded_;

  std::optional<int64_t> end_;     // in the source's scale, when the source tells it
  std::optional<ByteSpan> frame_;  // made and not yet written
  bool isKeyFrame_ = false;
  bool finished_ = false;
};

}  // namespace kv
