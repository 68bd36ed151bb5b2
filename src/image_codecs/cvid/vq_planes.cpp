/*
 * Turns a strip's packed pixels into 16-bit planes and halves them with a small smoothing filter.
 * `read` converts row by row into luma and full-size chroma, then reduces the chroma to half size.
 * `reduceChroma` and `reduceLuma` work on what `read` left, so it must come first; they share
 * `scratch_`, which `read` makes large enough for these later steps too.
 */
#include "image_codecs/cvid/vq_planes.h"

#include <algorithm>

#include "base/byte_order.h"

namespace kv {
namespace {

using Samples = VQPlaneSet::Samples;

void Fit(Samples& plane, int width, int height) {
  if (plane.width() != width || plane.height() != height) plane = Samples(width, height);
}

void ConvertArgbRowToVQ(const uint8_t* row, int width, int16_t* __restrict y, int16_t* __restrict u,
                        int16_t* __restrict v) {
  for (int x = 0; x < width; ++x) {
    const auto pixel = LoadLittle<uint32_t>(row + 4 * x);
    const auto red = static_cast<int16_t>(pixel >> 8 & 0xFF);
    const auto green = static_cast<int16_t>(pixel >> 16 & 0xFF);
    const auto blue = static_cast<int16_t>(pixel >> 24);
    // Pure blue gives a luma of (255 + 3) / 7 = 36, U = 109 + 128 = 237 and V = -18 + 128 = 110.
    const auto luma =
        static_cast<int16_t>(static_cast<uint16_t>(2 * red + 4 * green + blue + (blue >> 6)) / 7);
    y[x] = luma;
    u[x] = static_cast<int16_t>(((blue - luma) >> 1) + 128);
    v[x] = static_cast<int16_t>(((red - luma) >> 1) + 128);
  }
}

// The samples are taken as they are, whatever their range.
template <uint8_t ChromaFlip>
void ConvertYuvRowToVQ(const uint8_t* row, int width, int16_t* __restrict y, int16_t* __restrict u,
                       int16_t* __restrict v) {
  for (int x = 0; x < width; x += 2, row += 4) {
    y[x] = row[0];
    y[x + 1] = row[2];
    // Two pixels share one U and one V. A flip of 0x80 turns signed chroma around 0 into samples
    // around 128: 0xFF, which is -1, becomes 127.
    u[x] = u[x + 1] = row[1] ^ ChromaFlip;
    v[x] = v[x + 1] = row[3] ^ ChromaFlip;
  }
}

// The weights 1, 3, 3 and 1 add up to 8, so a flat area keeps its value: four samples of 100 give
// 803 >> 3 = 100.
int16_t Filter(int before, int first, int second, int after) {
  return static_cast<int16_t>(static_cast<int16_t>(before + 3 * (first + second) + after + 3) >> 3);
}

void DownsampleVQRow(const int16_t* in, int16_t* __restrict out, int count) {
  const int last = count - 1;
  // Samples beyond an edge are taken to equal the edge sample. A single output has just two
  // inputs, so the second also stands in for the one after it.
  out[0] = Filter(in[0], in[0], in[1], in[last > 0 ? 2 : 1]);
  for (int i = 1; i < last; ++i) out[i] = Filter(in[2 * i - 1], in[2 * i], in[2 * i + 1], in[2 * i + 2]);
  if (last > 0) out[last] = Filter(in[2 * last - 1], in[2 * last], in[2 * last + 1], in[2 * last + 1]);
}

// Halves both sides. `scratch` is at least half as wide as `in`, and as high.
void DownsampleVQPlane(const Samples& in, Samples& out, Samples& scratch) {
  const int width = in.width() / 2;
  Fit(out, width, in.height() / 2);
  // Rows are filtered first and columns after, so an output sample blends 4 x 4 inputs.
  for (int y = 0; y < in.height(); ++y) DownsampleVQRow(in.row(y), scratch.row(y), width);
  for (int y = 0; y < out.height(); ++y) {
    const int16_t* before = scratch.row(std::max(2 * y - 1, 0));
    const int16_t* first = scratch.row(2 * y);
    const int16_t* second = scratch.row(2 * y + 1);
    const int16_t* after = scratch.row(std::min(2 * y + 2, in.height() - 1));
    int16_t* __restrict row = out.row(y);
    for (int x = 0; x < width; ++x) row[x] = Filter(before[x], first[x], second[x], after[x]);
  }
}

}  // namespace

void VQPlaneSet::read(PlaneView<const uint8_t> source, VQSourceFormat format) {
  for (Samples* plane : {&luma, &fullU_, &fullV_}) Fit(*plane, source.width, source.height);
  Fit(scratch_, source.width / 2, source.height);

  const auto convertRow = format == VQSourceFormat::Argb   ? ConvertArgbRowToVQ
                          : format == VQSourceFormat::Yuvs ? ConvertYuvRowToVQ<0>
                                                           : ConvertYuvRowToVQ<0x80>;
  for (int y = 0; y < source.height; ++y)
    convertRow(source.row(y), source.width, luma.row(y), fullU_.row(y), fullV_.row(y));
  DownsampleVQPlane(fullU_, halfU, scratch_);
  DownsampleVQPlane(fullV_, halfV, scratch_);
}

void VQPlaneSet::reduceChroma() {
  DownsampleVQPlane(halfU, quarterU, scratch_);
  DownsampleVQPlane(halfV, quarterV, scratch_);
}

void VQPlaneSet::reduceLuma() {
  DownsampleVQPlane(luma, halfLuma, scratch_);
}

}  // namespace kv
