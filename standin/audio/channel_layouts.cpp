/*
 * Turns the ways of stating a channel layout into one list of roles, one for each channel, with 0
 * for a channel without a role. A layout is read from a tag, a speaker bitmap or a row of labels,
 * and a table of named layouts links tags with roles in both directions. Names, bitmaps and mix
 * gains are then worked out from the list alone, apart from the tag, which is kept where the
 * layout was made from one. Roles above the known range can come from a bitmap, so code that
 * indexes by role checks the range first.
 */
#include "standin/audio/channel_layouts.h"

#include <algorithm>
#include <array>
#include <numbers>

#include "base/byte_reader.h"
#include "standin/audio/stream_formats.h"

namespace kv::standin {
namespace {

// Numbered like the speakers of a WAVE file's channel mask, from 1.
enum Role : uint8_t { L = 1, R, C, Lfe, Ls, Rs, Lc, Rc, Cs, Lw, Rw, kRoleCount };

struct RoleTraits {
  const char* name;
  float left;  // its share in a stereo mix
  float right;
};
// About 0.7071, whose square is one half: a centre channel sent to both sides at this gain keeps
// its total power.
constexpr float kHalfPower = std::numbers::sqrt2_v<float> / 2;
// Indexed by Role, so the rows must follow the order of the enum. Row 0 stands for no role, and
// LFE has no share, which leaves it out of stereo mixes.
constexpr RoleTraits kRoles[kRoleCount] = {
    {"?", 0, 0},   {"L", 1, 0},           {"R", 0, 1},           {"C", kHalfPower, kHalfPower},
    {"LFE", 0, 0}, {"Ls", kHalfPower, 0}, {"Rs", 0, kHalfPower}, {"Lc", 1, 0},
    {"Rc", 0, 1},  {"Cs", 0.5f, 0.5f},    {"Lw", kHalfPower, 0}, {"Rw", 0, kHalfPower}};

// The number is the upper half of a tag. Roles end at the first 0 or after all eight, and a layout
// listed without roles is known by name only. Where several rows have the same roles, tag() picks
// the first, so the order of the table matters: left and right give 101, not 102.
struct NamedLayout {
  uint32_t number;
  const char* name;
  std::array<uint8_t, 8> roles;
};
// clang-format off
constexpr NamedLayout kLayouts[] = {
    {100, "Mono", {C}}, {101, "Stereo", {L, R}}, {102, "Headphones", {L, R}}, {103, "Matrix Stereo", {L, R}},
    {104, "Mid and Side"}, {105, "Crossed Pair", {L, R}}, {106, "Binaural", {L, R}}, {107, "Sound Field"},
    {108, "Quadraphonic", {L, R, Ls, Rs}}, {109, "Ring of 5", {L, R, Ls, Rs, C}},
    {110, "Ring of 6", {L, R, Ls, Rs, C, Cs}}, {111, "Ring of 8", {L, R, Ls, Rs, C, Cs, Lw, Rw}}, {112, "Cube"},
    {113, "3.0", {L, R, C}}, {114, "3.0", {C, L, R}}, {131, "3.0", {L, R, Cs}}, {133, "2.1", {L, R, Lfe}},
    {115, "4.0", {L, R, C, Cs}}, {116, "4.0", {C, L, R, Cs}}, {132, "4.0", {L, R, Ls, Rs}},
    {134, "3.1", {L, R, Lfe, Cs}}, {136, "3.1", {L, R, C, Lfe}},
    {135, "4.1", {L, R, Lfe, Ls, Rs}}, {137, "4.1", {L, R, C, Lfe, Cs}}, {138, "4.1", {L, R, Ls, Rs, Lfe}},
    {117, "5.0", {L, R, C, Ls, Rs}}, {118, "5.0", {L, R, Ls, Rs, C}}, {119, "5.0", {L, C, R, Ls, Rs}},
    {120, "5.0", {C, L, R, Ls, Rs}},
    {121, "5.1", {L, R, C, Lfe, Ls, Rs}}, {122, "5.1", {L, R, Ls, Rs, C, Lfe}}, {123, "5.1", {L, C, R, Ls, Rs, Lfe}},
    {124, "5.1", {C, L, R, Ls, Rs, Lfe}},
    {139, "6.0", {L, R, Ls, Rs, C, Cs}}, {141, "6.0", {C, L, R, Ls, Rs, Cs}},
    {125, "6.1", {L, R, C, Lfe, Ls, Rs, Cs}}, {142, "6.1", {C, L, R, Ls, Rs, Cs, Lfe}},
    {140, "7.0", {L, R, Ls, Rs, C, Lw, Rw}}, {143, "7.0", {C, L, R, Ls, Rs, Lw, Rw}},
    {126, "7.1", {L, R, C, Lfe, Ls, Rs, Lc, Rc}}, {127, "7.1", {C, Lc, Rc, L, R, Ls, Rs, Lfe}},
    {128, "7.1", {L, R, C, Lfe, Ls, Rs, Lw, Rw}}, {129, "7.1", {L, R, Ls, Rs, C, Lfe, Lc, Rc}},
    {130, "7.1", {L, C, R, Lw, Rw, Ls, Rs, Lfe}}, {144, "8.0", {C, L, R, Ls, Rs, Lw, Rw, Cs}},
    {145, "Array of 16"}, {146, "Array of 21"}};
// clang-format on

const NamedLayout* FindLayout(std::optional<uint32_t> tag) {
  // The tag 0x00790006 is looked up as 0x79 = 121. A missing tag becomes 0, which no row has.
  const NamedLayout* found = std::ranges::find(kLayouts, tag.value_or(0) >> 16, &NamedLayout::number);
  return found == std::end(kLayouts) ? nullptr : found;
}

std::vector<uint32_t> RolesOf(const NamedLayout& layout) {
  return {layout.roles.begin(), std::ranges::find(layout.roles, 0)};
}

const RoleTraits& TraitsOf(uint32_t role) {
  // A bitmap can give roles up to 32, so those past the table share row 0.
  return kRoles[role < kRoleCount ? role : 0];
}

// A description's label: 1 to 11 are the roles themselves, 33 and 34 the rear surrounds (the pair behind,
// as Ls and Rs are in a bitmap) and 35 and 36 the wide pair. Any other label gives its channel no role.
uint32_t RoleOfLabel(uint32_t label) {
  constexpr uint32_t kRearLeftLabel = 33, kRearRightLabel = 34, kWideLeftLabel = 35, kWideRightLabel = 36;
  switch (label) {
    case kRearLeftLabel:
      return Ls;
    case kRearRightLabel:
      return Rs;
    case kWideLeftLabel:
      return Lw;
    case kWideRightLabel:
      return Rw;
    default:
      // Labels 5 and 33 both end up as Ls, so a layout with both has a repeated role and no
      // bitmap.
      return label < kRoleCount ? label : 0;
  }
}

}  // namespace

ChannelLayout ChannelLayout::OfTag(uint32_t tag) {
  ChannelLayout layout;
  layout.tag_ = tag;
  if (const NamedLayout* named = FindLayout(tag)) layout.roles_ = RolesOf(*named);
  // The tag decides the number of channels, whatever the table says. Channels beyond the listed
  // roles get 0, as do those of an unknown tag.
  layout.roles_.resize(ChannelsOfTag(tag));
  return layout;
}

Result<ChannelLayout> ChannelLayout::Of(ByteSpan record) {
  ByteReader in(record);
  const auto tag = in.little<uint32_t>();
  const auto bitmap = in.little<uint32_t>();
  const auto descriptions = in.little<uint32_t>();
  ChannelLayout layout;
  if (tag == kDescribedLayoutTag) {
    // A count larger than the record stops at the first failed read, and the check at the end
    // refuses the record.
    for (uint32_t i = 0; i < descriptions && in.ok(); ++i) {
      layout.roles_.push_back(RoleOfLabel(in.little<uint32_t>()));
      in.skip(sizeof(ChannelLayoutRecord::Description) - sizeof(uint32_t));
    }
  } else if (tag == kBitmapLayoutTag) {
    for (uint32_t bit = 0; bit < 32; ++bit) {
      // Bit n is role n + 1, so 0x3F gives L, R, C, Lfe, Ls, Rs. Higher bits still count as
      // channels, though their roles are unknown.
      if (bitmap >> bit & 1) layout.roles_.push_back(bit + 1);
    }
  } else {
    layout = OfTag(tag);
  }
  // The discrete tag without a count stands for its whole family, in lists of tags.
  const bool hasChannels = layout.channels() != 0 || tag == kDiscreteLayoutTag;
  if (!in.ok() || !hasChannels || layout.channels() > kMostAudioChannels) return Status::WrongFormat;
  return layout;
}

std::optional<uint32_t> ChannelLayout::tag() const {
  if (tag_) return tag_;
  // Layouts from bitmaps and labels are recognised by their roles in order. The bitmap 3 gives {L,
  // R}, hence 101 << 16 | 2 = 0x00650002.
  for (const NamedLayout& named : kLayouts) {
    if (RolesOf(named) == roles_) return named.number << 16 | channels();
  }
  return std::nullopt;
}

std::optional<uint32_t> ChannelLayout::roleBitmap() const {
  uint32_t bitmap = 0;
  for (const uint32_t role : roles_) {
    // Role 0 is sorted out before the shift, which would otherwise be by -1. The order of channels
    // is lost: {C, L, R} and {L, R, C} both give 7.
    const uint32_t bit = role != 0 && role < kRoleCount ? 1u << (role - 1) : 0;
    if (bit == 0 || (bitmap & bit)) return std::nullopt;
    bitmap |= bit;
  }
  return bitmap;
}

bool ChannelLayout::hasRoles() const {
  // True for a layout without channels, which is why name() tests for that itself.
  return std::ranges::all_of(roles_, [](uint32_t role) { return role != 0 && role < kRoleCount; });
}

std::string ChannelLayout::name() const {
  const NamedLayout* named = FindLayout(tag());
  std::string text = named ? named->name : std::to_string(channels());
  if (!named) text += IsDiscreteTag(tag_.value_or(0)) ? " Discrete Channels" : " Channels";
  // Mono and stereo names say enough alone. Others list their roles, as in "5.1 (L R C LFE Ls
  // Rs)", if all are known.
  if (channels() == 0 || !hasRoles() || (named && channels() <= 2)) return text;
  for (size_t i = 0; i < roles_.size(); ++i)
    text.append(i == 0 ? " (" : " ").append(TraitsOf(roles_[i]).name);
  return text + ")";
}

std::vector<float> ChannelLayout::mixInto(const ChannelLayout& destination) const {
  const std::vector<uint32_t>& targets = destination.roles_;
  const bool byRole = hasRoles() && destination.hasRoles();
  std::vector<float> gains;
  // Gains are stored source by source: the one from channel in to channel out is at in *
  // targets.size() + out. They are not scaled down, so a target's gains can add up to more than 1.
  for (size_t in = 0; in < roles_.size(); ++in) {
    // A mono source keeps its level on both sides.
    const RoleTraits share = channels() == 1 ? RoleTraits{"", 1, 1} : TraitsOf(roles_[in]);
    const bool hasOwnPlace = std::ranges::count(targets, roles_[in]) != 0;
    for (size_t out = 0; out < targets.size(); ++out) {
      if (targets.size() == 1) {
        // With roles, L enters a mono mix at (1 + 0) / 2 = 0.5 and C at about 0.71. Without them,
        // the channels are averaged.
        gains.push_back(byRole ? (share.left + share.right) / 2 : 1.0f / channels());
      } else if (!byRole) {
        // Without roles on both sides, channels pair up by position and surplus sources are
        // dropped.
        gains.push_back(in == out);
      } else if (hasOwnPlace) {
        gains.push_back(targets[out] == roles_[in]);
      } else {
        // A role missing from the destination is folded into its left and right: Ls into stereo
        // gives about 0.71 and 0. If the destination has neither side, the channel is lost.
        gains.push_back(targets[out] == L ? share.left : targets[out] == R ? share.right : 0);
      }
    }
  }
  return gains;
}

}  // namespace kv::standin
