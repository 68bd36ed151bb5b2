// kvexport's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/four_cc.h"

namespace kv::example {

inline constexpr char kUsage[] =
    "usage: kvexport [--input FILE] [--video CODE] [--sound CODE] [--quality 0..1024]\n"
    "                [--data-rate BYTES_PER_SECOND] [--] OUTPUT\n"
    "Exports FILE, or else a generated clip, in the format that OUTPUT's extension names.\n"
    "A .png gives one numbered file for each frame, and a .kvl a link to the movie FILE.\n"
    "The output keeps the sample rate and channels of FILE's sound, and an FLC its frame rate, as far as\n"
    "its format can hold them. A data rate of 0 lifts the limit.\n"
    "A .dv is PAL or NTSC as FILE is, unless --video names the DV codec.\n"
    "Pictures that nothing here decodes are copied as they are into a .mov, and DV at 50 Mbit/s into a .dv.\n"
    "An export is written beside OUTPUT and takes its place only when it has succeeded.\n";

struct Options {
  std::optional<std::string> input;
  std::string output;
  // As given; the codes that they name are found among the registered codecs, whatever their case.
  std::optional<std::string> videoName;
  std::optional<std::string> soundName;
  std::optional<FourCC> video;
  std::optional<FourCC> sound;
  std::optional<uint32_t> quality;
  std::optional<uint32_t> dataRate;
};

// None when the arguments make no sense; `problem` then says why.
std::optional<Options> ParseOptions(std::span<char* const> arguments, std::string& problem);

}  // namespace kv::example
