// Sample tables. A media of the stand-in displays its samples in the order of decoding, so display offsets
// are refused.
#include "host/sample_tables.h"
#include "standin/core/services.h"
#include "standin/movies/movie.h"

namespace kv {

// Descriptions live here by position, and each sample names its own by a number that starts at 1.
// AddSample admits a sample only if its number fits, and descriptions are never taken out, so
// AddToMedia can index without checking again.
struct HostSampleTableRecord {
  Status addDescription(Handle description, int32_t* id) {
    KV_TRY_ASSIGN(OwnedHandle copy, NewHandleFrom(BytesOf(description)));
    // The new size of the list serves as the id: the first description gets 1, the second 2. Equal
    // descriptions are not merged here, so adding one twice gives two ids.
    descriptions.push_back(std::move(copy));
    *id = static_cast<int32_t>(descriptions.size());
    return Status::Ok;
  }

  Status getLast(TableSample* sample) const {
    if (samples.empty()) return Status::BadParameter;
    *sample = samples.back();
    return Status::Ok;
  }

  // Takes only the sample away. Its description stays, so the ids handed out before remain valid.
  Status removeLast() {
    if (samples.empty()) return Status::BadParameter;
    samples.pop_back();
    return Status::Ok;
  }

  TimeScale scale;
  std::vector<OwnedHandle> descriptions;
  std::vector<TableSample> samples;
  standin::Counted counted{"sample table"};
};

namespace standin {
namespace {

Status Create(Allocator, TimeScale scale, HostSampleTable* table) {
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  *table = new HostSampleTableRecord{scale};
  return Status::Ok;
}

Status AddSample(HostSampleTable table, const TableSample& sample) {
  // With two descriptions, ids 1 and 2 pass while 0 and 3 are refused. The signed id is compared
  // with the unsigned size through cmp_greater, which converts neither.
  if (!table || sample.descriptionId < 1 ||
      std::cmp_greater(sample.descriptionId, table->descriptions.size())) {
    return Status::BadDescriptionIndex;
  }
  if (sample.displayOffset != 0) return Status::Unsupported;
  table->samples.push_back(sample);
  return Status::Ok;
}

Status AddToMedia(Media media, HostSampleTable table) {
  // Sample durations are copied as they stand, without conversion, so both scales must be the
  // same.
  if (!media || !table || table->scale != media->timeScale) return Status::BadParameter;
  for (const TableSample& sample : table->samples) {
    // Each sample goes in by a call of its own. The media looks for an equal description before it
    // stores a new one, so the repeated handle does not pile up copies.
    KV_TRY(HostAddMediaSampleReferences64(media, table->descriptions[sample.descriptionId - 1], 1,
                                          &sample.reference, nullptr));
  }
  return Status::Ok;
}

const Services kServices{
    Serve(HostCreateSampleTable, Create),
    Serve(HostReleaseSampleTable, [](HostSampleTable table) { delete table; }),
    Serve(HostAddSampleDescriptionToTable, CallMethod<&HostSampleTableRecord::addDescription>),
    Serve(HostAddSampleReferencesToTable, AddSample),
    Serve(HostGetLastSampleOfTable, CallMethod<&HostSampleTableRecord::getLast>),
    Serve(HostSampleTableRoutine495, CallMethod<&HostSampleTableRecord::removeLast>),
    Serve(HostAddSampleTableToMedia, AddToMedia),
    Serve(HostGroup2Routine1f9,
          [](Media media, uint8_t*) { return media ? Status::Ok : Status::BadParameter; }),
    Serve(HostGroup2Routine51a,
          [](Media media, uint32_t) { return media ? Status::Ok : Status::BadParameter; }),
};

}  // namespace
}  // namespace standin
}  // namespace kv
