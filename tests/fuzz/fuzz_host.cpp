/*
 * Runs a fuzz target's work between two counts of the host's live objects and aborts the process
 * when they differ. An input may ask for allocations to fail part way, and this is undone before
 * the second count. The other functions serve the work itself: they put input bytes into a scratch
 * file that is reused, pull a bounded amount of sound, and read choices off the front of the
 * input.
 */
#include "fuzz_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "host/audio_extraction.h"
#include "standin/client/start_host.h"
#include "standin/controls.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::fuzz {

void StartHostOnce() {
  static const Status started = standin::StartHost();
  if (started != Status::Ok) {
    std::fprintf(stderr, "the host did not start: %d\n", static_cast<int>(started));
    std::abort();
  }
}

void CheckedRun(Input input, const std::function<void(Input)>& work) {
  // Comes before the first count, so that whatever the host creates as it starts belongs to the
  // baseline.
  StartHostOnce();
  standin::LiveObjects before;
  standin::StandInCountLiveObjects(&before);
  // The prefix needs its two count bytes too: FAIL, 0x00, 0x03 and then data lets three
  // allocations succeed, and `work` sees only the data.
  if (input.size() >= kFailingAllocations.size() + 2 &&
      std::equal(kFailingAllocations.begin(), kFailingAllocations.end(), input.begin())) {
    InputCursor cursor(input.subspan(kFailingAllocations.size()));
    standin::StandInFailAfter(standin::Fallible::Allocation, cursor.u16());
    try {
      work(cursor.rest());
    } catch (const std::exception&) {
      // A step of the target's own could not get its memory.
    }
  } else {
    // Nothing is caught here: without the prefix, an exception from `work` leaves this function.
    work(input);
  }
  standin::StandInReset();
  standin::LiveObjects after;
  standin::StandInCountLiveObjects(&after);
  if (after == before) return;
  for (const auto& [kind, count] : after) {
    const auto old = before.find(kind);
    const int was = old == before.end() ? 0 : old->second;
    if (count != was) std::fprintf(stderr, "leaked: %s %d -> %d\n", kind.c_str(), was, count);
  }
  std::abort();
}

namespace {

const test::ScratchFolder& TheScratchFolder() {
  static const test::ScratchFolder folder;
  return folder;
}

}  // namespace

const std::string& WrittenPath(ByteSpan bytes) {
  static const std::string path = TheScratchFolder().file("input");
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

FileSpec WrittenFile(ByteSpan bytes) {
  return test::FileSpecOf(WrittenPath(bytes));
}

FileSpec OutputFile() {
  static const std::string path = TheScratchFolder().file("output");
  return test::FileSpecOf(path);
}

void ExtractSomeSound(Movie movie) {
  Result<OwnedAudioExtraction> extraction = BeginAudioExtraction(movie, nullptr);
  if (!extraction) return;
  std::vector<int16_t> piece(2 * 1000);
  uint32_t flags = 0;
  for (int fill = 0; fill < 4 && !(flags & kExtractionEnded); ++fill) {
    uint32_t frames = 1000;
    AudioBufferList list{.first = {.byteSize = static_cast<uint32_t>(2 * piece.size()),
                                   .data = reinterpret_cast<uint8_t*>(piece.data())}};
    if (HostFillMovieAudioExtractionBuffer(*extraction, &frames, &list, &flags) != Status::Ok) return;
  }
}

std::vector<uint8_t> Repeated(Input input, size_t size) {
  std::vector<uint8_t> bytes(size);
  // With an empty input the loop's step would be 0 and it would never end.
  if (input.empty()) return bytes;
  for (size_t at = 0; at < size; at += input.size())
    std::copy_n(input.begin(), std::min(input.size(), size - at), bytes.begin() + at);
  return bytes;
}

uint8_t InputCursor::byte() {
  const Input bytes = take(1);
  return bytes.empty() ? 0 : bytes[0];
}

// Big-endian, each part read in its own statement: the operands of | are not sequenced.
uint16_t InputCursor::u16() {
  const uint16_t high = byte();
  return static_cast<uint16_t>(high << 8 | byte());
}

uint32_t InputCursor::u32() {
  // Held in 32 bits: a uint16_t would be promoted to int, which a shift by 16 can overflow.
  const uint32_t high = u16();
  return high << 16 | u16();
}

Input InputCursor::take(size_t count) {
  // Clamped, as first() must not exceed the span: take(5) with 3 bytes left returns 3 and leaves
  // none.
  const Input taken = rest_.first(std::min(count, rest_.size()));
  rest_ = rest_.subspan(taken.size());
  return taken;
}

}  // namespace kv::fuzz
