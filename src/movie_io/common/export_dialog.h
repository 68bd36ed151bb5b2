// What the exporters' settings dialogs share.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/modal_dialog.h"
#include "host/movies.h"

namespace kv {

// Shrinks a check box to its title, so that a group frame can run close to it.
void FitDialogItemControl(const DialogItems& dialog, int16_t item);

// For a user item's procedure: the text in a frame, dimmed unless `active`.
void DrawSettingsBox(const DialogItems& dialog, int16_t item, ByteSpan text, bool active, bool appearance);

struct CommandKey {
  char letter;  // in lower case
  int16_t item;
};

// For a filter: the host's standard keys, and then command keys that hit their item while it is enabled.
bool FilterCommandKeys(DialogRef dialog, EventRecord* event, int16_t* itemHit,
                       std::span<const CommandKey> keys);

// The track's picture or, without a track, the movie's, at the movie's time. None without a movie.
OwnedHandle CurrentPicture(Movie movie, Track track);

// Limits the layouts in an audio settings instance's dialog to the common ones and the source's own channels.
Status OfferChannelLayouts(ComponentInstance audioSettings, Movie movie, Track track);
// The tags that it offers; the first, of channels without roles, counts the movie's channels when there is
// one.
Result<std::vector<uint32_t>> ChannelLayoutOffer(Movie movie, Track track);

// Shows the track's picture or, without a track, the movie's in a settings instance's dialog, while it lives.
class TestPicture {
 public:
  TestPicture(ComponentInstance settings, Movie movie, Track track);

 private:
  OwnedHandle picture_;
};

}  // namespace kv
