// Every codec's output and every export, made from fixed generated input, against digests of the bytes that
// they gave before. Work on speed must leave all of them as they are. A change made on purpose replaces the
// digests that it changes, which the failure prints as table lines, and its commit says why.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "base/byte_writer.h"
#include "host/data_codec.h"
#include "host/image_codec.h"
#include "host/movie_exporter.h"
#include "host/sound_components.h"
#include "standin/library_components.h"
#include "support/data_compression.h"
#include "support/exporting.h"
#include "support/guarded_drawing.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/reference_exports.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"
#include "support/test_sounds.h"
#include "support/transcoding.h"

namespace kv::test {
namespace {

using namespace pixel_format;

// The digest of an output: 64 bits of FNV-1a, and the size.
std::string DigestOf(ByteSpan bytes) {
  // FNV-1a takes in the byte by XOR before it multiplies, and the product wraps modulo 2^64. The
  // recorded digests depend on both, so neither the constants nor the order can change without
  // replacing the whole table.
  uint64_t hash = 0xCBF29CE484222325u;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
  char text[40];
  std::snprintf(text, sizeof text, "%016llx/%zu", static_cast<unsigned long long>(hash), bytes.size());
  return text;
}

// Keyed by the exact names that the tests give to hold. The number after the slash is the output's
// size in bytes, which tells a change of length from one of content alone: the input for b16g is
// 20 x 8 pixels of 2 bytes, 320, and what is drawn from it is 20 x 8 x 4 = 640, as pictures are
// kept in ARGB whatever format they were drawn in.
const std::map<std::string, std::string> kRecorded = {
    {"export avi", "8e73172a06fc2973/17489"},
    {"export movie", "8ba492e8f3e517ea/37535"},
    {"export dv", "52bbdb934fa12aaf/720003"},
    {"export flc", "571db029441808b6/4626"},
    {"export pictures", "937ef9b34e3451a1/22302"},
    {"export link", "6d64ce12055461d5/28460"},
    {"export snd", "3e8b3c23a764da20/8911"},
    {"export sound_WAVE", "8afa28197c9c918f/8867"},
    {"export sound_AIFF", "ae0b6babda0f9209/8897"},
    {"export sound_ULAW", "1e605a0435c9e3bc/4437"},
    {"export sound_sfil", "65e954ae49386fd8/8921"},
    {"export codec_TMC1", "30191e59fd45fa51/8960"},
    {"export codec_TVQ1", "4e5ee695410b85cc/6753"},
    {"export codec_avr_", "66d62f548d3c22e8/11703"},
    {"export codec_cvid", "69cd4c0d2e309ab7/12163"},
    {"export codec_dmb1", "51623e71b7938f0d/11703"},
    {"export codec_dvc_", "44d16e4b115967b5/125561"},
    {"export codec_dvcp", "203813772275a778/149561"},
    {"export codec_dvpp", "ec9262b8ca9b2100/149561"},
    {"export codec_h261", "9a7f56f0f271a430/10317"},
    {"export codec_h263", "321a62cd5616d2fa/6821"},
    {"export codec_jpeg", "908ceb1f2528717e/9088"},
    {"export codec_mjpa", "d1697e6f81c14c4c/11703"},
    {"export codec_mjpb", "06e312ba9ff5ec84/11527"},
    {"export codec_rpza", "1e747aaebcce7b4c/8900"},
    {"export sound_codec_HVK2", "94302bb7204b1aa7/1228"},
    {"export sound_codec_VOX3", "664fd6a67c1e64fd/2080"},
    {"export sound_codec_VOX6", "e3443c12202ee705/1344"},
    {"export sound_codec_alaw", "3b5ba090e82b6ab9/5018"},
    {"export sound_codec_fl32", "316db49e79339f1d/18286"},
    {"export sound_codec_fl64", "2bde4436b18bc6c2/35926"},
    {"export sound_codec_ima4", "591ac55ac5671900/2988"},
    {"export sound_codec_in24", "1346df0c5c1edd0f/13876"},
    {"export sound_codec_in32", "bbf94d667d0eb0b7/18286"},
    {"export sound_codec_ulaw", "5d15a756ed2aa9b0/5018"},
    {"decompressor input b16g", "e58e5d1a0e572782/320"},
    {"decompressor b16g to ARGB", "6b3c21fbd397fa94/640"},
    {"decompressor b16g to 2vuy", "7abafe8b99307bef/640"},
    {"decompressor input b32a", "a5f046125979967e/640"},
    {"decompressor b32a to ARGB", "cbbac56f906c4b37/640"},
    {"decompressor b32a to 2vuy", "3f71e2715a797439/640"},
    {"decompressor input b48r", "bdb801358efe89a4/960"},
    {"decompressor b48r to ARGB", "f54fade456c2b51d/640"},
    {"decompressor b48r to 2vuy", "fd069d2da8fe82f9/640"},
    {"decompressor input b64a", "da39e1e2dd999857/1280"},
    {"decompressor b64a to ARGB", "6519ae7b1b58317c/640"},
    {"decompressor b64a to 2vuy", "0b401cf854079e89/640"},
    {"decompressor input dvc_", "277bd9ad0a858202/120000"},
    {"decompressor dvc_ to ARGB", "e76ab0a2ad24a820/1382400"},
    {"decompressor dvc_ to 2vuy", "e76ab0a2ad24a820/1382400"},
    {"decompressor input dvcp", "409a85148a8a5a92/144000"},
    {"decompressor dvcp to ARGB", "3565f6d71fbd03f0/1658880"},
    {"decompressor dvcp to 2vuy", "3565f6d71fbd03f0/1658880"},
    {"decompressor input dvpp", "c5c762333fcc3f3e/144000"},
    {"decompressor dvpp to ARGB", "5d95c449311f754a/1658880"},
    {"decompressor dvpp to 2vuy", "5d95c449311f754a/1658880"},
    {"decompressor input flic", "bce02549cf4330fc/2758"},
    {"decompressor flic to ARGB", "f35661cda209f6a8/12288"},
    {"decompressor flic to 2vuy", "704d5948df641027/12288"},
    {"decompressor input r408", "5900f7c7d8711d64/640"},
    {"decompressor r408 to ARGB", "70d23db36a5ea97e/640"},
    {"decompressor r408 to 2vuy", "fad584f225a3560c/640"},
    {"decompressor input rpza", "1432edb400c23575/1660"},
    {"decompressor rpza to ARGB", "3b14d34b55118cf3/18432"},
    {"decompressor rpza to 2vuy", "17a08b3fd1af72c9/18432"},
    {"decompressor input v408", "8f7069fdca4d6d1e/640"},
    {"decompressor v408 to ARGB", "95fd4484e7502ac8/640"},
    {"decompressor v408 to 2vuy", "bafce08444f797fa/640"},
    {"transcoder WRAW to raw_", "2e38454a9ee327fa/864"},
    {"transcoder mjpa to mjpb", "e8029dc8e43020cb/1584"},
    {"transcoder mjpb to mjpa", "cad17e700f0e8adc/1648"},
    {"transcoder raw_ to WRAW", "2e38454a9ee327fa/864"},
    {"sound decompressor dvca", "4b21ea81bee9813c/12752"},
    {"sound decompressor fl32", "138c2d5ef21c0d99/12000"},
    {"sound decompressor fl64", "138c2d5ef21c0d99/12000"},
    {"sound decompressor in24", "138c2d5ef21c0d99/12000"},
    {"sound decompressor in32", "138c2d5ef21c0d99/12000"},
    {"sound decompressor 6d730002", "af39c249fdbf176d/4000"},
    {"sound decompressor 6d730011", "0f1b2a660997970f/4040"},
    {"sound decompressor vdva", "4b21ea81bee9813c/12752"},
    {"data compressor mlz_", "07603a58fdc3b2c5/14704"},
    {"data compressor zlib", "bb8a7cd4bf83dad3/9766"},
    {"conversion h263 movie", "25e188c5ef5a51f8/31501"},
    {"conversion h261 movie", "655b105ba3c5308a/71132"},
    {"conversion dvcp movie", "7615f1e3f5122412/304504"},
    {"conversion raw avi", "c2f196aa67d72cd9/2504110"},
    {"conversion jpeg avi", "53ece48bc33bbe00/143292"},
};

class OutputDigests : public HostTest {
 protected:
  // Compares one output with the table. A digest that differs is noted and does not stop the test,
  // so one run gathers the lines of all the outputs that changed. The ASSERTs return from this
  // method only, and an output that fails one of them gets no line.
  void hold(const std::string& name, ByteSpan bytes) {
    ASSERT_FALSE(bytes.empty()) << name;
    // A name used twice would set two outputs against one entry, so the second is a failure, for
    // instance when two sound decompressors share a subtype.
    ASSERT_TRUE(seen_.insert(name).second) << name;
    const std::string digest = DigestOf(bytes);
    const auto recorded = kRecorded.find(name);
    // An output without an entry counts as changed, so a component newly added to the library
    // fails until its line is in the table.
    if (recorded == kRecorded.end() || recorded->second != digest) {
      ADD_FAILURE() << name << " is not as recorded";
      // Written as a line of kRecorded, with its indent and comma, so that it can be pasted there.
      changed_ += "    {\"" + name + "\", \"" + digest + "\"},\n";
    }
  }

  // Runs once the test body has ended, even if an ASSERT cut it short, and a failure here still
  // counts for that test. It has to be an EXPECT, since a fatal assertion cannot be used in a
  // destructor.
  ~OutputDigests() override {
    EXPECT_TRUE(changed_.empty()) << "the lines of the outputs that differ:\n" << changed_;
  }

 private:
  std::set<std::string> seen_;
  std::string changed_;
};

// The code's characters, or its number where they are not all printable.
std::string Named(FourCC code) {
  std::string name = FourCCText(code);
  // One character outside printable ASCII turns the whole code into a number: the letters m and s
  // followed by the bytes 0 and 2 become 6d730002, as in the table.
  if (!std::ranges::all_of(name, [](char c) { return c >= ' ' && c <= '~'; })) {
    char number[12];
    std::snprintf(number, sizeof number, "%08x", code);
    return number;
  }
  // Makes a space visible: "dvc " is recorded as dvc_.
  std::ranges::replace(name, ' ', '_');
  return name;
}

// Asks the library itself what it exports, so the tests below take in a component added later
// without a change to their loops. No digest depends on the order of the list, since outputs are
// looked up by name.
std::vector<standin::ExportedComponent> LibraryComponentsOfType(FourCC type) {
  std::vector<standin::ExportedComponent> all, found;
  standin::StandInListLibraryComponents(&all);
  std::ranges::copy_if(all, std::back_inserter(found), [&](const standin::ExportedComponent& component) {
    return component.description.type == type;
  });
  return found;
}

Bytes FramesOf(const CodedVideo& video) {
  Bytes all;
  for (const CodedFrame& frame : video.frames) all.insert(all.end(), frame.bytes.begin(), frame.bytes.end());
  return all;
}

Bytes PixelsOf(const std::vector<Picture>& pictures) {
  Bytes all;
  for (const Picture& picture : pictures) all.insert(all.end(), picture.argb.begin(), picture.argb.end());
  return all;
}

CodedVideo Compressed(FourCC codecType, std::span<const Picture> pictures) {
  return CompressVideo({.codecType = codecType, .keyFrameRate = 2}, pictures);
}

Picture DvPicture(FourCC variant) {
  return Clip{.width = 720, .height = variant == "dvc "_4cc ? 480 : 576}.frame(1);
}

// The frames of an animation that the FLC exporter wrote, each of which starts with its size.
CodedVideo FlicFrames() {
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, Clip{.width = 48, .height = 32}.frames(3));
  const ScratchFolder folder;
  Must(ExportMovie(OpenExporter("FLI "_4cc).get(), movie, folder.file("out.flc")));
  const Bytes file = ReadFile(folder.file("out.flc"));
  CodedVideo video{
      Must(NewImageDescription({.codecType = "flic"_4cc, .width = 48, .height = 32, .depth = 24}))};
  // The file's header takes 128 bytes. A frame's size counts its own four bytes too, so stepping
  // by the size of the frame just added leads to the next one. The test on at + 4 keeps the read
  // of a size inside the file.
  for (size_t at = 128; at + 4 <= file.size(); at += video.frames.back().bytes.size())
    video.frames.push_back({Bytes(&file[at], &file[at] + LoadLittle<uint32_t>(&file[at]))});
  return video;
}

// Bytes of any value, in formats whose every value is a pixel.
CodedVideo DeepPixels(FourCC format) {
  // The formats that can be filled here. Any other reaches at() below, which throws, so a new
  // decompressor without input of its own fails the test rather than being passed over.
  const std::map<FourCC, int> bytesPerPixel{{kGray16, 2}, {kAlphaGray32, 4}, {kRgb48, 6},
                                            {kArgb64, 8}, {kR408, 4},        {kV408, 4}};
  constexpr int kWidth = 20, kHeight = 8;
  CodedVideo video{
      Must(NewImageDescription({.codecType = format, .width = kWidth, .height = kHeight, .depth = 32}))};
  // Seeding with the format's code gives the same bytes in every run and other bytes for another
  // format. For b48r it makes 20 x 8 x 6 = 960 of them.
  video.frames.push_back({Random(format).bytes(size_t{kWidth} * kHeight * bytesPerPixel.at(format))});
  return video;
}

TEST_F(OutputDigests, OfEveryExport) {
  for (const ReferenceExport& reference : ReferenceExports()) {
    const ScratchFolder folder;
    ASSERT_OK(reference.write(folder.path())) << reference.name;
    Bytes all;
    // File names go into the digest with the contents, so a file that is renamed counts as a
    // change even if its bytes stay the same.
    for (const auto& [name, bytes] : ReferenceContentsOf(reference, folder.path())) {
      all.insert(all.end(), name.begin(), name.end());
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    hold("export " + reference.name, all);
  }
}

TEST_F(OutputDigests, OfEveryImageDecompressor) {
  for (const standin::ExportedComponent& component : LibraryComponentsOfType(kImageDecompressorType)) {
    const FourCC type = component.description.subtype;
    CodedVideo video;
    if (type == "dvc "_4cc || type == "dvcp"_4cc || type == "dvpp"_4cc) {
      video = Compressed(type, std::vector{DvPicture(type)});
    } else if (type == "rpza"_4cc) {
      video = Compressed(type, Clip{.width = 48, .height = 32}.frames(3));
    } else if (type == "flic"_4cc) {
      video = FlicFrames();
    } else {
      video = DeepPixels(type);
    }
    // The input is held as well, so that a change in whatever made it can be told from a change in
    // the decompressor: in the first case the input's own line fails too.
    hold("decompressor input " + Named(type), FramesOf(video));
    for (const auto& [format, formatName] : {std::pair{kArgb, "ARGB"}, {k2vuy, "2vuy"}})
      hold("decompressor " + Named(type) + " to " + formatName, PixelsOf(DecompressVideo(video, format)));
  }
}

TEST_F(OutputDigests, OfEveryTranscoder) {
  const CodedVideo jpegA = Compressed("mjpa"_4cc, std::vector{Clip{.width = 48, .height = 32}.frame(0)});
  // 24 x 9 pixels of 4 bytes, 864 in all. The transcoders from raw to WRAW and back both get these
  // bytes, and their equal digests in the table show that they make the same change in either
  // direction.
  const Bytes raw = Random(7).bytes(24 * 9 * 4);
  for (const standin::ExportedComponent& component : LibraryComponentsOfType(kImageTranscoderType)) {
    // A transcoder's description names the format that it reads as its subtype and the one that it
    // writes as its manufacturer.
    const FourCC from = component.description.subtype, to = component.description.manufacturer;
    Bytes first;
    OwnedHandle description =
        Must(NewImageDescription({.codecType = from, .width = 24, .height = 9, .depth = 32}));
    // Motion JPEG needs a real frame with a description that fits it. The frame for mjpb is made
    // from the mjpa one, so the result of mjpb to mjpa depends on both transcoders.
    if (from == "mjpa"_4cc) {
      description = Must(NewImageDescription(ImageDescriptionOf(jpegA.description)));
      first = jpegA.frames[0].bytes;
    } else if (from == "mjpb"_4cc) {
      description = Must(NewImageDescription({.codecType = from, .width = 48, .height = 32, .depth = 24}));
      first = Must(TranscodeFrame(jpegA.description, "mjpb"_4cc, jpegA.frames[0].bytes));
    } else {
      first = raw;
    }
    hold("transcoder " + Named(from) + " to " + Named(to), Must(TranscodeFrame(description, to, first)));
  }
}

// Blocks of the Microsoft and IMA ADPCM in WAVE files, with their format blocks, four of them in mono.
struct AdpcmInput {
  Bytes list;
  Bytes blocks;
};

AdpcmInput Adpcm(FourCC format) {
  constexpr uint16_t kBlockAlign = 256;
  const bool microsoft = format == kMsAdpcmFormat;
  ByteBuilder block;
  // The low 16 bits of the format are the WAVE tag, 2 for 6d730002 and 17 for 6d730011. After it
  // come the channels, the samples a second and the bytes a second, all little-endian.
  block.little<uint16_t>(format & 0xFFFF).little<uint16_t>(1).little<uint32_t>(22050).little<uint32_t>(11100);
  block.little<uint16_t>(kBlockAlign).little<uint16_t>(4);
  if (microsoft) {
    // The seven predictor pairs that every encoder uses.
    const int16_t pairs[][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    // 32 more bytes follow: two counts of 2 bytes and seven pairs of 4. A block of 256 has a
    // header of 7 bytes that holds two samples, and two samples in each byte after it: 2 + 249 x 2
    // = 500. Four blocks give 2000 samples, the 4000 bytes in the table.
    block.little<uint16_t>(32).little<uint16_t>(500).little<uint16_t>(7);
    for (const auto& pair : pairs)
      block.little<uint16_t>(static_cast<uint16_t>(pair[0])).little<uint16_t>(static_cast<uint16_t>(pair[1]));
  } else {
    // Here the header is 4 bytes and holds one sample, so a block has 1 + 252 x 2 = 505.
    block.little<uint16_t>(2).little<uint16_t>(505);
  }
  Random random(format);
  Bytes blocks = random.bytes(4 * kBlockAlign);
  for (size_t at = 0; at < blocks.size(); at += kBlockAlign) {
    if (microsoft) {
      blocks[at] = static_cast<uint8_t>(random.between(0, 6));  // the predictor
      blocks[at + 2] &= 0x3F;                                   // a step that does not overflow
    } else {
      // The IMA step table has 89 entries, so 88 is the last index.
      blocks[at + 2] = static_cast<uint8_t>(random.between(0, 88));  // the step index
      blocks[at + 3] = 0;
    }
  }
  return {FormatBlockList(format, block.written()), blocks};
}

TEST_F(OutputDigests, OfEverySoundDecompressor) {
  const Bytes sound = AsBytes(Interleave(Noise(3000, 0.9, 1), Sweep(3000, 100, 9000, 44100, 0.9)));
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, Clip{.width = 64, .height = 48}.frames(2), {25, 1});
  AddSoundTrack(movie, Interleave(Noise(4000, 0.9, 3), Noise(4000, 0.9, 4)), 48000, 2);
  const ScratchFolder folder;
  // The DV sound formats are read out of whole DV frames, so their input is a file from the DV
  // exporter, made once for both.
  ASSERT_OK(ExportMovie(OpenExporter("dvc!"_4cc).get(), movie, folder.file("out.dv")));
  const Bytes dv = ReadFile(folder.file("out.dv"));
  for (const standin::ExportedComponent& component : LibraryComponentsOfType(kSoundDecompressorType)) {
    const FourCC format = component.description.subtype;
    SoundConversion decoding{SoundFormat(format, 2), SoundFormat("twos"_4cc, 2)};
    Bytes input;
    // Channels and rate must agree with the format block that Adpcm wrote, one channel at 22050.
    // The list goes along to give the decoder the block size and the predictor pairs.
    if (format == kMsAdpcmFormat || format == kDviAdpcmFormat) {
      AdpcmInput adpcm = Adpcm(format);
      decoding.from = SoundFormat(format, 1, 22050);
      decoding.to = SoundFormat("twos"_4cc, 1, 22050);
      decoding.fromList = adpcm.list;
      input = adpcm.blocks;
    } else if (format == kDvAudioFormat || format == kVariableDvAudioFormat) {
      decoding.from = SoundFormat(format, 2, 48000);
      decoding.to = SoundFormat("twos"_4cc, 2, 48000);
      input = dv;
    } else {
      // The other formats get the same stereo sound, converted to them first. fl32, fl64, in24 and
      // in32 can hold 16-bit samples exactly, so all four come back to the same 3000 x 2 x 2 =
      // 12000 bytes and share one digest.
      input = Must(SoundConversion{SoundFormat("sowt"_4cc, 2), SoundFormat(format, 2)}.run(sound));
    }
    hold("sound decompressor " + Named(format), Must(decoding.run(input)));
  }
}

TEST_F(OutputDigests, OfEveryDataCompressor) {
  const Bytes text = WordSalad(20000);
  for (const standin::ExportedComponent& component : LibraryComponentsOfType(kDataCompressorType)) {
    const OwnedComponent compressor = Must(OpenComponent(component.component));
    hold("data compressor " + Named(component.description.subtype),
         Must(CompressData(compressor, text)).bytes);
  }
}

// PAL DV footage with sound converted as a user converts it, through the whole of the host's pipeline:
// decoding, colour conversion and scaling to what each compressor takes.
TEST_F(OutputDigests, OfWholeConversionsFromDv) {
  const OwnedMovie movie = Must(NewMovie());
  const std::vector<Picture> pictures = {DvPicture("dvcp"_4cc), Clip{.width = 720, .height = 576}.frame(2)};
  AddVideoTrack(movie, Compressed("dvcp"_4cc, pictures), {25, 1});
  // 3840 samples at 48000 a second last as long as two frames at 25 a second, 0.08 s.
  AddSoundTrack(movie, Interleave(Noise(3840, 0.9, 5), Noise(3840, 0.9, 6)), 48000, 2);
  const struct {
    const char* name;
    FourCC fileType;
    FourCC codecType;
  } conversions[] = {
      {"h263 movie", kMovieFileType, "h263"_4cc}, {"h261 movie", kMovieFileType, "h261"_4cc},
      {"dvcp movie", kMovieFileType, "dvcp"_4cc}, {"raw avi", "VfW "_4cc, "raw "_4cc},
      {"jpeg avi", "VfW "_4cc, "jpeg"_4cc},
  };
  for (const auto& conversion : conversions) {
    // A new exporter for each conversion, so that no settings carry over.
    const OwnedComponent exporter = OpenExporter(conversion.fileType);
    // The sound keeps the source's rate and channels. For the raw AVI the pictures give 2 x 720 x
    // 576 x 3 = 2488320 bytes and the sound 3840 x 4 = 15360, which leaves 430 of the recorded
    // 2504110 for the file's structure.
    const ExportSettings settings{
        ExportSettings::Video{
            {.codecType = conversion.codecType, .depth = 24, .spatialQuality = kNormalQuality},
            {.temporalQuality = kNormalQuality, .keyFrameRate = 2}},
        ExportSettings::Sound{"twos"_4cc, 48000, 16, 2}};
    settings.applyTo(exporter);
    const ScratchFolder folder;
    ASSERT_OK(ExportMovie(exporter, movie, folder.file("out"))) << conversion.name;
    hold(std::string("conversion ") + conversion.name, ReadFile(folder.file("out")));
  }
}

}  // namespace
}  // namespace kv::test
