// Text styles, and fonts, which are names and nothing more.
#include <algorithm>
#include <array>
#include <utility>

#include "standin/core/services.h"
#include "standin/graphics/port.h"

namespace kv::standin {
namespace {

constexpr std::array<std::string_view, 4> kFontNames{"System", "Sans", "Serif", "Monospace"};

// Font numbers are indexes into kFontNames, 0 to 3. The range is tested before the table is
// indexed, and any other number, a negative one included, gives an empty name.
void GetFontName(int16_t font, PString* name) {
  *name = PString(font >= 0 && font < std::ssize(kFontNames) ? kFontNames[font] : "");
}

// The inverse of GetFontName: "Serif" gives 2. An unknown name gives 0, which is also the number
// of "System", so a caller can't tell the two apart.
void GetFontNumber(const PString& name, int16_t* font) {
  const auto found = std::ranges::find(kFontNames, name.view());
  *font = static_cast<int16_t>(found == kFontNames.end() ? 0 : found - kFontNames.begin());
}

// The field is a template argument, so each setter is a function of its own with the same plain
// signature. Values are stored unchecked.
template <int16_t TextStyle::*Field>
void SetStyle(int16_t value) {
  ThePort().textStyle.*Field = value;
}

// Taking the drawn text also clears it: a second take with no drawing in between gives none.
const Services kServices{
    Serve(HostGetFontName, GetFontName),
    Serve(HostGetFontNumber, GetFontNumber),
    Serve(HostGetTextStyle, [](TextStyle* style) { *style = ThePort().textStyle; }),
    Serve(HostSetTextFont, SetStyle<&TextStyle::font>),
    Serve(HostSetTextFace, SetStyle<&TextStyle::face>),
    Serve(HostSetTextMode, SetStyle<&TextStyle::mode>),
    Serve(HostSetTextSize, SetStyle<&TextStyle::size>),
    Serve(StandInTakeDrawnText,
          [](std::optional<DrawnText>* text) { *text = std::exchange(ThePort().lastText, std::nullopt); }),
};

}  // namespace
}  // namespace kv::standin
