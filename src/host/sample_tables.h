// Sample tables: references that are collected apart from a media, and then added to it together. Unlike
// plain references, they can say that a sample is displayed later than it is decoded.
#pragma once

#include <cstdint>

#include "host/foundation.h"
#include "host/media.h"

namespace kv {

using HostSampleTable = struct HostSampleTableRecord*;

#pragma pack(push, 2)
struct TableSample {
  SampleReference64 reference;
  int64_t displayOffset = 0;
  int32_t descriptionId = 0;
};
#pragma pack(pop)

// clang-format off
inline constexpr MovieRoutine<0x1B0, Status(Allocator, TimeScale, HostSampleTable*)> HostCreateSampleTable;
inline constexpr MovieRoutine<0x1B1, void(HostSampleTable)> HostReleaseSampleTable;
// The description is copied.
inline constexpr MovieRoutine<0x1B2, Status(HostSampleTable, Handle description, int32_t* id)> HostAddSampleDescriptionToTable;
inline constexpr MovieRoutine<0x1B3, Status(HostSampleTable, const TableSample&)> HostAddSampleReferencesToTable;
inline constexpr MovieRoutine<0x1B4, Status(HostSampleTable, TableSample*)> HostGetLastSampleOfTable;
// Removes the last sample.
inline constexpr MovieRoutine<0x1B5, Status(HostSampleTable)> HostSampleTableRoutine495;
// The table's scale is the media's.
inline constexpr MovieRoutine<0x1B6, Status(Media, HostSampleTable)> HostAddSampleTableToMedia;

// These two come before a media's first table and after its last.
inline constexpr MovieRoutine<0x1F9, Status(Media, uint8_t* unused)> HostGroup2Routine1f9;
inline constexpr MovieRoutine<0x51A, Status(Media, uint32_t flags)> HostGroup2Routine51a;
// clang-format on

using OwnedSampleTable = Owned<HostSampleTable, HostReleaseSampleTable>;

}  // namespace kv
