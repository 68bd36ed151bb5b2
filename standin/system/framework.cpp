/*
 * Looks up framework strings in a small table and hands error results back unchanged.
 */
#include "host/framework.h"

#include <utility>

#include "standin/core/services.h"

namespace kv::standin {
namespace {

constexpr std::pair<int16_t, const char*> kAudioStrings[] = {
    {7, "Sample size:"},  {23, "Automatic"}, {24, "bits"},      {25, "^0 Settings"},
    {26, "Bit rate: ^0"}, {28, "^0:"},       {30, "^0 kbit/s"}, {31, "^0 bit/s"}};

// The text is cleared first, so an unknown list or number gives an empty string. A "^0" is
// returned as it stands, for the caller to fill.
void GetString(int16_t listId, int16_t index, PString* text) {
  *text = {};
  for (const auto& [number, string] : kAudioStrings) {
    if (listId == kAudioStringList && number == index) *text = PString(string);
  }
}

const Services kServices{
    Serve(HostGetFrameworkString, GetString),
    Serve(HostFilterErrorResult, [](Status status) { return status; }),
};

}  // namespace
}  // namespace kv::standin
