#include "sound/common/sound_compressor.h"

#include "host/sound.h"

namespace kv::sound {

Status CheckLinearSource(const SoundDataRecord& record, SampleWidth width) {
  if (!HasSupportedChannels(record)) return Status::BadParameter;
  LinearSourceInfo source;
  KV_TRY(source.describe(record));
  return source.check(record, width);
}

Status LinearSourceInfo::describe(const SoundDataRecord& first) {
  format = first.format;
  sampleSize = first.sampleSize;
  info.recordSize = sizeof info;
  return HostGetCompressionInfo(kSoundFixedPackets, first.format, first.channels, first.sampleSize, &info);
}

Status LinearSourceInfo::check(const SoundDataRecord& record, SampleWidth width) const {
  const bool fits = HasSupportedChannels(record) && record.format == format &&
                    record.sampleSize == sampleSize && info.compressionID == kSoundUncompressed &&
                    info.bytesPerPacket == SampleBytes(width);
  return fits ? Status::Ok : Status::BadParameter;
}

Status AnswerPacketFormat(const PacketFormat& format, SoundCompressionInfo* info) {
  if (!info) return Status::BadParameter;
  if (info->recordSize > sizeof *info) info->recordSize = sizeof *info;
  info->format = format.code;
  info->compressionID = format.compressionID;
  info->samplesPerPacket = format.frames;
  info->bytesPerPacket = format.bytes;
  info->bytesPerSample = static_cast<uint16_t>(SampleBytes(format.input));
  return Status::Ok;
}

}  // namespace kv::sound
