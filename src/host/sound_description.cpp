/*
 * Wraps the host's sound description routines, so that new handles come back owned and failures
 * travel as Result or Status. Building, converting and reading let the host fill a local, which is
 * returned once the call has succeeded. Editing an extension works on a duplicate and writes to
 * the caller's handle only in its last step.
 */
#include "host/sound_description.h"

namespace kv {

Result<OwnedHandle> NewSoundDescriptionFromFormat(const AudioStreamFormat& format, SoundForm form,
                                                  ByteSpan layout, ByteSpan cookie) {
  OwnedHandle description;
  KV_TRY(HostNewSoundDescriptionFromFormat(format, layout.data(), layout.size(), cookie.data(), cookie.size(),
                                           form, description.out()));
  return description;
}

Result<OwnedHandle> ConvertSoundDescription(Handle description, SoundForm form) {
  OwnedHandle result;
  // The result size is that of a handle, so `form` must not be StreamFormat, whose result is a
  // 40-byte record; StreamFormatOf covers that case.
  KV_TRY(HostConvertSoundDescription(description, result.out(), SoundForm::AnyVersion, form, sizeof(Handle),
                                     nullptr));
  return result;
}

Result<AudioStreamFormat> StreamFormatOf(Handle description) {
  AudioStreamFormat format;
  KV_TRY(HostConvertSoundDescription(description, &format, SoundForm::AnyVersion, SoundForm::StreamFormat,
                                     sizeof format, nullptr));
  return format;
}

Result<OwnedHandle> SoundExtensionOf(Handle description, FourCC type) {
  OwnedHandle extension;
  const Status status = HostGetSoundDescriptionExtension(description, extension.out(), type);
  // A missing extension is no error: the check is skipped and the handle goes back empty.
  if (status != Status::ExtensionNotFound) KV_TRY(status);
  return extension;
}

Status SetSoundExtension(Handle description, FourCC type, Handle extension) {
  KV_TRY_ASSIGN(const OwnedHandle changed, DuplicateHandle(description));
  // The old extension goes first, so that adding replaces it; finding none is fine.
  const Status removal = HostRemoveSoundDescriptionExtension(changed, type);
  if (removal != Status::ExtensionNotFound) KV_TRY(removal);
  if (extension) KV_TRY(HostAddSoundDescriptionExtension(changed, extension, type));
  // The caller's handle keeps its identity and takes over the edited bytes, whatever their new
  // size.
  return SetHandleContents(description, BytesOf(changed));
}

Result<std::vector<uint8_t>> SoundDescriptionProperty(Handle description, FourCC id) {
  uint32_t size = 0;
  KV_TRY(
      HostGetSoundDescriptionPropertyInfo(description, kSoundDescriptionClass, id, nullptr, &size, nullptr));
  std::vector<uint8_t> bytes(size);
  // A layout or cookie that is absent has size 0 and gives an empty vector without a second call.
  if (size != 0) {
    KV_TRY(HostGetSoundDescriptionProperty(description, kSoundDescriptionClass, id, size, bytes.data(),
                                           nullptr));
  }
  return bytes;
}

}  // namespace kv
