/*
 * Turns a media link into the text of its XML file. The text starts with a fixed head that leaves
 * the embed tag open, gains one line for each attribute and ends with the tail that closes the
 * tag. Attributes at their defaults are left out unless the link asks for all, and empty values
 * are left out in either case.
 */
#include <span>

#include "movie_io/media_link_exporter/media_link.h"

namespace kv {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\"?>\r\n"
    "<?kinovault type=\"application/x-kinovault-media-link\"?>\r\n\r\n"
    "<embed";
constexpr std::string_view kTail = "\r\n\t/>";

constexpr std::string_view kScreenNames[] = {"", "normal", "double", "half", "full", "current"};
// Indexed by the loop value less kNoLoop, so the order must stay: -1 gives "false", 0 "true" and 1
// "palindrome".
constexpr std::string_view kLoopNames[] = {"false", "true", "palindrome"};

// A parser would turn a bare tab or line end into a blank, and XML has no way to say the other controls.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\t':
      case '\n':
      case '\r':
        // Written as a numeric reference: a tab becomes "&#9;".
        escaped += "&#" + std::to_string(c) + ';';
        break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be dropped like control characters.
        if (static_cast<uint8_t>(c) >= ' ') escaped += c;
    }
  }
  return escaped;
}

std::string_view NameAt(std::span<const std::string_view> names, int index) {
  // A number outside the table, as settings may hold, gives an empty name, and the attribute is
  // then not written.
  return index >= 0 && index < std::ssize(names) ? names[index] : "";
}

}  // namespace

std::string MediaLinkText(const MediaLink& link) {
  std::string text(kHead);
  const auto add = [&](std::string_view name, std::string_view value) {
    if (!value.empty()) text.append("\r\n\t").append(name).append("=\"").append(Escaped(value)).append("\"");
  };
  const auto addUnlessDefault = [&](std::string_view name, std::string_view value, bool isDefault) {
    if (!isDefault || link.writeAll) add(name, value);
  };
  const auto addSwitch = [&](std::string_view name, uint8_t value, uint8_t usual = 0) {
    addUnlessDefault(name, value ? "true" : "false", value == usual);
  };

  addSwitch("autoplay", link.autoplay);
  // The one switch that is usually on, so it is written when it is off.
  addSwitch("controller", link.controller, 1);
  add("fullscreen", NameAt(kScreenNames, link.fullscreen));
  add("href", link.href);
  addSwitch("kioskmode", link.kioskMode);
  addUnlessDefault("loop", NameAt(kLoopNames, link.loop - MediaLink::kNoLoop),
                   link.loop == MediaLink::kNoLoop);
  add("movieid", link.movieId);
  add("moviename", link.movieName);
  addSwitch("playeveryframe", link.playEveryFrame);
  add("kvnext", link.nextMovie);
  addSwitch("quitwhendone", link.quitWhenDone);
  add("src", link.src);
  add("type", link.mimeType);
  addUnlessDefault("volume", std::to_string(link.volume), link.volume == MediaLink::kDefaultVolume);
  return text.append(kTail);
}

}  // namespace kv
