// JPEG reading on libjpeg-turbo, through libjpeg's own interface, which decodes every sampling that T.81
// allows. Each stream is read alone, as a file of its own: libjpeg keeps the tables of one stream for the
// next, as an abbreviated stream wants, but a Motion-JPEG frame that leaves out its Huffman tables takes the
// standard ones and never those of the frame before it, so each frame is read by an object of its own. The
// pixels are those that libjpeg gives by default, as its own command-line decoder does.
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

// After the declarations that it takes for granted.
#include <jpeglib.h>

#include "platform/jpeg_structure.h"
#include "platform/platform.h"

namespace kv {
namespace {

// Damaged progressive data can ask for endless scans; no picture needs more than this.
constexpr int kMostScans = 500;
// More than the rows of one MCU at any sampling.
constexpr JDIMENSION kRowsPerRead = 32;

// libjpeg ends in its error routine, which must not return: it jumps back to where reading started.
struct Decompression {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf failed{};
};

[[noreturn]] void Fail(j_common_ptr common) {
  std::longjmp(static_cast<Decompression*>(common->client_data)->failed, 1);
}

// A warning means damaged data that libjpeg would conceal (a cut scan, a corrupt code), and such a frame is
// refused like any other that does not read whole. Other messages are traces.
void OnMessage(j_common_ptr common, int level) {
  if (level < 0) Fail(common);
}

void OnProgress(j_common_ptr common) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMostScans) Fail(common);
}

// BadCodecData for anything that does not read whole at most that size. Nothing here may need destroying
// when libjpeg jumps out of it.
Status Decompress(Decompression& d, ByteSpan stream, int mostWidth, int mostHeight,
                  std::vector<uint8_t>& pixels, RgbaImage& image) {
  if (setjmp(d.failed) != 0) return Status::BadCodecData;
  jpeg_mem_src(&d.info, stream.data(),
               static_cast<unsigned long>(stream.size()));  // NOLINT(google-runtime-int)
  jpeg_read_header(&d.info, TRUE);
  if (d.info.image_width > static_cast<JDIMENSION>(mostWidth) ||
      d.info.image_height > static_cast<JDIMENSION>(mostHeight))
    return Status::BadCodecData;
  d.info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d.info);
  const size_t rowBytes = size_t{4} * d.info.output_width;
  try {
    pixels.resize(rowBytes * d.info.output_height);
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory;
  }
  // Several rows to a call, so that libjpeg upsamples straight into them.
  std::array<JSAMPROW, kRowsPerRead> rows{};
  while (d.info.output_scanline < d.info.output_height) {
    const JDIMENSION count =
        std::min<JDIMENSION>(kRowsPerRead, d.info.output_height - d.info.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.data() + rowBytes * (d.info.output_scanline + i);
    jpeg_read_scanlines(&d.info, rows.data(), count);
  }
  jpeg_finish_decompress(&d.info);
  image = {pixels.data(), static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height)};
  return Status::Ok;
}

}  // namespace

JpegReader::~JpegReader() = default;

Result<RgbaImage> JpegReader::read(ByteSpan stream, int mostWidth, int mostHeight) {
  if (!IsWellFormedJpeg(stream)) return Status::BadCodecData;
  Decompression d;
  d.info.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = Fail;
  d.errors.emit_message = OnMessage;
  d.progress.progress_monitor = OnProgress;
  d.info.client_data = &d;
  // Making the object fails only for want of memory.
  if (setjmp(d.failed) != 0) {
    jpeg_destroy_decompress(&d.info);
    return Status::OutOfMemory;
  }
  jpeg_create_decompress(&d.info);
  d.info.progress = &d.progress;
  RgbaImage image{};
  const Status status = Decompress(d, stream, mostWidth, mostHeight, pixels_, image);
  jpeg_destroy_decompress(&d.info);
  KV_TRY(status);
  return image;
}

}  // namespace kv
