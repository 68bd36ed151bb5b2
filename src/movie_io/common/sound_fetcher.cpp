/*
 * Holds one piece of sound ahead of the converter. fetch() fills that place and notes whether the
 * piece has a new description; if so, nextPiece() answers none until beginStream() has accepted
 * it.
 */
#include "movie_io/common/sound_fetcher.h"

#include <algorithm>
#include <cmath>

namespace kv {

void SoundPosition::advance(uint32_t frames, double rate) {
  constexpr double kBeyondAnyRequest = 0x1p40;
  // Frames counted at the old rate mean nothing at the new one, so the count restarts from the
  // present time.
  if (std::exchange(rate_, rate) != rate) {
    rateStart_ = time_;
    frames_ = 0;
  }
  frames_ += frames;
  const double elapsed = static_cast<double>(frames_) * scale_ / rate;
  // At scale 600 and 44100 Hz, pieces of 1000 frames end at 14, 27 and 41, where adding 14 each
  // time would give 42. The cap keeps the rounding within range.
  time_ = std::max<int64_t>(time_ + 1, rateStart_ + std::llround(std::min(elapsed, kBeyondAnyRequest)));
}

Result<Handle> SoundFetcher::beginStream() {
  KV_TRY(fetch());
  if (ended_) return Status::EndOfData;
  pendingStartsStream_ = false;
  return pending_->description;
}

Result<std::optional<ExportDataRequest>> SoundFetcher::nextPiece() {
  KV_TRY(fetch());
  if (pendingStartsStream_) return std::optional<ExportDataRequest>();
  return std::exchange(pending_, std::nullopt);
}

Result<uint32_t> SoundFetcher::nextPackets(AudioBufferList& list) {
  for (;;) {
    KV_TRY_ASSIGN(const std::optional<ExportDataRequest> piece, nextPiece());
    if (!piece) return 0;
    if (format_.bytesPerPacket == 0 || BufferCountOf(format_) != 1) return Status::UnsupportedDescription;
    const auto size = static_cast<uint32_t>(piece->bytes().size());
    // An answer of 0 packets would end the stream, so a piece shorter than one packet is passed
    // over.
    if (size < format_.bytesPerPacket) continue;
    list.first = {format_.channelsPerFrame, size, const_cast<uint8_t*>(piece->data)};
    return size / format_.bytesPerPacket;
  }
}

Status SoundFetcher::fetch() {
  if (pending_ || ended_) return Status::Ok;
  const Result<ExportDataRequest> piece = source_.request(position_.time());
  ended_ = piece.status() == Status::EndOfData;
  if (!piece) return ended_ ? Status::Ok : piece.status();

  pendingStartsStream_ = description_.changed(*piece);
  if (pendingStartsStream_) {
    KV_TRY_ASSIGN(format_, StreamFormatOf(piece->description));
    // Written as a negated range so that a rate that is not a number fails too.
    if (!(format_.sampleRate >= 1 && format_.sampleRate <= INT32_MAX)) return Status::WrongFormat;
  }
  pending_ = *piece;
  position_.advance(piece->frameCount(), format_.sampleRate);
  return Status::Ok;
}

}  // namespace kv
