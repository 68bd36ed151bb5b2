// The standard compression instances through which the movie exporter reads and changes its settings states.
#pragma once

#include <cstdint>

#include "host/movies.h"
#include "host/std_audio.h"
#include "host/std_compression.h"

namespace kv {

// An instance of any of the four kinds, given the state or, without one, its defaults. A state that the
// instance refuses leaves its defaults; one that it cannot take for lack of memory fails, since the defaults
// would pass for the settings. The preferences are for the image and video kinds.
Result<OwnedComponent> OpenSettingsHelper(FourCC subtype, uint32_t preferences, Handle state);

// The video kind or, where there is none, the image kind, given its preferences and nothing else.
Result<OwnedComponent> OpenVideoOrImageSettings(uint32_t preferences);

// Gives an instance of the image or video kind the state or, without one, its defaults. Fails only for lack
// of memory.
Status LoadVideoSettings(ComponentInstance instance, Handle state);

// The state of an instance of any kind.
Result<OwnedHandle> SettingsStateOf(ComponentInstance instance);

// Tells an audio settings instance the format and layout of the sound that it will be given.
Status PrimeAudioSettingsFromMovie(Movie movie, Track track, ComponentInstance audioSettings);

// Tells a video settings instance the source's size, and how its aperture is to be treated.
Status SetVideoSettingsFromMovieAperture(Movie movie, ComponentInstance videoSettings, Track track);

}  // namespace kv
