/*
 * Fills a pattern with a value and appends it to a handle as one line.
 */
#include "shell/settings_text.h"

#include <string>

#include "base/byte_writer.h"

namespace kv {

Status AppendSettingsTextLine(std::string_view pattern, std::string_view value, Handle text) {
  constexpr std::string_view kPlaceholder = "^0";
  std::string line(pattern);
  // Without a placeholder the pattern is appended unchanged and the value is dropped.
  if (const size_t place = line.find(kPlaceholder, 1); place != std::string::npos) {
    line.replace(place, kPlaceholder.size(), value);
  }
  return AppendToHandle(text, ByteBuilder().text(line).byte('\r').written());
}

}  // namespace kv
