// The effects that the stand-in brings. Each has one source and no parameters.
#pragma once

#include "base/four_cc.h"

namespace kv::standin {

inline constexpr FourCC kInvertEffect = "invt"_4cc;
inline constexpr FourCC kFadeInEffect = "fade"_4cc;  // from black, over the effect's whole duration

}  // namespace kv::standin
