/*
 * Turns a code back into its four characters, top byte first.
 */
#include "base/four_cc.h"

namespace kv {

std::string FourCCText(FourCC code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

}  // namespace kv
