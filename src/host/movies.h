// Movies and their tracks. A track places stretches of its media (host/media.h) in the movie's time by its
// edits. Every time here is in the movie's scale unless it is called a media time.
#pragma once

#include <compare>
#include <cstdint>

#include "base/geometry.h"
#include "host/graphics_port.h"
#include "host/matrix.h"
#include "host/movie_time.h"
#include "host/progress.h"

namespace kv {

using Movie = struct MovieRecord*;
using Track = struct TrackRecord*;
using Media = struct MediaRecord*;

inline constexpr FourCC kVideoMedia = "vide"_4cc;
inline constexpr FourCC kSoundMedia = "soun"_4cc;
inline constexpr FourCC kTextMedia = "text"_4cc;
inline constexpr FourCC kVisualCharacteristic = "eyes"_4cc;
inline constexpr FourCC kAudibleCharacteristic = "ears"_4cc;

inline constexpr int16_t kFullVolume = 0x100;  // 8.8

inline constexpr FourCC kSoundSourceReference = "ssrc"_4cc;

// What the kind in a search for tracks is, and which tracks count.
inline constexpr uint32_t kTrackOfMediaType = 1;
inline constexpr uint32_t kTrackWithCharacteristic = 2;
inline constexpr uint32_t kEnabledTracksOnly = 4;

// Which times a search for the next one looks for.
inline constexpr uint16_t kNextSample = 0x0001;
inline constexpr uint16_t kNextEdit = 0x0004;
inline constexpr uint16_t kNextStep = 0x0010;  // any change of the picture
inline constexpr uint16_t kIgnoreActiveSegment = 0x8000;
// In a list of media types: all whose pictures are drawn.
inline constexpr FourCC kStepMediaTypes = "step"_4cc;

enum class ProgressOperation : int16_t { Rewrite = 1, Import = 11, Export = 12, ExportPass = 13 };

// Any answer but Ok to an update stops the work.
using MovieProgressProc = ShortStatus (*)(Movie, ProgressPhase, ProgressOperation, Fixed fraction, RefCon);

// Properties of a movie or a track, as class and id.
struct MoviePropertyKey {
  auto operator<=>(const MoviePropertyKey&) const = default;

  FourCC propertyClass;
  FourCC id;
};
inline constexpr MoviePropertyKey kApertureModeProperty{"visu"_4cc, "apmd"_4cc};     // FourCC
inline constexpr MoviePropertyKey kAudioCopyPolicyProperty{"audi"_4cc, "aucp"_4cc};  // one byte
inline constexpr MoviePropertyKey kMixFormatProperty{"audi"_4cc, "sasd"_4cc};        // AudioStreamFormat
inline constexpr MoviePropertyKey kMixSampleSizeProperty{"audi"_4cc, "mssz"_4cc};    // uint32_t bits
// One byte each: the first video track, or this track, shows all there is to see as its samples hold it.
inline constexpr MoviePropertyKey kVideoTrackSufficesProperty{"moov"_4cc, "vsuf"_4cc};
inline constexpr MoviePropertyKey kTrackSufficesProperty{"trak"_4cc, "suff"_4cc};

// clang-format off
// Why the last routine that makes a movie, a track or a media answered null.
inline constexpr MovieRoutine<0x002, Status()> HostGetLastMovieError;
// Yes when the movie may be questioned as it is, and no when only a copy of it may.
inline constexpr MovieRoutine<0x00A, bool(Movie)> HostGroup2Routine0a;

inline constexpr MovieRoutine<0x020, Movie(uint32_t flags)> HostNewMovie;
inline constexpr MovieRoutine<0x021, void(Movie)> HostDisposeMovie;
// The handle names the samples, and does not hold them.
inline constexpr MovieRoutine<0x022, Status(Movie, Handle)> HostPutMovieIntoHandle;
inline constexpr MovieRoutine<0x023, Status(Movie*, Handle, uint32_t flags)> HostNewMovieFromHandle;
inline constexpr MovieRoutine<0x024, TimeScale(Movie)> HostGetMovieTimeScale;
inline constexpr MovieRoutine<0x025, void(Movie, TimeScale)> HostSetMovieTimeScale;
inline constexpr MovieRoutine<0x026, TimeValue(Movie)> HostGetMovieDuration;
inline constexpr MovieRoutine<0x027, TimeValue(Movie)> HostGetMovieTime;
inline constexpr MovieRoutine<0x028, void(Movie, const TimeRecord&)> HostSetMovieTime;
inline constexpr MovieRoutine<0x029, void(Movie, TimeValue)> HostSetMovieTimeValue;
inline constexpr MovieRoutine<0x02A, Fixed(Movie)> HostGetMovieRate;
inline constexpr MovieRoutine<0x02B, void(Movie, Fixed)> HostSetMovieRate;
inline constexpr MovieRoutine<0x02C, void(Movie)> HostStopMovie;
inline constexpr MovieRoutine<0x02D, int16_t(Movie)> HostGetMovieVolume;
inline constexpr MovieRoutine<0x02E, void(Movie, int16_t)> HostSetMovieVolume;
inline constexpr MovieRoutine<0x02F, void(Movie, MatrixRecord*)> HostGetMovieMatrix;
inline constexpr MovieRoutine<0x030, void(Movie, const MatrixRecord&)> HostSetMovieMatrix;
inline constexpr MovieRoutine<0x031, void(Movie, Rect*)> HostGetMovieBox;
// Where the samples go of every media that is made without a data reference of its own.
inline constexpr MovieRoutine<0x032, Status(Movie, Handle dataRef, FourCC type)> HostSetMovieDefaultDataRef;
inline constexpr MovieRoutine<0x033, Status(Movie, FourCC propertyClass, FourCC id, size_t size, void* value)> HostGetMovieProperty;
inline constexpr MovieRoutine<0x034, Status(Movie, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetMovieProperty;
inline constexpr MovieRoutine<0x035, Status(Movie, TimeValue time, TimeValue duration)> HostDeleteMovieSegment;
// The first such time after `time`, and how long it is until the one after that; kNoTime when none is left.
inline constexpr MovieRoutine<0x036, void(Movie, uint16_t flags, int16_t typeCount, const FourCC* mediaTypes, TimeValue time, Fixed rate, TimeValue* next, TimeValue* duration)> HostGetMovieNextTime;
// Gives the second movie the first one's settings as a whole: its volume, matrix and user data. Tracks stay.
inline constexpr MovieRoutine<0x037, Status(Movie from, Movie to)> HostCopyMovieSettings;
// The movie's clock, which stays the movie's: the caller does not dispose it.
inline constexpr MovieRoutine<0x038, TimeBase(Movie)> HostGetMovieTimeBase;

inline constexpr MovieRoutine<0x040, GraphicsPort(Movie)> HostGetMovieWorld;
inline constexpr MovieRoutine<0x041, void(Movie, GraphicsPort)> HostSetMovieWorld;
// Draws the movie as it is at its current time into its world.
inline constexpr MovieRoutine<0x042, Status(Movie, uint32_t flags)> HostUpdateMovie;
// A picture (host/pictures.h) that the caller owns, or null.
inline constexpr MovieRoutine<0x043, Handle(Movie, TimeValue)> HostGetMoviePicture;
inline constexpr MovieRoutine<0x044, Handle(Track, TimeValue)> HostGetTrackPicture;

// Indices count from 1.
inline constexpr MovieRoutine<0x050, int32_t(Movie)> HostGetMovieTrackCount;
inline constexpr MovieRoutine<0x051, Track(Movie, int32_t index)> HostGetMovieIndexedTrack;
inline constexpr MovieRoutine<0x052, Track(Movie, int32_t index, FourCC kind, uint32_t flags)> HostGetMovieIndexedTrackOfKind;
inline constexpr MovieRoutine<0x053, Track(Movie, int32_t id)> HostGetMovieTrackByID;
inline constexpr MovieRoutine<0x054, Track(Movie, Fixed width, Fixed height, int16_t volume)> HostNewMovieTrack;
inline constexpr MovieRoutine<0x055, void(Track)> HostDisposeMovieTrack;

inline constexpr MovieRoutine<0x060, Movie(Track)> HostGetTrackMovie;
inline constexpr MovieRoutine<0x061, Media(Track)> HostGetTrackMedia;
inline constexpr MovieRoutine<0x062, int32_t(Track)> HostGetTrackID;
inline constexpr MovieRoutine<0x063, bool(Track)> HostGetTrackEnabled;
inline constexpr MovieRoutine<0x064, void(Track, bool)> HostSetTrackEnabled;
inline constexpr MovieRoutine<0x065, void(Track, Fixed* width, Fixed* height)> HostGetTrackDimensions;
inline constexpr MovieRoutine<0x066, void(Track, MatrixRecord*)> HostGetTrackMatrix;
inline constexpr MovieRoutine<0x067, void(Track, const MatrixRecord&)> HostSetTrackMatrix;
// A lower layer lies in front.
inline constexpr MovieRoutine<0x068, int16_t(Track)> HostGetTrackLayer;
inline constexpr MovieRoutine<0x069, void(Track, int16_t)> HostSetTrackLayer;
inline constexpr MovieRoutine<0x06A, int16_t(Track)> HostGetTrackVolume;
inline constexpr MovieRoutine<0x06B, void(Track, int16_t)> HostSetTrackVolume;
inline constexpr MovieRoutine<0x06C, Status(Track, FourCC propertyClass, FourCC id, size_t size, void* value)> HostGetTrackProperty;
inline constexpr MovieRoutine<0x06D, Status(Track, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetTrackProperty;

inline constexpr MovieRoutine<0x070, TimeValue(Track)> HostGetTrackDuration;
// The empty time before the track's first media.
inline constexpr MovieRoutine<0x071, TimeValue(Track)> HostGetTrackOffset;
// kNoTime in an empty edit and outside the track.
inline constexpr MovieRoutine<0x072, TimeValue(TimeValue time, Track)> HostTrackTimeToMediaTime;
inline constexpr MovieRoutine<0x073, Fixed(Track, TimeValue time)> HostGetTrackEditRate;
inline constexpr MovieRoutine<0x074, void(Track, uint16_t flags, TimeValue time, Fixed rate, TimeValue* next, TimeValue* duration)> HostGetTrackNextTime;
// Whether any media plays in the interval.
inline constexpr MovieRoutine<0x075, bool(Track, uint32_t flags, TimeValue time, TimeValue duration)> HostTrackIntervalInUse;
// What played from `time` on moves back. kNoTime stands for the end of the track.
inline constexpr MovieRoutine<0x076, Status(Track, TimeValue time, TimeValue mediaTime, TimeValue mediaDuration, Fixed rate)> HostInsertMediaIntoTrack;
inline constexpr MovieRoutine<0x077, Status(Track, TimeValue time, TimeValue duration)> HostInsertEmptyTrackSegment;
inline constexpr MovieRoutine<0x078, Status(Track, TimeValue time, TimeValue duration)> HostDeleteTrackSegment;
inline constexpr MovieRoutine<0x079, Status(Track, TimeValue time, TimeValue duration, TimeValue newDuration)> HostScaleTrackSegment;
// A track may name others by kind; a sound track that names sound sources ('ssrc') takes sound from them. The
// index of a reference counts from 1 among those of its kind.
inline constexpr MovieRoutine<0x07A, Status(Track, Track referenced, FourCC kind, int32_t* index)> HostAddTrackReference;
inline constexpr MovieRoutine<0x07B, int32_t(Track, FourCC kind)> HostCountTrackReferencesOfType;
// Null when the referenced track has left the movie.
inline constexpr MovieRoutine<0x07C, Track(Track, FourCC kind, int32_t index)> HostGetTrackReference;
// clang-format on

using OwnedMovie = Owned<Movie, HostDisposeMovie>;

// A track that leaves its movie again unless it is released.
using OwnedTrack = Owned<Track, HostDisposeMovieTrack>;

Result<OwnedMovie> NewMovie();
Result<OwnedTrack> NewTrack(Movie movie, Fixed width, Fixed height, int16_t volume);

// A movie with the same tracks, which reads the same samples.
Result<OwnedMovie> CopyMovie(Movie movie);

// The enabled track of the media type that comes `index`-th, or null.
Track FindTrackOfType(Movie movie, FourCC mediaType, int32_t index = 1);

// The first enabled track with the characteristic, or null.
Track FindTrackWith(Movie movie, FourCC characteristic);

// The track's duration or, without a track, the movie's.
TimeValue DurationOf(Movie movie, Track track);

struct TrackSize {
  Fixed width = 0;
  Fixed height = 0;
};
TrackSize SizeOf(Track track);
Rect BoxOf(Movie movie);

template <class T>
Result<T> PropertyOf(Movie movie, MoviePropertyKey key) {
  T value{};
  KV_TRY(HostGetMovieProperty(movie, key.propertyClass, key.id, sizeof value, &value));
  return value;
}

template <class T>
Result<T> PropertyOf(Track track, MoviePropertyKey key) {
  T value{};
  KV_TRY(HostGetTrackProperty(track, key.propertyClass, key.id, sizeof value, &value));
  return value;
}

template <class T>
Status SetPropertyOf(Movie movie, MoviePropertyKey key, const T& value) {
  return HostSetMovieProperty(movie, key.propertyClass, key.id, sizeof value, &value);
}

}  // namespace kv
