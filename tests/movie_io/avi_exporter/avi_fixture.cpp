/*
 * Takes a written AVI apart by its chunk sizes and has ffmpeg decode it, so that tests can look at
 * both structure and content. The constructor walks the whole file first and checks 'idx1'
 * afterwards, because it pairs index entries with the collected chunks in file order. Pictures are
 * cut from ffmpeg's raw output at the size that the caller states.
 */
#include "avi_fixture.h"

namespace kv::test {

ParsedAvi::ParsedAvi(const Bytes& file) {
  walk(file, 0, file.size(), false);
  const Bytes& index = headers.at("idx1").at(0);
  EXPECT_EQ(index.size(), 16 * chunks.size());
  ByteReader entries(index);
  for (Chunk& chunk : chunks) {
    EXPECT_EQ(FourCCText(entries.big<FourCC>()), chunk.id);
    chunk.indexFlags = entries.little<uint32_t>();
    EXPECT_EQ(entries.little<uint32_t>(), chunk.offset);
    EXPECT_EQ(entries.little<uint32_t>(), chunk.data.size());
  }
}

void ParsedAvi::walk(const Bytes& file, size_t position, size_t end, bool inMovie) {
  while (position < end) {
    ByteReader reader(ByteSpan(file).subspan(position, end - position));
    const std::string id = FourCCText(reader.big<FourCC>());
    const ByteSpan data = reader.bytes(reader.little<uint32_t>());
    const uint8_t padding = data.size() % 2 != 0 ? reader.byte() : 0;
    ASSERT_TRUE(reader.ok() && padding == 0) << id << " at " << position;
    if (id == "RIFF" || id == "LIST") {
      // The contents begin after the identifier, the size and the list type, 12 bytes in, and end
      // 8 bytes past the stated size: a list of size 100 at position 200 is walked from 212 to
      // 308.
      walk(file, position + 12, position + 8 + data.size(), ByteReader(data).big<FourCC>() == "movi"_4cc);
    } else if (inMovie) {
      chunks.push_back({id, position, {data.begin(), data.end()}});
    } else {
      headers[id].emplace_back(data.begin(), data.end());
    }
    position += reader.position();
  }
}

std::vector<ParsedAvi::Chunk> ParsedAvi::chunksNamed(const std::string& id) const {
  std::vector<Chunk> found = chunks;
  std::erase_if(found, [&](const Chunk& chunk) { return chunk.id != id; });
  return found;
}

Bytes AviExport::decode(const std::string& outputOptions) const {
  const ProgramRun run = RunFfmpeg("-i '" + path_ + "' " + outputOptions + " -");
  EXPECT_TRUE(run.clean()) << run.errors;
  return run.output;
}

std::vector<Picture> AviExport::decodePictures(int width, int height) const {
  const Bytes rgb = decode("-an -fps_mode passthrough -f rawvideo -pix_fmt rgb24");
  const size_t size = size_t{3} * width * height;
  std::vector<Picture> pictures;
  // A remainder shorter than one picture is dropped.
  for (size_t offset = 0; offset + size <= rgb.size(); offset += size) {
    pictures.push_back(FromRgb(ByteSpan(rgb).subspan(offset, size), width, height));
  }
  return pictures;
}

}  // namespace kv::test
