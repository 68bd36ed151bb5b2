/*
 * Edits the extensions of a sound description by taking it apart and putting it together again.
 * Of() splits the bytes into a fixed part, whose size depends on the version, and a list of typed
 * payloads; bytes() writes both back in order. The services work on such a copy and replace the
 * handle's contents only after the edit, so a description that fails to parse is left unchanged.
 */
#include "standin/sound_descriptions/extensions.h"

#include <iterator>

#include "base/atoms.h"
#include "standin/core/services.h"

namespace kv::standin {

Result<SoundDescriptionParts> SoundDescriptionParts::Of(Handle description) {
  constexpr size_t kFixedSizes[] = {sizeof(SoundFormatDescription), sizeof(SoundFormatDescriptionV1),
                                    sizeof(SoundFormatDescriptionV2)};
  const auto* head = CheckedRecordOf<SoundFormatDescription>(description);
  if (!head) return Status::BadParameter;
  const ByteSpan bytes = BytesOf(description);
  const auto version = static_cast<size_t>(head->version);
  // The version is checked against the table before it indexes it. The cast to size_t would turn a
  // negative version into a huge number, which fails the same check.
  if (version >= std::size(kFixedSizes) || bytes.size() < kFixedSizes[version]) {
    return Status::BadSampleDescription;
  }

  SoundDescriptionParts parts;
  parts.fixedPart_.assign(bytes.begin(), bytes.begin() + kFixedSizes[version]);
  AtomWalker walker(bytes.subspan(kFixedSizes[version]));
  while (const std::optional<FlatAtom> atom = walker.next()) parts.add(atom->type, atom->payload);
  return parts;
}

std::optional<ByteSpan> SoundDescriptionParts::extension(FourCC type) const {
  // The first extension of the type wins where there are several. The span points into this object
  // and lasts only until its extensions change.
  for (const auto& [extensionType, payload] : extensions_) {
    if (extensionType == type) return payload;
  }
  return std::nullopt;
}

void SoundDescriptionParts::add(FourCC type, ByteSpan payload) {
  extensions_.emplace_back(type, std::vector(payload.begin(), payload.end()));
}

bool SoundDescriptionParts::remove(FourCC type) {
  // Takes out each extension of the type, duplicates included, and tells whether there was one.
  return std::erase_if(extensions_, [type](const auto& extension) { return extension.first == type; }) != 0;
}

std::vector<uint8_t> SoundDescriptionParts::bytes() const {
  ByteBuilder out;
  out.bytes(fixedPart_);
  for (const auto& extension : extensions_) {
    WriteFlatAtom(out, extension.first, [&] { out.bytes(extension.second); });
  }
  // The description starts with its own total size, which is known only after the extensions are
  // written.
  out.patchLittle<uint32_t>(0, static_cast<uint32_t>(out.size()));
  return out.take();
}

namespace {

Status AddExtension(Handle description, Handle extension, FourCC type) {
  KV_TRY_ASSIGN(SoundDescriptionParts parts, SoundDescriptionParts::Of(description));
  // Appends without looking for an extension of the same type, so adding twice keeps both, and
  // GetExtension goes on finding the older one.
  parts.add(type, BytesOf(extension));
  return SetHandleContents(description, parts.bytes());
}

Status GetExtension(Handle description, Handle* extension, FourCC type) {
  *extension = nullptr;
  KV_TRY_ASSIGN(const SoundDescriptionParts parts, SoundDescriptionParts::Of(description));
  const std::optional<ByteSpan> payload = parts.extension(type);
  if (!payload) return Status::ExtensionNotFound;
  // The caller gets a new handle with a copy of the payload, independent of the description. On
  // the failures above it gets null.
  return HostMemCopyBytesToNewHandle(payload->data(), extension, payload->size());
}

Status RemoveExtension(Handle description, FourCC type) {
  KV_TRY_ASSIGN(SoundDescriptionParts parts, SoundDescriptionParts::Of(description));
  // The handle is rewritten only if something was removed.
  return parts.remove(type) ? SetHandleContents(description, parts.bytes()) : Status::ExtensionNotFound;
}

const Services kServices{
    Serve(HostAddSoundDescriptionExtension, AddExtension),
    Serve(HostGetSoundDescriptionExtension, GetExtension),
    Serve(HostRemoveSoundDescriptionExtension, RemoveExtension),
};

}  // namespace
}  // namespace kv::standin
