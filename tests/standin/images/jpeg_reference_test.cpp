// What libjpeg-turbo itself, with its warnings taken as errors, says of the damaged Motion-JPEG frames that
// the stand-in's readers must refuse on every target.
#include <turbojpeg.h>

#include "support/damaged_jpeg_movies.h"
#include "support/host_test.h"
#include "support/movie_frames.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

constexpr int kSeedWidth = 48;
constexpr int kSeedHeight = 32;

// A frame is refused when libjpeg-turbo cannot read it whole, or when it does not fill the seeds' pictures.
bool LibjpegRefuses(ByteSpan frame) {
  const tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const auto size = static_cast<unsigned long>(frame.size());
  bool refused =
      tjDecompressHeader3(decoder, frame.data(), size, &width, &height, &subsampling, &colorspace) != 0 ||
      width != kSeedWidth || height != kSeedHeight;
  if (!refused) {
    std::vector<uint8_t> pixels(size_t{4} * width * height);
    refused = tjDecompress2(decoder, frame.data(), size, pixels.data(), width, 4 * width, height, TJPF_RGBA,
                            TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0;
  }
  tjDestroy(decoder);
  return refused;
}

using DamagedJpegHeaders = HostTest;

// The stand-in refuses the copies that the verdicts say are refused, and libjpeg-turbo refuses them too, but
// for two: it takes arithmetic conditioning tables numbered up to 15, where the standard numbers them 0 to 3.
TEST_F(DamagedJpegHeaders, AreRefusedAsLibjpegRefusesThem) {
  const std::vector<HeaderDamagedMovie> movies = HeaderDamagedMovies();
  ASSERT_EQ(movies.size(), kHeaderDamageVerdicts.size());
  const ScratchFolder folder;
  int outsideItsRange = 0;
  for (size_t index = 0; index < movies.size(); ++index) {
    SCOPED_TRACE(movies[index].name);
    const bool refused = kHeaderDamageVerdicts[index] != '.';
    EXPECT_THAT(FramesOfMovie(folder, movies[index].movie, 1),
                ::testing::ElementsAre(refused ? Status::BadCodecData : Status::Ok));
    if (LibjpegRefuses(movies[index].firstFrame())) {
      EXPECT_TRUE(refused);
    } else if (refused) {
      ++outsideItsRange;
      EXPECT_TRUE(movies[index].name.starts_with("jpeg_arithmetic"));
    }
  }
  EXPECT_EQ(outsideItsRange, 2);
}

}  // namespace
}  // namespace kv::test
