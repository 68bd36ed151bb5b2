/*
 * Turns a compressor's format flags into menu items and maps a depth back to one of them.
 * ListDepths picks from a fixed table whose order is the menu order, then may rename the items by
 * kind and put the best depth in front. ChooseDepth relies on that: it takes the first item of
 * depth 0 for the best depth, ahead of the separator that shares the value.
 */
#include "settings/image/depth_choices.h"

#include <algorithm>

#include "host/image_codec.h"
#include "host/resources.h"

namespace kv {
namespace {

constexpr int16_t kBestDepthName = 1;
constexpr int16_t kSeparatorName = 2;
constexpr int16_t kColorName = 3;
constexpr int16_t kGrayName = 4;

struct FormatDepth {
  uint32_t flag;
  DepthChoice choice;
};

constexpr FormatDepth kDepths[] = {
    {CodecInfoRecord::kDepth1, {1, 5}},    {CodecInfoRecord::kGray2, {34, 6}},
    {CodecInfoRecord::kDepth2, {2, 7}},    {CodecInfoRecord::kGray4, {36, 8}},
    {CodecInfoRecord::kDepth4, {4, 9}},    {CodecInfoRecord::kGray8, {40, 10}},
    {CodecInfoRecord::kDepth8, {8, 11}},   {CodecInfoRecord::kDepth16, {16, 12}},
    {CodecInfoRecord::kDepth24, {24, 13}}, {CodecInfoRecord::kDepth32, {32, 14}},
};

bool IsColor(const DepthChoice& choice) {
  return choice.depth != 1 && !IsGrayDepth(choice.depth);
}

}  // namespace

DepthChoices ListDepths(uint32_t formatFlags, bool offerBestDepth, bool mayNameByKind) {
  DepthChoices choices;
  for (const auto& [flag, choice] : kDepths) {
    if (formatFlags & flag) choices.push_back(choice);
  }

  // With at most one depth of each kind, the kind is name enough.
  const auto colors = static_cast<size_t>(std::ranges::count_if(choices, IsColor));
  // Depth 1 counts with the grays. Depth 24 and gray 8 become one colour and one gray item, colour
  // first, but depth 1 with gray 8 makes two on the same side, and both keep their own names.
  if (mayNameByKind && colors <= 1 && choices.size() - colors <= 1) {
    std::ranges::partition(choices, IsColor);
    for (DepthChoice& choice : choices) choice.nameIndex = IsColor(choice) ? kColorName : kGrayName;
  }
  // Added last, so that these two items neither count towards the kinds nor are renamed.
  if (offerBestDepth && choices.size() > 1) {
    choices.insert(choices.begin(), {{0, kBestDepthName}, {0, kSeparatorName}});
  }
  return choices;
}

Result<PString> DepthName(ComponentInstance imageComponent, const DepthChoice& choice) {
  return LoadComponentString(imageComponent, kDepthStrings, choice.nameIndex);
}

std::optional<size_t> ChooseDepth(const DepthChoices& choices, int16_t depth) {
  if (choices.empty()) return std::nullopt;
  auto chosen = std::ranges::find(choices, depth, &DepthChoice::depth);
  if (chosen == choices.end()) chosen = std::ranges::find(choices, 0, &DepthChoice::depth);
  if (chosen == choices.end()) {
    const auto deepestWithoutGrays = [](const DepthChoice& choice) {
      return IsGrayDepth(choice.depth) ? 0 : choice.depth;
    };
    // Grays weigh 0 here, so of 1, 16 and 40 the 16 wins. A list of grays alone is a tie that
    // yields the first, and the next line takes the last instead.
    chosen = std::ranges::max_element(choices, {}, deepestWithoutGrays);
    if (IsGrayDepth(chosen->depth)) chosen = choices.end() - 1;
  }
  return static_cast<size_t>(chosen - choices.begin());
}

}  // namespace kv
