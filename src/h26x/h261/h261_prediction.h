// H.261 motion compensation: whole-sample vectors, and the loop filter.
#pragma once

#include "h26x/common/picture.h"

namespace kv::h26x {

// Every prediction at a vector other than zero is filtered. The vector must stay inside the picture.
MacroblockSamples PredictH261Macroblock(const YuvPicture& reference, MacroblockPosition at,
                                        MotionVector vector);

}  // namespace kv::h26x
