// What the channels of a layout are for; docs/formats/audio.md lists the roles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/audio_formats.h"

namespace kv::standin {

class ChannelLayout {
 public:
  // Fails for a record that is cut short, or has no channels or too many.
  static Result<ChannelLayout> Of(ByteSpan record);
  static ChannelLayout OfTag(uint32_t tag);

  uint32_t channels() const { return static_cast<uint32_t>(roles_.size()); }
  std::optional<uint32_t> tag() const;
  std::string name() const;
  // Whether each channel has a role that the mix rules know.
  bool hasRoles() const;
  // The bitmap of the same roles, in which the channels come in the order of their bits. None where a
  // channel has no role or two channels share one.
  std::optional<uint32_t> roleBitmap() const;

  // The gain of each of these channels in each of the destination's.
  std::vector<float> mixInto(const ChannelLayout& destination) const;

 private:
  std::optional<uint32_t> tag_;
  std::vector<uint32_t> roles_;  // 0 for a channel without one
};

}  // namespace kv::standin
