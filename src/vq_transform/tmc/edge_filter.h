// Smooths the 4x4 block edges of a reconstructed intra picture. Predicted pictures are not filtered.
#pragma once

#include "vq_transform/tmc/picture.h"

namespace kv::tmc {

void TmcEdgeFilter(TmcPicture& picture, int quantizer);

}  // namespace kv::tmc
