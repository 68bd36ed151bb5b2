// A difference frame is right only on top of the frame before it. When an export's frame rate is not its
// source's, it must therefore be neither applied twice nor have its predecessors left out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "movie_io/common/export_source.h"

namespace kv {

class FrameSuccession {
 public:
  // Has the frames decoded that were passed over on the way to `sample`, which the source has just given, and
  // answers the frame to decode next: no bytes when the last one still shows. The sample's own data is then
  // stale.
  Result<ByteSpan> catchUp(const ExportSourceRecord& source, const ExportDataRequest& sample,
                           const std::function<Status(ByteSpan)>& decodeUnseen);

 private:
  // None when the source does not tell how long its samples last. A first frame asked for after the start
  // may be a difference frame, which needs those from the start.
  std::optional<int64_t> shownUntil_ = 0;
};

}  // namespace kv
