#include "movie_io/common/frame_succession.h"

#include "host/media.h"

namespace kv {
namespace {

// A duration of 1 is what the request came with, and so may be no answer at all.
std::optional<int64_t> EndOf(const ExportDataRequest& sample) {
  if (sample.durationPerSample <= 1) return std::nullopt;
  return int64_t{sample.requestedTime} + sample.durationPerSample;
}

}  // namespace

Result<ByteSpan> FrameSuccession::catchUp(const ExportSourceRecord& source, const ExportDataRequest& sample,
                                          const std::function<Status(ByteSpan)>& decodeUnseen) {
  const std::optional<int64_t> reached = shownUntil_;
  if (reached > sample.requestedTime && (sample.sampleFlags & kSampleNotKey)) return ByteSpan();
  shownUntil_ = EndOf(sample);
  if (!(sample.sampleFlags & kSampleNotKey) || !reached || *reached == sample.requestedTime)
    return sample.bytes();

  for (int64_t time = *reached;;) {
    KV_TRY_ASSIGN(const ExportDataRequest next, source.request(time));
    time = EndOf(next).value_or(time + 1);
    if (time > sample.requestedTime) {
      shownUntil_ = time;
      return next.bytes();
    }
    if (next.descriptionSeed == sample.descriptionSeed) KV_TRY(decodeUnseen(next.bytes()));
  }
}

}  // namespace kv
