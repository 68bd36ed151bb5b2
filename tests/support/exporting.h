// Driving a movie exporter as a client would. Whatever answers no status throws when it fails.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/value_bytes.h"
#include "host/components.h"
#include "host/movie_exporter.h"
#include "host/sound_description.h"
#include "host/std_compression.h"
#include "support/video_coding.h"

namespace kv::test {

OwnedComponent OpenExporter(FourCC fileType);

// The whole movie.
Status ExportMovie(ComponentInstance exporter, Movie movie, const std::string& path);

// The sources that were added.
Status ExportSources(ComponentInstance exporter, const std::string& path);

OwnedAtomContainer SettingsOf(ComponentInstance exporter);

// A kind without settings is switched off.
struct ExportSettings {
  struct Video {
    SpatialSettings spatial;
    TemporalSettings temporal;
    FourCC effect = 0;  // none
  };
  struct Sound {
    FourCC format = "sowt"_4cc;
    uint32_t rateHz = 22050;
    int16_t sampleSize = 16;
    int16_t channels = 1;
  };

  OwnedAtomContainer atoms() const;
  void applyTo(ComponentInstance exporter) const;

  std::optional<Video> video;
  std::optional<Sound> sound;
};

inline constexpr ExportSettings::Video kRawVideo{
    {.codecType = "raw "_4cc, .depth = 24, .spatialQuality = 512}};

// A hint exporter of the host's. Given a movie, it writes it where it is asked to, and answers `refusal` or,
// where that is Ok, what the host answered.
struct HintExporter {
  // Before the movie exporter that should find it is opened.
  static void Register();

  static inline Status refusal = Status::Ok;
  // Whether the settings of the instance last opened asked for a file that holds its samples itself.
  static inline bool toldSelfContained = false;
  // The refcon that the progress procedure given to the instance last opened is to be called with.
  static inline RefCon progressRefcon = nullptr;
};

// Records every call of a progress procedure, and can stop the work.
struct ProgressLog {
  struct Call {
    ProgressPhase phase;
    ProgressOperation operation;
    Fixed fraction;
  };

  static ShortStatus Proc(Movie, ProgressPhase phase, ProgressOperation operation, Fixed fraction,
                          RefCon log);

  // One open, updates that never go back or beyond 1.0, and one close.
  bool isOrderly() const;

  std::vector<Call> calls;
  std::optional<size_t> cancelAtCall;
};

// A client's own source. It must stay in place while the exporter has it.
struct ClientSource {
  void addTo(ComponentInstance exporter);

  template <class T>
  void answer(FourCC code, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    properties[code].assign(bytes, bytes + sizeof value);
  }

  FourCC mediaType = 0;
  TimeScale timeScale = 0;
  TimeValue end = 0;
  OwnedHandle description;

  // Fills in the data, for a time before the end. The description is already there, with seed 0.
  std::function<Status(ExportDataRequest&)> read;
  std::map<FourCC, std::vector<uint8_t>> properties;
  std::vector<FourCC> asked;  // every property code the exporter asked for, in order
  int32_t id = 0;
};

// Sound from `data`, handed out `framesPerPiece` at a time.
ClientSource SoundSource(const SoundFormatDescription& format, const Bytes& data, uint32_t framesPerPiece);

// Frames of 40 units, at 600 a second, that hold the pictures as they are.
ClientSource PictureSource(std::vector<Picture> pictures);

}  // namespace kv::test
