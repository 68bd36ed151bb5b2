// Rewrites a Motion-JPEG frame in the other format. The entropy-coded data stays as it is; only markers and
// stuffing come or go. Both answer BadCodecData for a frame that is not baseline JPEG, is cut short, or
// outgrows `out`.
#pragma once

#include "base/byte_writer.h"
#include "base/status.h"

namespace kv::jpeg {

Status RewriteAsFormatB(ByteSpan frame, ByteWriter& out);

// An old writer's field sizes are not to be believed: each field's data runs up to whatever follows it.
Status RewriteAsFormatA(ByteSpan frame, bool fromOldWriter, ByteWriter& out);

}  // namespace kv::jpeg
