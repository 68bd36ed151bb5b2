/*
 * Builds a repeatable list of movies, each a seed file with a single bit flipped. For each seed it
 * locates the first frame and the end of that frame's headers by searching for markers, then makes
 * copies and damages one byte in each. One generator serves all the seeds, so the order and number
 * of draws decide every later copy: a change to the seeds or the copy count shifts what
 * kHeaderDamageVerdicts describes by position.
 */
#include "support/damaged_jpeg_movies.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/platform.h"
#include "support/outside_tools.h"
#include "support/random.h"

namespace kv::test {
namespace {

constexpr int kCopiesOfEach = 120;
constexpr const char* kSeeds[] = {"jpeg444_libjpeg", "jpeg422_libjpeg", "jpeg_greyscale", "jpeg_arithmetic",
                                  "jpeg_progressive"};

// The offset returned counts from the start of bytes, not from the search position, so callers can
// feed one result into the next search.
size_t Find(ByteSpan bytes, std::initializer_list<uint8_t> marker, size_t from) {
  const auto found = std::ranges::search(bytes.subspan(from), marker).begin();
  if (found == bytes.end()) throw std::runtime_error("a seed lacks a JPEG marker");
  return static_cast<size_t>(found - bytes.begin());
}

}  // namespace

std::string MovieSeedFolder() {
  const std::string sourceTree = KV_MOVIE_SEEDS;
  if (!sourceTree.empty()) return sourceTree;
  return std::filesystem::path(ExecutablePath()).replace_filename("movies").string();
}

std::vector<HeaderDamagedMovie> HeaderDamagedMovies() {
  Random random(36);
  std::vector<HeaderDamagedMovie> movies;
  for (const char* seed : kSeeds) {
    const std::vector<uint8_t> whole = ReadFile((std::filesystem::path(MovieSeedFolder()) / seed).string());
    if (whole.empty()) throw std::runtime_error(std::string("missing seed ") + seed);
    // The frames lie one after another: the first ends where the second starts.
    const size_t start = Find(whole, {0xFF, 0xD8}, 0);
    // Starting two bytes on skips the marker just found, which would otherwise match again and
    // give a size of 0.
    const size_t size = Find(whole, {0xFF, 0xD8}, start + 2) - start;
    const size_t scan = Find(whole, {0xFF, 0xDA}, start);
    // The two bytes after the marker are a big-endian length that counts itself. With scan at 600
    // and bytes 00 0C, the headers end at 600 + 2 + 12 = 614, where the coded picture data begins.
    const size_t headersEnd = scan + 2 + (size_t{whole[scan + 2]} << 8 | whole[scan + 3]);
    for (int copy = 0; copy < kCopiesOfEach; ++copy) {
      HeaderDamagedMovie damaged{std::string(seed) + " " + std::to_string(copy), whole, start, size};
      const auto at =
          static_cast<size_t>(random.between(static_cast<int>(start), static_cast<int>(headersEnd) - 1));
      // XOR with one set bit changes the byte whatever it held, so no copy equals its seed.
      damaged.movie[at] ^= static_cast<uint8_t>(1 << random.between(0, 7));
      movies.push_back(std::move(damaged));
    }
  }
  return movies;
}

}  // namespace kv::test
