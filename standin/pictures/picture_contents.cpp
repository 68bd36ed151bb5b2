/*
 * Turns pictures into bytes and back, and keeps them in files that the host names by number.
 * PictureContents::Parse and bytes() mirror each other: a 16-bit size, the frame, then an atom for
 * each image. A number from OpenPictureFile stands only for a path, and each read or write looks
 * the path up and opens the file anew, with a header in front of the picture.
 */
#include "standin/pictures/picture_contents.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "base/atoms.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/pictures/picture_controls.h"

namespace kv::standin {
namespace {

constexpr FourCC kBitsAtom = "bits"_4cc;
constexpr FourCC kCompressedAtom = "cmpr"_4cc;

void WriteBigRect(ByteBuilder& out, const Rect& rect) {
  out.big<int16_t>(rect.top).big<int16_t>(rect.left).big<int16_t>(rect.bottom).big<int16_t>(rect.right);
}

struct OpenFile {
  std::string path;
  Counted counted{"picture file"};
};

std::mutex filesMutex;
std::map<PictureFile, OpenFile> openFiles;

// Gives the lowest free number from 1 on, so numbers are used again: with 1 and 3 open, the next
// is 2. The path is not tried here; a missing file shows up in ReadPictureFile.
PictureFile OpenPictureFile(const char* path) {
  const std::lock_guard lock(filesMutex);
  PictureFile file = 1;
  while (openFiles.contains(file)) ++file;
  openFiles[file].path = path;
  return file;
}

void ClosePictureFile(PictureFile file) {
  const std::lock_guard lock(filesMutex);
  openFiles.erase(file);
}

// Returns a copy, since another thread may close the file as soon as the lock is gone.
Result<std::string> PathOf(PictureFile file) {
  const std::lock_guard lock(filesMutex);
  const auto found = openFiles.find(file);
  if (found == openFiles.end()) return Status::BadParameter;
  return found->second.path;
}

const Services kServices{
    Serve(StandInOpenPictureFile, OpenPictureFile),
    Serve(StandInClosePictureFile, ClosePictureFile),
};

}  // namespace

Result<PictureContents> PictureContents::Parse(ByteSpan picture) {
  ByteReader head(picture);
  // The size is no guide to the length, as it holds only the low 16 bits: bytes() writes 4464 for
  // 70000 bytes.
  head.skip(sizeof(uint16_t));
  PictureContents contents{ReadBigRect(head)};
  if (contents.frame.empty()) return Status::BadCodecData;

  AtomWalker walker(head.rest());
  while (const std::optional<FlatAtom> atom = walker.next()) {
    // Atoms of other types are dropped, so they are missing when bytes() writes the picture again.
    if (atom->type != kBitsAtom && atom->type != kCompressedAtom) continue;
    ByteReader reader(atom->payload);
    const Rect place = ReadBigRect(reader);
    const ByteSpan description = reader.bytes(reader.big<uint32_t>());
    // Whoever uses an image can count on a whole ImageFormatDescription at the front of its
    // description.
    if (description.size() < sizeof(ImageFormatDescription)) return Status::BadCodecData;
    const ByteSpan data = reader.rest();
    contents.images.push_back({place,
                               atom->type == kCompressedAtom,
                               {description.begin(), description.end()},
                               {data.begin(), data.end()}});
  }
  // Bytes left over that make no atom fail the whole picture, even if images were read before
  // them.
  if (!walker.rest().empty()) return Status::BadCodecData;
  return contents;
}

std::vector<uint8_t> PictureContents::bytes() const {
  ByteBuilder out;
  // Holds the place of the size, which is patched in once everything is written.
  out.big<uint16_t>(0);
  WriteBigRect(out, frame);
  for (const PictureImage& image : images) {
    WriteFlatAtom(out, image.isCompressed ? kCompressedAtom : kBitsAtom, [&] {
      WriteBigRect(out, image.place);
      out.big<uint32_t>(static_cast<uint32_t>(image.description.size()))
          .bytes(image.description)
          .bytes(image.data);
    });
  }
  out.patchBig<uint16_t>(0, static_cast<uint16_t>(out.size()));
  return out.take();
}

Result<PictureContents> ReadPictureFile(PictureFile file) {
  KV_TRY_ASSIGN(const std::string path, PathOf(file));
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::FileNotFound;
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.size() < kPictureFileHeaderSize) return Status::EndOfData;
  return PictureContents::Parse(ByteSpan(bytes).subspan(kPictureFileHeaderSize));
}

Status WritePictureFile(PictureFile file, const PictureContents& contents) {
  KV_TRY_ASSIGN(const std::string path, PathOf(file));
  // Comes before the file is opened, because opening empties it: a write made to fail here leaves
  // the old contents alone.
  if (ShouldFail(Fallible::Write)) return Status::DiskFull;
  const std::vector<uint8_t> bytes =
      ByteBuilder().fill(kPictureFileHeaderSize).bytes(contents.bytes()).take();
  std::ofstream out(path, std::ios::binary);
  // Flushing now lets a late write error show in the state of `out`, where the destructor would
  // swallow it.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())).flush();
  return out ? Status::Ok : Status::IoError;
}

}  // namespace kv::standin
