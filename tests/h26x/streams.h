// Coded H.261 and H.263 streams, and what ffmpeg makes of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "h26x/common/frame.h"
#include "h26x/common/picture.h"
#include "support/test_pictures.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// The three planes, one after the other.
Bytes PlanesOf(const h26x::YuvPicture& picture);

// Feeds ffmpeg one picture per packet and answers the planes of each. Any complaint fails the test.
std::vector<Bytes> DecodeWithFfmpeg(const std::string& codec, h26x::PictureFormat format,
                                    const std::vector<Bytes>& pictures);

// The planes that an encoder makes of a picture before it codes them.
Bytes SourcePlanes(const Picture& picture, h26x::PictureFormat format);

inline h26x::SourceFrame SourceOf(const Picture& picture) {
  return {h26x::SourceLayout::Rgb32, picture.view()};
}

// The fields of an H.263 picture header.
struct H263Header {
  explicit H263Header(ByteSpan picture);

  int temporalReference;
  int format;
  bool intra;
  bool unrestrictedVectors;
  int quantiser;
};

}  // namespace kv::test
