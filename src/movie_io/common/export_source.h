// A data source of an export. An exporter never reads a movie: it pulls everything through these procedures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "host/movie_exporter.h"

namespace kv {

inline constexpr FourCC kDurationProperty = "dura"_4cc;    // TimeRecord
inline constexpr FourCC kFrameCountProperty = "frco"_4cc;  // int64_t
inline constexpr FourCC kWidthProperty = "wdth"_4cc;       // Fixed; 0 for the source's own
inline constexpr FourCC kHeightProperty = "hegt"_4cc;

struct SourceProcs {
  ExportPropertyProc propertyProc = nullptr;
  ExportDataProc dataProc = nullptr;
  RefCon refcon = nullptr;
};

// How the exporter's properties stood when the source was added.
struct SourceOptions {
  bool usesAudioConverters = false;
  bool usesSessions = false;
  bool allowsPassWithoutSamples = false;
  // Whether the procedures read a movie's frames, which editors time to the nearest unit, rather than
  // drawing what they are asked for.
  bool readsMovie = false;
  // The scale of that movie, which keeps the source's end rounded up to a whole unit of it; 0 when unknown.
  TimeScale movieScale = 0;
  // The coarsest scale to which the movie's pictures are timed, that of their tracks' media; 0 when unknown.
  TimeScale frameScale = 0;
};

struct ExportSourceRecord {
  Status ask(FourCC code, void* value) const {
    return procs.propertyProc(procs.refcon, sourceId, code, value);
  }

  template <class T>
  std::optional<T> property(FourCC code) const {
    T value{};
    return ask(code, &value) == Status::Ok ? std::optional(value) : std::nullopt;
  }

  // For the codes whose value the movie exporter's procedures write although they answer "not available".
  template <class T>
  T writtenProperty(FourCC code, std::type_identity_t<T> fallback = {}) const {
    Ignore(ask(code, &fallback));
    return fallback;
  }

  std::optional<int64_t> duration(TimeScale scale) const;

  // The data at `time`, which must be of the source's own kind. EndOfData is the normal end.
  Result<ExportDataRequest> request(int64_t time) const;

  // The same in the longer form. With kRequestTimingOnly the answer may lack its data and its description.
  Result<ExportDataRequest> requestWithFlags(int64_t time, uint32_t flags) const;

  FourCC mediaType = 0;
  int32_t sourceId = 0;
  SourceProcs procs;
  TimeScale timeScale = 0;
  SourceOptions options;
};

// Notices when a source's description changes. The first sample always counts as a change.
class DescriptionWatch {
 public:
  bool changed(const ExportDataRequest& sample) {
    return std::exchange(seed_, sample.descriptionSeed) != sample.descriptionSeed;
  }

 private:
  std::optional<int32_t> seed_;
};

// Where a movie's frames end when they are taken at their own times. A movie whose duration was rounded up
// to its scale may reach a unit past its track's last frame, which the track would then show once more.
class SourceFrameStop {
 public:
  // Asks a source that reads a movie how many frames it holds; a client's own procedure is not asked.
  explicit SourceFrameStop(const ExportSourceRecord& source);

  // Whether frame `index`, counted from 0, lies beyond them.
  bool passed(uint32_t index) const { return frames_ && *frames_ > 0 && index >= *frames_; }

 private:
  std::optional<int64_t> frames_;
};

// The exact times at which an output's frames start, in a source's scale: frame k starts at k * step_ /
// divisor_ units, which rounding to either scale would move.
class FrameSlots {
 public:
  // For an output of `perSecond` / `seconds` frames a second, both above 0.
  FrameSlots(int64_t perSecond, int64_t seconds, TimeScale scale);
  static FrameSlots OfRate(Fixed frameRate, TimeScale scale) { return {frameRate, kFixedOne, scale}; }

  // The whole unit in which slot `index` starts; none beyond what a source can hold.
  std::optional<int64_t> start(uint32_t index) const;

  // Whether twice the time from the start of slot `index` to `time`, which lies after it, is less than
  // `duration` units, or without one, than a slot.
  bool withinHalf(uint32_t index, int64_t time, std::optional<int64_t> duration = std::nullopt) const;

  // Whether `time`, which lies less than half a slot after the start of slot `index`, lies so near it that
  // rounding up can have put it there: less than a unit of `movieScale` (0 for none) and one of the source's
  // scale after it. The source's unit counts only where it is less than half a slot, since a scale as coarse
  // as that times the frames themselves.
  bool withinRounding(uint32_t index, int64_t time, TimeScale movieScale) const;

  // Whether `time`, which lies after the start of slot `index`, lies less than a unit of `frameScale` (the
  // source's own for 0) and one of `movieScale` (0 for none) after it: as far as rounding a frame's time to
  // its track's scale and an edit's to its movie's can move a frame.
  bool withinClocks(uint32_t index, int64_t time, TimeScale frameScale, TimeScale movieScale) const;

  // The unit nearest to the start of slot `index`, as the host's conversions of time round it; none beyond
  // what a source can hold.
  std::optional<int64_t> nearest(uint32_t index) const;

  // The last whole unit before the time that lies as far before the start of slot `index` as `time` lies
  // after it.
  int64_t beforeMirror(uint32_t index, int64_t time) const;

 private:
  // The start of a slot in units and a remainder in 1/divisor_ of a unit; none beyond 32 bits.
  std::optional<std::pair<int64_t, int64_t>> exactStart(uint32_t index) const;
  // A unit of `scale` in 1/divisor_ of a unit of the source's, rounded up; 0 for no scale.
  int64_t unitOf(TimeScale scale) const;

  int64_t step_;
  int64_t divisor_;
  TimeScale scale_;
};

// Whether a source that reads a movie reaches its end, `end`, only through rounding after a last frame that
// ends at `lastStart` and lasts `frameBefore` units: a movie keeps a track's end rounded up to a unit of its
// scale, and the source that again to a unit of its own, where it shows the last frame once more. That adds
// less than a unit of each, and less than half of that frame, and only where the movie's scale cannot hold
// the track's end.
bool IsRoundedEnd(const ExportSourceRecord& source, int64_t lastStart, int64_t end, int64_t frameBefore);

// How a client's own procedure is asked for a slot: at the unit in which the slot starts, or at the unit
// nearest to its start.
enum class ClientTimes { SlotStart, Nearest };

// The time at which to ask for the frame that slot `index` shows, none when the source has ended before it.
// A client's procedure is asked at the slot's start, since it draws what it is asked for, as `clientTimes`
// rounds it. A movie's frame is the one showing at the slot's exact start, but a frame that begins so soon
// after it that only the rounding of the clocks can have put it there counts as well: editors round frame
// times to the track's scale and edits to the movie's, so the frames of 59.94 a second in 1/600 s begin up to
// a unit late, and at half their rate each must still show in its own slot. That is less than a unit of the
// source's scale and one of the movie's later, and less than half of the slot and of the frame. Every slot
// that starts before the source's end is asked for, except one that only the rounding up of that end to the
// movie's scale and the source's has put before it, which would show a sliver of the last frame once more,
// and one that starts in a last step of the source that only that rounding has added.
Result<std::optional<int64_t>> SlotRequestTime(const ExportSourceRecord& source, const FrameSlots& slots,
                                               uint32_t index, std::optional<int64_t> sourceEnd,
                                               ClientTimes clientTimes = ClientTimes::SlotStart);

}  // namespace kv
