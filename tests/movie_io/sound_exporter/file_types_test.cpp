#include "movie_io/sound_exporter/file_types.h"

#include <gmock/gmock.h>

#include "support/host_test.h"

namespace kv::test {
namespace {

using SoundFileTypes = HostTest;

// A sound resource holds linear sound of 16 bits as signed samples and of 8 bits as offset ones, of two
// channels at most; narrower sizes it keeps as they come, and any other coding becomes 16-bit linear.
TEST_F(SoundFileTypes, ResourcesHoldLinearSoundOf16BitsOr8OrTheSizeItCameIn) {
  struct Case {
    AudioStreamFormat given;
    AudioStreamFormat fitted;
  };
  constexpr uint32_t kFloat = kPcmIsFloat | kPcmIsPacked;
  constexpr uint32_t kBig = kPcmIsBigEndian | kPcmIsSignedInteger | kPcmIsPacked;
  constexpr uint32_t kLittle = kPcmIsSignedInteger | kPcmIsPacked;
  const Case cases[] = {
      {{22050, kLinearPcmFormat, kBig, 4, 1, 4, 2, 16}, {22050, kLinearPcmFormat, kBig, 4, 1, 4, 2, 16}},
      {{22050, kLinearPcmFormat, kFloat, 24, 1, 24, 6, 32},
       {22050, kLinearPcmFormat, kLittle, 4, 1, 4, 2, 16}},
      {{22050, kLinearPcmFormat, kFloat | kPcmIsBigEndian, 16, 1, 16, 2, 64},
       {22050, kLinearPcmFormat, kBig, 4, 1, 4, 2, 16}},
      {{22050, kLinearPcmFormat, kLittle, 6, 1, 6, 2, 24},
       {22050, kLinearPcmFormat, kLittle, 4, 1, 4, 2, 16}},
      // Flags that the rule leaves alone stay, but for samples apart, which a resource never holds.
      {{22050, kLinearPcmFormat, kPcmIsFloat | kPcmIsNonInterleaved | 0x10 | 0x40, 4, 1, 4, 2, 32},
       {22050, kLinearPcmFormat, kLittle | 0x10 | 0x40, 4, 1, 4, 2, 16}},
      {{22050, kLinearPcmFormat, kPcmIsBigEndian | kPcmIsNonInterleaved | kPcmIsSignedInteger, 2, 1, 2, 2,
        16},
       {22050, kLinearPcmFormat, kBig, 4, 1, 4, 2, 16}},
      {{22050, kLinearPcmFormat, kBig, 2, 1, 2, 2, 8},
       {22050, kLinearPcmFormat, kPcmIsBigEndian | kPcmIsPacked, 2, 1, 2, 2, 8}},
      {{8000, kLinearPcmFormat, kPcmIsPacked, 1, 1, 1, 1, 8},
       {8000, kLinearPcmFormat, kPcmIsPacked, 1, 1, 1, 1, 8}},
      {{22050, kLinearPcmFormat, kBig, 3, 1, 3, 2, 12}, {22050, kLinearPcmFormat, kBig, 3, 1, 3, 2, 12}},
      {{22050, kLinearPcmFormat, kLittle, 6, 1, 6, 4, 12},
       {22050, kLinearPcmFormat, kLittle, 3, 1, 3, 2, 12}},
      {{11025, kLinearPcmFormat, kBig, 1, 1, 1, 2, 4}, {11025, kLinearPcmFormat, kBig, 1, 1, 1, 2, 4}},
      {{22050, "VOX3"_4cc, 0, 2, 6, 2, 1, 0}, {22050, "VOX3"_4cc, 0, 2, 6, 2, 1, 0}},
      {{22050, "ima4"_4cc, 0, 68, 64, 0, 2, 0}, {22050, "ima4"_4cc, 0, 68, 64, 0, 2, 0}},
      {{44100, "olac"_4cc, 1, 0, 4096, 0, 2, 0}, {44100, kLinearPcmFormat, kBig, 4, 1, 4, 2, 16}},
  };
  for (const SoundFileType type : {SoundFileType::SystemSound, SoundFileType::Resource}) {
    for (const Case& row : cases) {
      const AudioStreamFormat& given = row.given;
      SCOPED_TRACE(FourCCText(given.format) + " " + std::to_string(given.bitsPerChannel) + " bits, flags " +
                   std::to_string(given.formatFlags) + ", " + std::to_string(given.channelsPerFrame));
      EXPECT_EQ(FitFormatToFileType(type, given), row.fitted);
    }
  }
}

}  // namespace
}  // namespace kv::test
