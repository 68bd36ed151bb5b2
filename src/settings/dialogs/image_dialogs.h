// The image component's own dialogs: the one on its settings, and the one on an image's size and crop.
#pragma once

#include "host/std_image_compression.h"

namespace kv {

struct StdCompressionGlobals;

Status RunImageDialog(StdCompressionGlobals&, CompressionDialogParams*, Point where, void (*filterProc)(),
                      void (*hookProc)(), RefCon, const PString31* customButtonName);
Status RunGeometryDialog(StdCompressionGlobals&, ImageGeometrySettings*, PictureHandle);

}  // namespace kv
