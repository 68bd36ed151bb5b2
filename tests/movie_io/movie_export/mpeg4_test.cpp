// What the engine can do for MPEG-4 video. No entry asks for it, so these tests call the engine itself.
#include "export_fixture.h"
#include "movie_io/engine/es_descriptor.h"
#include "movie_io/engine/video_writer.h"
#include "scripted_codec.h"

namespace kv::test {
namespace {

// clang-format off
const Bytes kDescriptor = {
    3, 0x80, 0x80, 0x80, 32,  0x12, 0x34, 0xC0,  9, 9,  2, 'u', 'r',
    4, 17,  0x20, 0x11,  1, 2, 3,  0, 0, 4, 0,  0, 0, 2, 0,
    5, 0x80, 3,  0xA1, 0xA2, 0xA3,
    6, 1,  2};
// clang-format on

TEST(EsDescriptor, ReadsEveryField) {
  EsDescriptorInfo info;
  ASSERT_OK(ParseEsDescriptor(kDescriptor, info));
  // The bytes 9, 9, 2, 'u', 'r' after the flags appear in no expected field; the parser must step
  // over them to reach the object type.
  EXPECT_EQ(std::tuple(info.esId, info.esFlags, info.objectType, info.streamTypeByte, info.slPredefined),
            std::tuple(0x1234, 0xC0, 0x20, 0x11, 2));
  // Numbers are big-endian: the three bytes 1, 2, 3 give 0x010203, and 0, 0, 4, 0 give 1024.
  EXPECT_EQ(std::tuple(info.bufferSize, info.maxBitrate, info.avgBitrate),
            std::tuple(0x010203u, 1024u, 512u));
  // Its length is written 0x80, 3: seven bits a byte, the high bit saying that another follows, so
  // 0 x 128 + 3 = 3.
  EXPECT_EQ(info.decoderSpecificInfo, (Bytes{0xA1, 0xA2, 0xA3}));
}

TEST(EsDescriptor, BelievesNoLengthAndNoOtherTag) {
  EsDescriptorInfo info;
  // Even the first 34 bytes, which hold every field checked above, must fail: the outer length of
  // 32 runs to the 37th byte.
  for (size_t size = 0; size < kDescriptor.size(); ++size) {
    EXPECT_EQ(ParseEsDescriptor(Bytes(kDescriptor.begin(), kDescriptor.begin() + size), info), Status::Failed)
        << size;
  }
  // Places count from 0. At 4, 0xA0 is 32 with the continuation bit set, and 31 is one byte short
  // of what follows; 200 at 10 and 0xFF at 29 make inner lengths that overrun the end. The others
  // change a tag.
  const std::pair<size_t, uint8_t> kDamage[] = {{0, 4},  {4, 0xA0},  {4, 31}, {10, 200},
                                                {28, 6}, {29, 0xFF}, {34, 5}};
  for (const auto& [place, value] : kDamage) {
    Bytes damaged = kDescriptor;
    damaged[place] = value;
    EXPECT_EQ(ParseEsDescriptor(damaged, info), Status::Failed) << place;
  }
}

TEST_P(BothVideoPaths, AnMpeg4StreamCanCarryItsConfigurationAndItsEndCode) {
  ScriptedCodec codec("mp4v"_4cc);
  // Four bytes precede the descriptor, as the version and flags do in an esds atom.
  codec.esds = Bytes(4);
  codec.esds.insert(codec.esds.end(), kDescriptor.begin(), kDescriptor.end());
  ClientSource client = VideoSourceOf({FlatPicture(4, 4, 1, 2, 3)}, "mp4v"_4cc);
  const auto read = [](RefCon refcon, ExportDataRequest* request) -> ShortStatus {
    auto& from = *static_cast<ClientSource*>(refcon);
    request->description = from.description;
    request->descriptionType = kVideoMedia;
    // The end of the data is told by time, so the request after the only frame gets EndOfData.
    return request->requestedTime < from.end ? from.read(*request) : Status::EndOfData;
  };
  const ExportSourceRecord source{kVideoMedia, 1, {nullptr, read, &client}, 600};

  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path_)));
  OutputFile file = Must(OutputFile::Create(alias, kAliasDataRef, 0));
  ASSERT_OK(HostSetMovieDefaultDataRef(movie_, alias, kAliasDataRef));
  VideoExportSettings settings{.spatial = {"mp4v"_4cc},
                               .prependsDecoderConfig = true,
                               .appendsEndCode = true,
                               .preferences = kPreferSessionOptions};
  const auto writer = (GetParam() ? NewSequenceVideoWriter : NewSessionVideoWriter)(
      source, std::move(settings), {movie_, file});
  ASSERT_OK(writer->beginPass(true));
  ASSERT_OK(writer->writeTowards(300));
  // These bytes land between the frame and the call that finds the end. A sample is one unbroken
  // run in the file, so an end code written only then could not simply extend the frame's sample.
  ASSERT_OK(file.append(Bytes(9)));  // another track's
  ASSERT_EQ(writer->writeTowards(300), Status::EndOfData);
  ASSERT_OK(writer->finish());
  ASSERT_OK(file.finish());
  // One sample holds it all: the decoder specific info without the descriptor around it, the
  // frame's 255, 1, 2, 3, and the end code 0, 0, 1, 0xB1. The additions leave the duration at 40.
  EXPECT_EQ(VideoSamplesOf(movie_),
            (std::vector<StoredSample>{{{0xA1, 0xA2, 0xA3, 255, 1, 2, 3, 0, 0, 1, 0xB1}, 40}}));
}

}  // namespace
}  // namespace kv::test
