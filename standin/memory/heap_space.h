// Lets a test shrink the heaps of the classic memory calls, to see where a component keeps its storage.
#pragma once

#include <cstdint>

#include "standin/controls.h"

namespace kv::standin {

// The largest free block that the system heap, or else the current heap, tells and gives; StandInReset
// restores both.
inline constexpr ControlRoutine<0x21, void(bool systemHeap, uint32_t largestBlock)> StandInSetHeapSpace;

}  // namespace kv::standin
