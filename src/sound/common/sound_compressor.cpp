#include "sound/common/sound_compressor.h"

#include "host/sound.h"

namespace kv::sound {

Status CheckLinearSource(const SoundDataRecord& record, SampleWidth width) {
  if (!HasSupportedChannels(record)) return Status::BadParameter;
  SoundCompressionInfo info;
  KV_TRY(
      HostGetCompressionInfo(kSoundFixedPackets, record.format, record.channels, record.sampleSize, &info));
  const bool fits =
      info.compressionID == kSoundUncompressed && info.bytesPerFrame == record.channels * SampleBytes(width);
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
