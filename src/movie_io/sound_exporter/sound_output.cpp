#include "movie_io/sound_exporter/sound_output.h"

namespace kv {

Status SoundOutput::begin(Handle description) {
  description_ = description;
  if (resource_) return writeHead();
  KV_TRY_ASSIGN(const Bytes head, SoundFileHead(type_, description, 0));
  KV_TRY_ASSIGN(file_, OutputFile::Create(dataRef_, dataRefType_, static_cast<FourCC>(type_)));
  return file_->append(head);
}

Status SoundOutput::append(ByteSpan data) {
  if (data.empty()) return Status::Ok;
  if ((file_ ? file_->offset() : dataBytes_) + data.size() >= UINT32_MAX) return Status::OffsetTooLarge;
  dataBytes_ += static_cast<uint32_t>(data.size());
  return file_ ? file_->append(data) : AppendToHandle(resource_, data);
}

Status SoundOutput::finish() {
  // The FORM size of an AIFF file counts a pad byte after odd sound, so the file has one. A WAVE file's RIFF
  // size counts the sound alone, which is the last thing in the file.
  constexpr uint8_t kPad[1] = {};
  if (type_ == SoundFileType::Aiff && dataBytes_ % 2 != 0) KV_TRY(file_->append(kPad));
  KV_TRY(writeHead());
  return file_ ? file_->finish() : Status::Ok;
}

Status SoundOutput::writeHead() {
  if (resource_) return WriteSndResourceHeader(resource_, description_, dataBytes_);
  KV_TRY_ASSIGN(const Bytes head, SoundFileHead(type_, description_, dataBytes_));
  return head.empty() ? Status::Ok : file_->writeAt(0, head);
}

}  // namespace kv
