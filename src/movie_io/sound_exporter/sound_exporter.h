// The sound file exporter. Its sound-converter build keeps no settings instance past a request, and mixes
// movies itself.
#pragma once

#include "host/std_audio.h"
#include "movie_io/sound_exporter/sound_output.h"
#include "movie_io/sound_exporter/track_mix.h"

namespace kv {

struct MovieAndTrack {
  bool operator==(const MovieAndTrack&) const = default;

  Movie movie = nullptr;
  Track track = nullptr;
};

class ExtractedSound;
struct ExtractedSoundDeleter {
  void operator()(ExtractedSound* sound) const;
};

// Exports of a movie's parts into sound resources, one after another. Each ends on a whole packet, and the
// next goes on from there, with the same mix and encoder, when it starts about where this one ended.
struct SoundSegments {
  void forget() {
    mix.reset();
    extracted.reset();
    leftover.clear();
  }

  bool active = false;  // set by a part from the movie's start, kept by those that follow
  MovieAndTrack of;
  TimeValue end = 0;              // where the last part ended, in the movie's time
  int64_t endFrame = 0;           // the same in frames of the export's rate
  Bytes leftover;                 // encoded past the end of the last part, whole packets
  std::unique_ptr<TrackMix> mix;  // of the sound-converter build
  std::unique_ptr<ExtractedSound, ExtractedSoundDeleter> extracted;  // of the main build
};

struct SoundExporterGlobals : ExporterGlobals {
  SoundFileType subtype = SoundFileType::Resource;
  bool converterBuild = false;
  OwnedComponent overrideExporter;
  bool useHighResolutionAudio = false;
  Movie sourceMovie = nullptr;
  Track sourceTrack = nullptr;
  OwnedHandle exportDescription;
  // The description that the client set, in both forms, and as a stream.
  OwnedHandle v1Description;
  OwnedHandle v2Description;
  AudioStreamFormat sourceStreamFormat;
  // A copy of the output description last taken from `audioSettings`, only to know it again.
  OwnedHandle outputDescription;
  OwnedComponent audioSettings;
  MovieAndTrack lastMovie;         // whose mix `audioSettings` was last told
  OwnedComponent soundSettings;    // the legacy settings of the path without 'hrau'
  bool restrictionsGiven = false;  // to the settings instance that is open
  // `exportDescription` came from the legacy settings, whose two channels stand for as many as a movie has.
  bool channelsLeftToMovie = false;
  SoundSegments segments;
};

// The description that an export of this movie, which may be null, would write.
Result<OwnedHandle> PrepareSoundSettings(SoundExporterGlobals& globals, Movie movie, Track track);
Status SoundExporterSetSampleDescription(SoundExporterGlobals& globals, Handle description, FourCC mediaType);
Status SoundSettingsToAtoms(SoundExporterGlobals& globals, AtomContainer* container);
Status SoundSettingsFromAtoms(SoundExporterGlobals& globals, AtomContainer container);
Status RunSoundDialog(SoundExporterGlobals& globals, Movie, Track, TimeValue, TimeValue, bool* cancelled);

// The track or, without one, the movie's enabled sound tracks. Never none.
Result<std::vector<Track>> SoundTracksOf(Movie movie, Track track);
Result<OwnedHandle> MakeMovieMixDescription(Movie movie, Track track, bool highResolution);
// The sound-converter build's description of the mix, from the tracks' own sample descriptions.
Result<OwnedHandle> DescribeMovieSoundLegacy(SoundFileType type, Movie movie, Track track);
Status ExportMovieSound(SoundExporterGlobals& globals, SoundOutput output, MovieRange range);
Status SoundExporterFromProcedures(SoundExporterGlobals& globals, Handle dataRef, FourCC dataRefType);

}  // namespace kv
