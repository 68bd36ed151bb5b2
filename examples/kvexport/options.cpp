#include "options.h"

#include <charconv>
#include <string_view>

#include "host/image_codec.h"

namespace kv::example {
namespace {

// A code of any length is taken, so that one that names no codec is answered with the list of those that do.
bool ReadCode(std::string_view text, std::optional<std::string>& code) {
  code = text;
  return !text.empty();
}

bool ReadNumber(std::string_view text, uint32_t most, std::optional<uint32_t>& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number.emplace());
  return error == std::errc() && end == text.data() + text.size() && *number <= most;
}

// None for an option that does not exist; else whether the value suits it.
std::optional<bool> ReadOption(std::string_view name, std::string_view value, Options& options) {
  if (name == "--input") return !options.input.emplace(value).empty();
  if (name == "--video") return ReadCode(value, options.videoName);
  if (name == "--sound") return ReadCode(value, options.soundName);
  if (name == "--quality") return ReadNumber(value, kLosslessQuality, options.quality);
  if (name == "--data-rate") return ReadNumber(value, INT32_MAX, options.dataRate);
  return std::nullopt;
}

// Whether the options already hold a value for this one.
bool Given(const Options& options, std::string_view name) {
  if (name == "--input") return options.input.has_value();
  if (name == "--video") return options.videoName.has_value();
  if (name == "--sound") return options.soundName.has_value();
  return name == "--quality" ? options.quality.has_value() : options.dataRate.has_value();
}

}  // namespace

std::optional<Options> ParseOptions(std::span<char* const> arguments, std::string& problem) {
  Options options;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size() && problem.empty(); ++i) {
    const std::string argument = arguments[i];
    // As for other programs, "--" ends the options, so that an OUTPUT may begin with '-'.
    if (argument == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !argument.starts_with('-')) {
      if (!options.output.empty()) problem = "there is more than one OUTPUT";
      options.output = argument;
      continue;
    }
    const std::string value = ++i < arguments.size() ? arguments[i] : "";
    const Options before = options;
    const std::optional<bool> suits = ReadOption(argument, value, options);
    if (suits && Given(before, argument)) {
      problem = argument + " is given more than once";
    } else if (!suits) {
      problem = "there is no option " + argument;
    } else if (!*suits) {
      problem = argument;
      problem.append(" cannot take \"").append(value).append("\"");
    }
  }
  if (problem.empty() && options.output.empty()) problem = "OUTPUT is missing";
  return problem.empty() ? std::optional(options) : std::nullopt;
}

}  // namespace kv::example
