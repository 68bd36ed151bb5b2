// Our side of the rows that measure a video codec through the host.
#pragma once

#include <functional>

#include "support/comparison.h"
#include "support/video_coding.h"

namespace kv::bench {

// Compresses the first frames of the clip as one sequence. The label gives the size and, where the host can
// decompress the format, the PSNR.
Work Compressing(const test::VideoCoding& coding, const test::Clip& clip, int frameCount);

// Decompresses those frames into a world of the given format.
Work Decompressing(const test::VideoCoding& coding, const test::Clip& clip, int frameCount,
                   PixelFormat format);

// Decompresses the frames that `makeVideo` answers, likewise.
Work Decompressing(std::function<test::CodedVideo()> makeVideo, PixelFormat format);

// Transcodes those frames into the given type, one sequence for all.
Work Transcoding(std::function<test::CodedVideo()> makeVideo, FourCC codecType);

}  // namespace kv::bench
