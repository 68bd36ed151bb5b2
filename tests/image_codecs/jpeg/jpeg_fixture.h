// A JPEG compressor instance, and libjpeg-turbo as the judge of its streams.
#pragma once

#include <turbojpeg.h>

#include <map>

#include "base/byte_reader.h"
#include "host/atom_containers.h"
#include "host/jpeg_compressor.h"
#include "support/host_test.h"
#include "support/video_coding.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// A warning fails the test.
inline Picture DecodeOutside(ByteSpan stream) {
  // The deleter frees the decoder on every way out of the function.
  const std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, sampling = 0, colorSpace = 0;
  // The header is read first because its dimensions decide how large the picture buffer must be.
  EXPECT_EQ(tjDecompressHeader3(decoder.get(), stream.data(), stream.size(), &width, &height, &sampling,
                                &colorSpace),
            0);
  Picture picture(width, height);
  // A pitch of 0 stands for tightly packed rows.
  EXPECT_EQ(tjDecompress2(decoder.get(), stream.data(), stream.size(), picture.argb.data(), width, 0, height,
                          TJPF_ARGB, TJFLAG_ACCURATEDCT),
            0)
      << tjGetErrorStr2(decoder.get());
  return picture;
}

// The payloads of the segments before the scan, joined by marker.
inline std::map<uint8_t, Bytes> Segments(ByteSpan stream) {
  std::map<uint8_t, Bytes> segments;
  // The first two bytes are the start-of-image marker, which has no length field.
  ByteReader in(stream.subspan(2));
  while (!segments.contains(0xDA) && in.byte() == 0xFF) {
    Bytes& joined = segments[in.byte()];
    // The stored length counts its own two bytes, so the payload is two shorter.
    const ByteSpan payload = in.bytes(in.big<uint16_t>() - 2);
    joined.insert(joined.end(), payload.begin(), payload.end());
  }
  return segments;
}

// Owns one open compressor, so settings made with set() remain in force for every later
// compression through the same object.
class JpegCodec {
 public:
  explicit JpegCodec(FourCC type = "jpeg"_4cc) : instance_(Must(OpenDefault(kImageCompressorType, type))) {}

  operator ComponentInstance() const { return instance_; }

  // Wraps a single atom in a container of its own, so settings can be changed one at a time.
  void set(FourCC type, const Bytes& data) const {
    const OwnedAtomContainer settings = Must(NewAtomContainer());
    Must(AtomRef(settings).addData(type, data));
    Must(ImageCompressorSetSettings(instance_, settings));
  }

  CodedVideo video(const Picture& picture, VideoCoding coding = {}) const {
    // The caller's coding is a copy, and its codec is always replaced by this instance.
    coding.codec = instance_;
    return CompressVideo(coding, {&picture, 1});
  }

  Bytes compress(const Picture& picture, const VideoCoding& coding = {}) const {
    return video(picture, coding).frames[0].bytes;
  }

  // Into a buffer of exactly this size, which is flushed or has to hold it all.
  Result<Bytes> compressInto(int32_t bufferSize, bool flushes, const Picture& picture,
                             const CodecProgress& progress = {}) const {
    Bytes buffer(bufferSize);
    Bytes flushed;
    // The lambda captures nothing, so it converts to a plain procedure pointer; the destination
    // vector travels in the reference constant.
    const auto collect = [](const uint8_t* data, int32_t count, RefCon to) -> ShortStatus {
      static_cast<Bytes*>(to)->insert(static_cast<Bytes*>(to)->end(), data, data + count);
      return Status::Ok;
    };
    const CodecFlush flush{{collect, &flushed}};
    const OwnedWorld source = WorldWith(picture);
    const OwnedHandle description = Must(NewHandle());
    // The codec type is 0 because the open instance is passed instead. A failure returns its
    // status at once, without any bytes.
    KV_TRY(HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 24, kNormalQuality, 0, instance_,
                             nullptr, 0, bufferSize, flushes ? &flush : nullptr, &progress, description,
                             buffer.data()));
    Bytes& result = flushes ? flushed : buffer;
    // The description holds the frame's real size, so the unused end of the buffer is cut off.
    result.resize(ImageDescriptionOf(description).dataSize);
    return result;
  }

 private:
  OwnedComponent instance_;
};

}  // namespace kv::test
