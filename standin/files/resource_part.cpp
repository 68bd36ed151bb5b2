#include "standin/files/resource_part.h"

#include "base/atoms.h"
#include "base/byte_reader.h"
#include "standin/core/services.h"
#include "standin/files/aliases.h"
#include "standin/files/disk_file.h"

namespace kv::standin {
namespace {

constexpr FourCC kResourceAtom = "rsrc"_4cc;

Status SaveResourcePart(const std::string& path, const ResourceList& resources) {
  KV_TRY_ASSIGN(const auto file, DiskFile::Open(path, DiskFile::Access::Replace));
  KV_TRY(file->write(0, EncodeResourcePart(resources)));
  return file->flush();
}

Status OpenResourcePart(Alias alias, FilePermission permission, ResourceFile* number) {
  *number = 0;
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(alias));
  const auto access = permission == FilePermission::Read ? DiskFile::Access::Read : DiskFile::Access::Update;
  KV_TRY_ASSIGN(const auto file, DiskFile::Open(path, access));
  if (file->size() > INT32_MAX) return Status::ResourceFileNotFound;

  std::vector<uint8_t> bytes(static_cast<size_t>(file->size()));
  KV_TRY(file->read(0, bytes));
  KV_TRY_ASSIGN(ResourceList resources, DecodeResourcePart(bytes));
  SaveResources save;
  if (permission == FilePermission::ReadWrite) save = std::bind_front(SaveResourcePart, path);
  *number = OpenResourceFile(std::make_shared<ResourceList>(std::move(resources)), std::move(save));
  return Status::Ok;
}

Status CloseResourcePart(ResourceFile number) {
  HostCloseResourceFile(number);
  return HostGetResourceError();
}

const Services kServices{
    Serve(HostOpenMovieFile, OpenResourcePart),
    Serve(HostCloseMovieFile, CloseResourcePart),
};

}  // namespace

std::vector<uint8_t> EncodeResourcePart(const ResourceList& resources) {
  ByteBuilder out;
  for (const Resource& resource : resources) {
    WriteFlatAtom(out, kResourceAtom,
                  [&] { out.big<FourCC>(resource.type).big<int16_t>(resource.id).bytes(resource.data); });
  }
  return out.take();
}

Result<ResourceList> DecodeResourcePart(ByteSpan bytes) {
  ResourceList resources;
  AtomWalker atoms(bytes);
  while (const std::optional<FlatAtom> atom = atoms.next()) {
    ByteReader reader(atom->payload);
    const FourCC type = reader.big<FourCC>();
    const int16_t id = reader.big<int16_t>();
    if (atom->type != kResourceAtom || !reader.ok()) return Status::ResourceFileNotFound;
    resources.push_back({type, id, {reader.rest().begin(), reader.rest().end()}});
  }
  if (!atoms.rest().empty()) return Status::ResourceFileNotFound;
  return resources;
}

}  // namespace kv::standin
