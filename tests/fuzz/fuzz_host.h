// What every fuzz target shares: the stand-in host, started once with the library loaded, and the rule that
// an input, whatever it holds, leaves no host object behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "host/files.h"
#include "host/movies.h"

namespace kv::fuzz {

using Input = std::span<const uint8_t>;

// Starts the host at the first call; aborts when it cannot start.
void StartHostOnce();

// Runs `work` on one input and aborts when it leaves a handle, an instance or any other host object behind.
// Disturbances of the stand-in (failures, scripts, registrations) are undone after each input.
// An input that starts with kFailingAllocations and a 16-bit count runs with the host's allocations failing
// after that many have succeeded; `work` gets what follows. Under such a failure a target's own steps may
// give up (a helper that throws stops the input), but nothing may be left behind.
void CheckedRun(Input input, const std::function<void(Input)>& work);

inline constexpr std::array<uint8_t, 4> kFailingAllocations{'F', 'A', 'I', 'L'};

// The bytes in a file of the target's own, which each call writes over.
FileSpec WrittenFile(ByteSpan bytes);
// The same file's path.
const std::string& WrittenPath(ByteSpan bytes);

// Another file of the target's own, for what the target has the host write.
FileSpec OutputFile();

// Up to a few thousand frames of what the movie plays, as 16-bit samples.
void ExtractSomeSound(Movie movie);

// Reads the input from the front: a fuzz target draws its choices first and hands the rest to the reader
// under test. Past the end every value is 0 and every span empty.
// The input over and over to `size` bytes, for readers whose data has a fixed size; zeros when it is empty.
std::vector<uint8_t> Repeated(Input input, size_t size);

class InputCursor {
 public:
  explicit InputCursor(Input input) : rest_(input) {}

  uint8_t byte();
  uint16_t u16();
  uint32_t u32();
  Input take(size_t count);
  Input rest() const { return rest_; }

 private:
  Input rest_;
};

}  // namespace kv::fuzz

// What libFuzzer calls, and the replaying test too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
