// A media link: a small XML file that tells a player where a movie is, and how to present it.
#pragma once

#include <cstdint>
#include <string>

#include "host/atom_containers.h"
#include "host/component_call.h"
#include "host/movies.h"

namespace kv {

// An empty text is one that is not set. Switches are bytes, because that is how settings store them.
struct MediaLink {
  static constexpr int16_t kNoLoop = -1;
  static constexpr int16_t kDefaultVolume = 100;

  uint8_t autoplay = 0;
  uint8_t controller = 0;
  int16_t fullscreen = 0;  // 1 normal, 2 double, 3 half, 4 full, 5 current; 0 when not set
  std::string href;
  uint8_t kioskMode = 0;
  int16_t loop = kNoLoop;  // 0 from the start again, 1 back and forth
  std::string movieId;
  std::string movieName;
  uint8_t playEveryFrame = 0;
  std::string nextMovie;
  uint8_t quitWhenDone = 0;
  std::string src;
  std::string mimeType;
  int16_t volume = 0;    // percent
  uint8_t writeAll = 0;  // attributes are written even when they hold their defaults
};

std::string MediaLinkText(const MediaLink& link);

// As the movie's user data, volume and data reference have it.
Result<MediaLink> MediaLinkOfMovie(Movie movie);

Result<OwnedAtomContainer> MediaLinkAtoms(const MediaLink& link);

// A number that has no atom stays as it is, and such a text becomes empty.
void ReadMediaLinkAtoms(AtomRef root, MediaLink& link);

// Answers whether the user confirmed. Only then does the link change.
Result<bool> RunMediaLinkDialog(ComponentInstance self, MediaLink& link);

}  // namespace kv
