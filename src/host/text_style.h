// Fonts, and the style in which a port draws text.
#pragma once

#include <cstdint>

#include "host/drawing.h"

namespace kv {

inline constexpr int16_t kJustifyCenter = 1;

struct TextStyle {
  bool operator==(const TextStyle&) const = default;

  int16_t font = 0;
  int16_t face = 0;
  int16_t mode = kTextModePlain;
  int16_t size = 0;
};

// clang-format off
// Of the current port.
inline constexpr TextDrawingRoutine<0x30, void(TextStyle*)> HostGetTextStyle;
// An unknown number has the empty name, and an unknown name the number 0.
inline constexpr HostRoutine<HostGroup::Fonts, 0x10, void(int16_t font, PString* name)> HostGetFontName;
inline constexpr HostRoutine<HostGroup::Fonts, 0x11, void(const PString& name, int16_t* font)> HostGetFontNumber;
// clang-format on

// Has the current port draw in a style and in colours while it lives.
class TextAppearance {
 public:
  TextAppearance(const TextStyle& style, const RgbColor& foreground, const RgbColor& background) {
    HostGetTextStyle(&style_);
    HostGetForegroundColor(&foreground_);
    HostGetBackgroundColor(&background_);
    Apply(style, foreground, background);
  }
  TextAppearance(const TextAppearance&) = delete;
  TextAppearance& operator=(const TextAppearance&) = delete;
  ~TextAppearance() { Apply(style_, foreground_, background_); }

 private:
  static void Apply(const TextStyle& style, const RgbColor& foreground, const RgbColor& background) {
    HostSetTextFont(style.font);
    HostSetTextFace(style.face);
    HostSetTextMode(style.mode);
    HostSetTextSize(style.size);
    HostSetForegroundColor(foreground);
    HostSetBackgroundColor(background);
  }

  TextStyle style_;
  RgbColor foreground_;
  RgbColor background_;
};

}  // namespace kv
