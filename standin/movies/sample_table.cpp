/*
 * Codes runs of samples into a byte stream and finds them again by time. append stores each run as
 * a step measured from the end of the run before, and decode adds the steps up again into offsets
 * and times. Reading must therefore start at the front or at a checkpoint and go forward. A
 * look-up by time picks a checkpoint, lets skipTo pass over runs and decodes the one it stops at,
 * relying on a stream that append made or FromCoded checked.
 */
#include "standin/movies/sample_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace kv::standin {
namespace {

// The byte in front of a run written out in full; the bytes below the dictionary's size name its steps.
constexpr uint8_t kWrittenOut = 0xFF;
static_assert(SampleTable::kMostSteps < kWrittenOut);

// The sign goes into the lowest bit, so that small numbers of either sign make short varints: 0,
// -1, 1, -2 become 0, 1, 2, 3.
uint64_t ZigzagOf(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ (value < 0 ? ~uint64_t{0} : 0);
}

int64_t FromZigzag(uint64_t coded) {
  return static_cast<int64_t>((coded >> 1) ^ (0 - (coded & 1)));
}

// A run written out in full: the byte in front, and six numbers of at most 10 bytes.
constexpr size_t kLongestWrittenOut = 1 + 6 * 10;

// ReadStep must take the fields in this same order. The gap is coded as signed: for a run that
// starts 100 bytes before the previous end, it is written as 199.
void WriteStep(std::vector<uint8_t>& out, const SampleStep& step) {
  std::array<uint8_t, kLongestWrittenOut> place;
  ByteWriter writer(place);
  writer.byte(kWrittenOut)
      .varint(step.size)
      .varint(step.count)
      .varint(step.duration)
      .varint(step.flags)
      .varint(ZigzagOf(step.descriptionIndex))
      .varint(ZigzagOf(static_cast<int64_t>(step.gap)));
  out.insert(out.end(), writer.written().begin(), writer.written().end());
}

bool ReadStep(ByteReader& in, SampleStep& step) {
  step.size = in.varint<uint32_t>();
  step.count = in.varint<uint32_t>();
  step.duration = in.varint<uint32_t>();
  step.flags = in.varint<uint16_t>();
  step.descriptionIndex = static_cast<int32_t>(FromZigzag(in.varint<uint32_t>()));
  step.gap = static_cast<uint64_t>(FromZigzag(in.varint<uint64_t>()));
  return in.ok();
}

}  // namespace

SampleTable::Iterator::Iterator(const SampleTable& table, Position from) : table_(&table), next_(from) {
  ++*this;
}

SampleTable::Iterator& SampleTable::Iterator::operator++() {
  done_ = !table_->decode(next_, run_);
  return *this;
}

void SampleTable::append(const SampleRun& run) {
  const SampleStep step{
      run.size, run.count, run.duration, run.flags, run.descriptionIndex, run.offset - end_.previousEnd};
  // end_ is still the start of this run here. The first run thus makes checkpoint 0, and runs 64,
  // 128 and so on make the next ones.
  if (runCount_ % kRunsPerCheckpoint == 0) checkpoints_.push_back(end_);
  std::vector<SampleStep>& steps = coded_.steps;
  const auto known = std::ranges::find(steps, step);
  if (known != steps.end()) {
    coded_.runs.push_back(static_cast<uint8_t>(known - steps.begin()));
  } else if (steps.size() < kMostSteps) {
    coded_.runs.push_back(static_cast<uint8_t>(steps.size()));
    steps.push_back(step);
  } else {
    WriteStep(coded_.runs, step);
  }
  end_ = {coded_.runs.size(), end_.time + run.totalDuration(), run.offset + run.size};
  ++runCount_;
  sampleCount_ += run.count;
}

void SampleTable::reserve(size_t count) {
  coded_.runs.reserve(count);
  checkpoints_.reserve(count / kRunsPerCheckpoint + 1);
}

Result<SampleTable> SampleTable::FromCoded(Coded coded, int64_t mostDuration) {
  const auto usable = [](const auto& step) { return step.count != 0 && step.duration != 0; };
  if (coded.steps.size() > kMostSteps || !std::ranges::all_of(coded.steps, usable)) return Status::NotAMovie;

  SampleTable table;
  table.coded_ = std::move(coded);
  TimedRun run;
  for (Position at; at.at < table.coded_.runs.size();) {
    if (table.runCount_ % kRunsPerCheckpoint == 0) table.checkpoints_.push_back(at);
    // Comparing with the time that is left avoids a sum that could overflow. With mostDuration
    // 1000 and a run at 900, 10 samples of 20 are refused, since 200 is more than 100.
    if (!table.decode(at, run) || !usable(run) ||
        uint64_t{run.count} * run.duration > static_cast<uint64_t>(mostDuration - run.time))
      return Status::NotAMovie;
    table.end_ = at;
    ++table.runCount_;
    table.sampleCount_ += run.count;
  }
  table.checkpoints_.shrink_to_fit();
  return table;
}

bool SampleTable::decode(Position& from, TimedRun& run) const {
  const std::vector<uint8_t>& bytes = coded_.runs;
  if (from.at >= bytes.size()) return false;
  const uint8_t code = bytes[from.at++];
  SampleStep step;
  if (code < coded_.steps.size()) {
    step = coded_.steps[code];
  } else {
    // A byte that names no step must be kWrittenOut: with 3 steps, the bytes 3 to 254 end the
    // decoding.
    ByteReader in(ByteSpan(bytes).subspan(from.at));
    if (code != kWrittenOut || !ReadStep(in, step)) return false;
    from.at += in.position();
  }
  // The sum wraps around at 2^64 as append's subtraction did, which brings back offsets that go
  // backwards.
  static_cast<SampleRun&>(run) = {
      from.previousEnd + step.gap, step.size, step.count, step.duration, step.flags, step.descriptionIndex};
  run.time = from.time;
  // In unsigned arithmetic, so that a stream from outside cannot overflow it before it is checked.
  from.time = static_cast<int64_t>(static_cast<uint64_t>(from.time) + uint64_t{step.count} * step.duration);
  from.previousEnd = run.offset + run.size;
  return true;
}

size_t SampleTable::checkpointBefore(int64_t time) const {
  // In a regular table the checkpoints lie evenly in time, so that a guess is right or next to it.
  const size_t last = checkpoints_.size() - 1;
  const auto holds = [&](size_t i) {
    return checkpoints_[i].time <= time && (i == last || checkpoints_[i + 1].time > time);
  };
  const double share = static_cast<double>(time) / static_cast<double>(duration());
  // With 10 checkpoints over a duration of 1000, time 350 gives guess 3, and then 3, 2 and 4 are
  // tried.
  const size_t guess = std::min(last, static_cast<size_t>(share * static_cast<double>(checkpoints_.size())));
  for (const size_t near : {guess, guess - std::min<size_t>(guess, 1), std::min(last, guess + 1)}) {
    if (holds(near)) return near;
  }
  // In an uneven table the guess can miss. Checkpoint 0 has time 0, so there is always one before
  // the first that lies after `time`.
  const auto after = std::ranges::upper_bound(checkpoints_, time, {}, &Position::time);
  return static_cast<size_t>(after - checkpoints_.begin()) - 1;
}

// Look-ups are on the path of every frame, so a run that a step names is passed over without being made,
// and where decoding stands is held in registers.
void SampleTable::skipTo(Position& from, int64_t time) const {
  const std::span<const uint8_t> bytes = coded_.runs;
  const std::span<const SampleStep> steps = coded_.steps;
  auto [at, start, previousEnd] = from;
  for (;;) {
    const uint8_t code = bytes[at];
    if (code < steps.size()) {
      const SampleStep& step = steps[code];
      const int64_t end = start + int64_t{step.count} * step.duration;
      // A time equal to the end belongs to the next run. As `time` is less than the duration, the
      // loop breaks before the bytes run out.
      if (end > time) break;
      ++at;
      start = end;
      previousEnd += step.gap + step.size;
    } else {
      // The length of a run written out is known only once it is read, so a copy moves ahead and
      // is taken over only if the run ends by `time`.
      Position next{at, start, previousEnd};
      TimedRun run;
      decode(next, run);
      if (next.time > time) break;
      at = next.at;
      start = next.time;
      previousEnd = next.previousEnd;
    }
  }
  from = {at, start, previousEnd};
}

std::optional<TimedRun> SampleTable::runAt(int64_t time) const {
  // An empty table has duration 0 and stops here, so checkpointBefore can count on a checkpoint
  // and on a divisor above 0.
  if (time < 0 || time >= duration()) return std::nullopt;
  Position at = checkpoints_[checkpointBefore(time)];
  skipTo(at, time);
  TimedRun run;
  if (!decode(at, run)) return std::nullopt;
  return run;
}

std::optional<TimedRun> SampleTable::samplesAt(int64_t time, uint32_t maxCount) const {
  const std::optional<TimedRun> run = runAt(time);
  if (!run) return std::nullopt;

  // In a run at time 100 with 10 samples of duration 20 and 1000 bytes, time 165 with maxCount 4
  // gives first 3, time 160, an offset 300 bytes further on and size 400.
  const auto first = static_cast<uint32_t>((time - run->time) / run->duration);
  TimedRun part = *run;
  part.time += int64_t{first} * run->duration;
  part.count = std::min(maxCount, run->count - first);
  part.offset += run->bytesBefore(first);
  // The difference of two rounded places, so that neighbouring parts meet without a gap: 10 bytes
  // in 3 samples split into 3, 3 and 4.
  part.size = static_cast<uint32_t>(run->bytesBefore(first + part.count) - run->bytesBefore(first));
  return part;
}

int64_t SampleTable::lastTimeWithout(uint16_t flags, int64_t time) const {
  const std::optional<TimedRun> run = runAt(time);
  if (!run) return 0;
  if (!(run->flags & flags)) return time - (time - run->time) % run->duration;
  // Back from the run, one checkpoint's runs at a time.
  for (size_t checkpoint = checkpointBefore(time) + 1; checkpoint-- > 0;) {
    const int64_t until = checkpoint + 1 < checkpoints_.size()
                              ? std::min(run->time, checkpoints_[checkpoint + 1].time)
                              : run->time;
    std::optional<int64_t> found;
    TimedRun earlier;
    // Runs decode forward only, so each match replaces the one before, and what remains is the
    // latest of this stretch.
    for (Position at = checkpoints_[checkpoint]; at.time < until && decode(at, earlier);) {
      if (!(earlier.flags & flags)) found = earlier.end() - earlier.duration;
    }
    if (found) return *found;
  }
  return 0;
}

}  // namespace kv::standin
