// Turns blocks of samples into weighted DCT coefficients in scan order, in place, and sets their DCT mode.
// The coefficients carry one bit more than the stream does.
#pragma once

#include "dv/common/dv_format.h"

namespace kv::dv {

// 2-4-8 when the fields differ by `threshold` more than vertical detail accounts for.
DctMode ChooseDctMode(const DvBlock& block, int threshold);

void Fdct88(DvBlock& block);
void Fdct248(DvBlock& block);

// Takes rows 0 to 3 for the lines of both fields, so that their difference is nothing.
void Fdct248OneField(DvBlock& block);

// The same, with each two pixels of a line replaced by their mean.
void FdctReducedLuma(DvBlock& block);

// The same one number at a time, with the same results.
DctMode ChooseDctModePortable(const DvBlock& block, int threshold);
void Fdct88Portable(DvBlock& block);
void Fdct248Portable(DvBlock& block);
void Fdct248OneFieldPortable(DvBlock& block);
void FdctReducedLumaPortable(DvBlock& block);

using SegmentTransform = void (*)(DVSegmentWork&);

void TransformSegmentAdaptive(DVSegmentWork& work);
void TransformSegmentOneField(DVSegmentWork& work);
void TransformSegmentReduced(DVSegmentWork& work);

}  // namespace kv::dv
