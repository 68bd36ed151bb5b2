/*
 * Flattens pictures to raw planar bytes and runs coded pictures through ffmpeg, so that a test can
 * compare the two byte for byte, and reads an H.263 picture header bit by bit. Mismatches are
 * recorded as gtest expectations that do not stop the function, so results come back even after a
 * failure.
 */
#include "streams.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/bit_reader.h"
#include "h26x/common/colour_conversion.h"
#include "support/outside_tools.h"

namespace kv::test {

Bytes PlanesOf(const h26x::YuvPicture& picture) {
  Bytes planes;
  for (const h26x::EncoderPlane<uint8_t>* plane : {&picture.y, &picture.cb, &picture.cr}) {
    for (int y = 0; y < plane->height(); ++y)
      planes.insert(planes.end(), plane->row(y), plane->row(y) + plane->width());
  }
  return planes;
}

std::vector<Bytes> DecodeWithFfmpeg(const std::string& codec, h26x::PictureFormat format,
                                    const std::vector<Bytes>& pictures) {
  const ScratchFolder folder;
  for (size_t i = 0; i < pictures.size(); ++i)
    WriteFile(folder.file(std::to_string(i) + ".bin"), pictures[i]);
  const ProgramRun run = RunFfmpeg("-f image2 -c:v " + codec + " -i " + folder.file("%d.bin") +
                                   " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
  EXPECT_TRUE(run.succeeded);

  // H.261 has no picture types, so ffmpeg says this of every stream.
  std::istringstream errors(run.errors);
  for (std::string line; std::getline(errors, line);) {
    // Repeated messages are folded by ffmpeg into a line that ends in " times", so that ending is
    // let through too, but for h261 alone.
    const bool expected = line.ends_with("first frame is no keyframe") || line.ends_with(" times");
    EXPECT_TRUE(codec == "h261" && expected) << line;
  }

  const size_t size = format.lumaSamples() * 3 / 2;
  EXPECT_EQ(run.output.size(), pictures.size() * size);
  std::vector<Bytes> decoded(pictures.size());
  // If ffmpeg puts out too little, this bound keeps the copy inside the output, and the pictures
  // beyond it stay empty.
  for (size_t i = 0; i < decoded.size() && (i + 1) * size <= run.output.size(); ++i) {
    decoded[i].assign(run.output.data() + i * size, run.output.data() + (i + 1) * size);
  }
  return decoded;
}

Bytes SourcePlanes(const Picture& picture, h26x::PictureFormat format) {
  h26x::YuvPicture planes(format);
  h26x::ConvertToYuv420(SourceOf(picture), planes);
  return PlanesOf(planes);
}

H263Header::H263Header(ByteSpan picture) {
  BitReader bits(picture);
  // Sixteen zeros, a one and five more zeros. Each read moves the reader on, so the reads must
  // stay in bitstream order.
  EXPECT_EQ(bits.get(22), 0x20u);
  temporalReference = bits.get(8);
  EXPECT_EQ(bits.get(5), 0x10u);
  format = bits.get(3);
  intra = !bits.getBit();
  unrestrictedVectors = bits.getBit();
  EXPECT_EQ(bits.get(3), 0u);
  quantiser = bits.get(5);
}

}  // namespace kv::test
