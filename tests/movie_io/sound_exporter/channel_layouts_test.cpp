// Which channel is which, as ffmpeg-made movies give it by tag, bitmap or descriptions: written down in WAVE,
// AIFF and movie files so that ffprobe and libsndfile name each channel, and kept through a second export.
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "host/atom_containers.h"
#include "host/dialogs.h"
#include "host/media.h"
#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "host/movies.h"
#include "host/properties.h"
#include "host/std_compression.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sndfile_memory.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

constexpr uint32_t kRate = 48000;

// Whole periods in a second, so that each tone has a bin of its own.
double ToneOf(size_t channel) {
  return 300 + 200.0 * static_cast<double>(channel);
}

// The body of a channel layout atom, after its version and flags.
Bytes LayoutBody(uint32_t tag, uint32_t bitmap, const std::vector<uint32_t>& labels = {}) {
  ByteBuilder body;
  body.big<uint32_t>(tag).big<uint32_t>(bitmap).big<uint32_t>(static_cast<uint32_t>(labels.size()));
  for (const uint32_t label : labels) body.big<uint32_t>(label).fill(16);
  return body.take();
}

// The atoms from the outermost to the channel layout atom of the first sound description that has one.
std::optional<std::vector<size_t>> PathToLayout(const Bytes& file, size_t from, size_t end,
                                                bool descriptions = false) {
  constexpr FourCC kContainers[] = {"moov"_4cc, "trak"_4cc, "mdia"_4cc, "minf"_4cc, "stbl"_4cc};
  for (size_t at = from; at + 8 <= end;) {
    const size_t size = LoadBig<uint32_t>(&file[at]);
    if (size < 8 || at + size > end) return std::nullopt;
    const FourCC type = LoadBig<FourCC>(&file[at + 4]);
    if (type == "chan"_4cc) return std::vector{at};
    size_t head = 0;
    if (descriptions && size >= 18) {
      // A sound description's fixed part grows with its version.
      constexpr size_t kFixedParts[] = {28, 44, 64};
      head = 8 + kFixedParts[std::min<size_t>(LoadBig<uint16_t>(&file[at + 16]), 2)];
    } else if (type == "stsd"_4cc) {
      head = 16;
    } else if (std::ranges::count(kContainers, type) != 0) {
      head = 8;
    }
    if (head != 0 && head <= size) {
      if (auto path = PathToLayout(file, at + head, at + size, type == "stsd"_4cc)) {
        path->insert(path->begin(), at);
        return path;
      }
    }
    at += size;
  }
  return std::nullopt;
}

// Gives the sound track's channel layout atom another body. ffmpeg writes the movie atom after the samples,
// so only the sizes of the atoms around it change.
void ReplaceChannelLayout(Bytes& file, const Bytes& body) {
  const std::optional<std::vector<size_t>> path = PathToLayout(file, 0, file.size());
  ASSERT_TRUE(path);
  const size_t chan = path->back();
  const uint32_t oldSize = LoadBig<uint32_t>(&file[chan]);
  const auto newSize = static_cast<uint32_t>(12 + body.size());
  for (const size_t at : *path)
    StoreBig<uint32_t>(&file[at], LoadBig<uint32_t>(&file[at]) - oldSize + newSize);
  ByteBuilder atom;
  atom.big<uint32_t>(newSize).text("chan").fill(4).bytes(body);
  const auto place = file.begin() + static_cast<std::ptrdiff_t>(chan);
  file.erase(place, place + oldSize);
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(chan), atom.written().begin(), atom.written().end());
}

// For each channel of the file, the amplitude of each tone in it.
std::vector<std::vector<double>> ToneLevels(const std::string& path, size_t tones) {
  const ProgramRun run = RunFfmpeg("-i '" + path + "' -vn -f f32le -");
  EXPECT_TRUE(run.clean()) << run.errors;
  const std::vector<float> samples = FromBytes<float>(run.output);
  const std::string probed = RunProgram(
                                 "ffprobe -v error -select_streams a -show_entries "
                                 "stream=sample_rate,channels -of csv=p=0 '" +
                                 path + "'")
                                 .text();
  const size_t rate = std::stoul(probed);
  const size_t channels = std::stoul(probed.substr(probed.find(',') + 1));
  const size_t frames = std::min(samples.size() / channels, rate);
  std::vector<std::vector<double>> levels(channels, std::vector<double>(tones));
  for (size_t channel = 0; channel < channels; ++channel) {
    for (size_t tone = 0; tone < tones; ++tone) {
      std::complex<double> sum;
      for (size_t i = 0; i < frames; ++i) {
        const double phase =
            2 * std::numbers::pi * ToneOf(tone) * static_cast<double>(i) / static_cast<double>(rate);
        sum += static_cast<double>(samples[i * channels + channel]) * std::polar(1.0, -phase);
      }
      levels[channel][tone] = 2 * std::abs(sum) / static_cast<double>(frames);
    }
  }
  return levels;
}

std::string ProbedLayout(const std::string& path) {
  std::string name = RunProgram(
                         "ffprobe -v error -select_streams a -show_entries stream=channel_layout -of "
                         "csv=p=0 '" +
                         path + "'")
                         .text();
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

int SndfileSpeaker(const std::string& speaker) {
  const std::pair<const char*, int> kSpeakers[] = {
      {"FL", SF_CHANNEL_MAP_LEFT},      {"FR", SF_CHANNEL_MAP_RIGHT},     {"FC", SF_CHANNEL_MAP_CENTER},
      {"LFE", SF_CHANNEL_MAP_LFE},      {"BL", SF_CHANNEL_MAP_REAR_LEFT}, {"BR", SF_CHANNEL_MAP_REAR_RIGHT},
      {"SL", SF_CHANNEL_MAP_SIDE_LEFT}, {"SR", SF_CHANNEL_MAP_SIDE_RIGHT}};
  for (const auto& [name, value] : kSpeakers) {
    if (speaker == name) return value;
  }
  return SF_CHANNEL_MAP_INVALID;
}

Status ExportTo(FourCC fileType, Movie movie, const std::string& path) {
  const OwnedComponent exporter = OpenExporter(fileType);
  return ExportMovie(exporter, movie, path);
}

// Where the host's mixing rule puts each speaker in a stereo mix: C and the surrounds at half power, LFE
// nowhere.
std::pair<double, double> StereoShare(const std::string& speaker) {
  constexpr double kHalfPower = std::numbers::sqrt2 / 2;
  if (speaker == "FL") return {1, 0};
  if (speaker == "FR") return {0, 1};
  if (speaker == "FC") return {kHalfPower, kHalfPower};
  if (speaker == "BL" || speaker == "SL") return {kHalfPower, 0};
  if (speaker == "BR" || speaker == "SR") return {0, kHalfPower};
  return {0, 0};
}

struct GivenLayout {
  const char* name;
  const char* made;                   // the layout that ffmpeg writes the source in
  std::optional<Bytes> given;         // a layout atom's body put in place of ffmpeg's
  std::vector<const char*> speakers;  // of each source channel as ffmpeg names them; none without roles
  const char* waveName;               // ffprobe's name of the WAVE file's mask
  std::vector<size_t> waveOrder;      // the source channel of each channel of the WAVE file
};

const std::vector<size_t> kSix{0, 1, 2, 3, 4, 5};
const std::vector<size_t> kEight{0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<const char*> k51{"FL", "FR", "FC", "LFE", "BL", "BR"};
const std::vector<const char*> k71{"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"};

const GivenLayout kLayouts[] = {
    {"5.1 by bitmap", "5.1", std::nullopt, k51, "5.1", kSix},
    {"7.1 by tag", "7.1", std::nullopt, k71, "7.1", kEight},
    {"L C R Ls Rs LFE by tag",
     "5.1",
     LayoutBody(123u << 16 | 6, 0),
     {"FL", "FC", "FR", "BL", "BR", "LFE"},
     "5.1",
     {0, 2, 1, 5, 3, 4}},
    {"7.1 by descriptions with wide labels", "7.1", LayoutBody(0, 0, {1, 2, 3, 4, 5, 6, 35, 36}), k71, "7.1",
     kEight},
    {"7.1 by descriptions with rear and wide labels", "7.1", LayoutBody(0, 0, {1, 2, 3, 4, 33, 34, 35, 36}),
     k71, "7.1", kEight},
    {"6 discrete channels", "5.1", LayoutBody(0x930006, 0), {}, "unknown", kSix},
};

// Gives an atom new data.
void ReplaceData(AtomContainer settings, const AtomRef& old, ByteSpan data) {
  const OwnedAtomContainer scratch = Must(NewAtomContainer());
  const AtomRef changed = Must(AtomRef(scratch).addChild(old.type(), data));
  ASSERT_OK(HostReplaceAtomContents(settings, old.atom(), scratch, changed.atom()));
}

// The movie exporter's high-resolution settings, asked for the source's channels in its layout, and pictures
// as they are.
void AskForSourceSound(ComponentInstance exporter, Movie movie) {
  ASSERT_OK(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, uint8_t{1}));
  const OwnedAtomContainer settings = SettingsOf(exporter);
  const OwnedAtomContainer video = ExportSettings{kRawVideo}.atoms();
  ASSERT_OK(HostReplaceAtomContents(settings, AtomRef(settings).child(kVideoMedia)->atom(), video,
                                    AtomRef(video).child(kVideoMedia)->atom()));
  const OwnedHandle description =
      Must(SampleDescriptionOf(HostGetTrackMedia(FindTrackOfType(movie, kSoundMedia, 1)), 1));
  const AudioStreamFormat source = Must(StreamFormatOf(description));
  const Bytes layout = Must(SoundDescriptionProperty(description, kChannelLayoutProperty));
  const AtomRef audio = *AtomRef(settings).child(kSoundMedia)->child("audi"_4cc);
  std::vector<uint8_t> format = audio.child("osbd"_4cc)->data();
  const uint32_t frameBytes =
      LoadBig<uint32_t>(&format[offsetof(AudioStreamFormat, bitsPerChannel)]) / 8 * source.channelsPerFrame;
  StoreBig<uint64_t>(&format[0], std::bit_cast<uint64_t>(source.sampleRate));
  StoreBig<uint32_t>(&format[offsetof(AudioStreamFormat, channelsPerFrame)], source.channelsPerFrame);
  StoreBig<uint32_t>(&format[offsetof(AudioStreamFormat, bytesPerFrame)], frameBytes);
  StoreBig<uint32_t>(&format[offsetof(AudioStreamFormat, bytesPerPacket)], frameBytes);
  ReplaceData(settings, *audio.child("osbd"_4cc), format);
  ByteBuilder record;
  for (size_t at = 0; at + 4 <= layout.size(); at += 4)
    record.big<uint32_t>(LoadLittle<uint32_t>(&layout[at]));
  ReplaceData(settings, *AtomRef(settings).child(kSoundMedia)->child("audi"_4cc)->child("clay"_4cc),
              record.written());
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
}

class ChannelLayouts : public HostTest {
 protected:
  // One tone in each channel, and a second of pictures for DV.
  void writeSource(const GivenLayout& layout) const {
    const size_t count = layout.waveOrder.size();
    const std::vector<std::string> speakers = SpeakersOf(layout.made);
    std::string graph;
    std::string labels;
    std::string map;
    for (size_t channel = 0; channel < count; ++channel) {
      const std::string label = "[c" + std::to_string(channel) + "]";
      graph += "sine=f=" + std::to_string(static_cast<int>(ToneOf(channel))) + ":r=" + std::to_string(kRate) +
               ":d=1" + label + ";";
      labels += label;
      map.append(channel == 0 ? "" : "|").append(std::to_string(channel)).append(".0-");
      map.append(speakers.at(channel));
    }
    graph +=
        labels + "join=inputs=" + std::to_string(count) + ":channel_layout=" + layout.made + ":map=" + map;
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i color=c=gray:s=64x48:r=25:d=1 -filter_complex '" + graph +
                          "' -c:v rawvideo -pix_fmt rgb24 -c:a pcm_s16le -f mov '" + source_ + "'")
                    .clean());
    if (!layout.given) return;
    Bytes file = ReadFile(source_);
    ReplaceChannelLayout(file, *layout.given);
    WriteFile(source_, file);
  }

  static std::vector<std::string> SpeakersOf(const std::string& layout) {
    if (layout == "5.1") return {"FL", "FR", "FC", "LFE", "BL", "BR"};
    return {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"};
  }
  OwnedMovie openMovie(const std::string& path) const {
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
    return Must(OpenMovie(alias, kAliasDataRef));
  }

  const ScratchFolder folder_;
  const std::string source_ = folder_.file("source.mov");
};

// `order` gives the source channel that each channel of the file holds.
void ExpectChannels(const std::vector<std::vector<double>>& heard,
                    const std::vector<std::vector<double>>& source, const std::vector<size_t>& order) {
  ASSERT_EQ(heard.size(), order.size());
  for (size_t to = 0; to < heard.size(); ++to) {
    for (size_t from = 0; from < order.size(); ++from) {
      EXPECT_NEAR(heard[to][from] / source[from][from], order[to] == from ? 1.0 : 0.0, 2e-3)
          << "source channel " << from << " in channel " << to;
    }
  }
}

TEST_F(ChannelLayouts, EachFileNamesItsChannelsAndASecondExportFoldsThemByRole) {
  for (const GivenLayout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    writeSource(layout);
    const size_t count = layout.waveOrder.size();
    const std::vector<std::vector<double>> source = ToneLevels(source_, count);
    const std::string sourceName = ProbedLayout(source_);
    const OwnedMovie movie = openMovie(source_);
    std::vector<int> speakers;
    for (const size_t from : layout.waveOrder)
      speakers.push_back(layout.speakers.empty() ? SF_CHANNEL_MAP_INVALID
                                                 : SndfileSpeaker(layout.speakers[from]));

    const std::string wave = folder_.file("out.wav");
    ASSERT_OK(ExportTo("WAVE"_4cc, movie, wave));
    EXPECT_EQ(ProbedLayout(wave), layout.waveName);
    ExpectChannels(ToneLevels(wave, count), source, layout.waveOrder);
    EXPECT_EQ(SndfileChannelMap(ReadFile(wave)), layout.speakers.empty() ? std::vector<int>() : speakers);

    const std::string aiff = folder_.file("out.aif");
    ASSERT_OK(ExportTo("AIFF"_4cc, movie, aiff));
    EXPECT_EQ(ProbedLayout(aiff), sourceName);
    // libsndfile names the channels of some tags only, and opens the file whatever its layout.
    const std::vector<int> named = SndfileChannelMap(ReadFile(aiff));
    if (!named.empty() || layout.given == LayoutBody(123u << 16 | 6, 0)) {
      std::vector<int> inPlace;
      for (const char* speaker : layout.speakers) inPlace.push_back(SndfileSpeaker(speaker));
      EXPECT_EQ(named, inPlace);
    }
    ExpectChannels(ToneLevels(aiff, count), source, kEight.size() == count ? kEight : kSix);
    // A movie file whose settings ask for the source's channels in its layout, as a client does.
    const std::string copy = folder_.file("out.mov");
    {
      const OwnedComponent exporter = OpenExporter(kMovieFileType);
      AskForSourceSound(exporter, movie);
      ASSERT_OK(ExportMovie(exporter, movie, copy));
    }
    EXPECT_EQ(ProbedLayout(copy), sourceName);
    ExpectChannels(ToneLevels(copy, count), source, kEight.size() == count ? kEight : kSix);
    if (layout.speakers.empty()) continue;

    // DV holds two channels: the movie file's layout folds them by role, into integers, so that each side's
    // gains sum to 1 at most.
    const std::string dv = folder_.file("out.dv");
    const OwnedComponent exporter = OpenExporter("dvc!"_4cc);
    ASSERT_OK(SetProperty(exporter, kSoundMedia, "srat"_4cc, double{kRate}));
    ASSERT_OK(ExportMovie(exporter, openMovie(copy).get(), dv));
    const std::vector<std::vector<double>> folded = ToneLevels(dv, count);
    ASSERT_EQ(folded.size(), 2u);
    double leftSum = 0;
    double rightSum = 0;
    for (const char* speaker : layout.speakers) {
      leftSum += StereoShare(speaker).first;
      rightSum += StereoShare(speaker).second;
    }
    for (size_t from = 0; from < count; ++from) {
      const auto [left, right] = StereoShare(layout.speakers[from]);
      EXPECT_NEAR(folded[0][from] / source[from][from], left / std::max(leftSum, 1.0), 2e-3)
          << layout.speakers[from] << " on the left";
      EXPECT_NEAR(folded[1][from] / source[from][from], right / std::max(rightSum, 1.0), 2e-3)
          << layout.speakers[from] << " on the right";
    }
  }
}

// The older settings hold two channels at most; whichever way the exporter is told them, it keeps what the
// file holds and the movie has.
TEST_F(ChannelLayouts, EverySettingsPathKeepsEveryChannelAndItsRole) {
  const GivenLayout& layout = kLayouts[2];
  writeSource(layout);
  const std::vector<std::vector<double>> source = ToneLevels(source_, kSix.size());
  const OwnedMovie movie = openMovie(source_);
  const OwnedHandle trackSound =
      Must(SampleDescriptionOf(HostGetTrackMedia(FindTrackOfType(movie, kSoundMedia, 1)), 1));
  const struct {
    const char* path;
    std::function<void(ComponentInstance)> configure;
  } kPaths[] = {
      {"never configured", [](ComponentInstance) {}},
      {"its own settings given back",
       [](ComponentInstance exporter) {
         const OwnedAtomContainer settings = SettingsOf(exporter);
         ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
       }},
      {"its dialog confirmed",
       [&](ComponentInstance exporter) {
         DialogScript user;
         user.ok();
         bool cancelled = true;
         ASSERT_OK(MovieExporterDoUserDialog(exporter, movie, nullptr, 0, 0, &cancelled));
         EXPECT_FALSE(cancelled);
       }},
      // Without high-resolution sound a description of more than two channels has no older form, in which
      // the exporter works, and is refused; the exporter keeps what it had.
      {"the track's description",
       [&](ComponentInstance exporter) {
         EXPECT_EQ(MovieExporterSetSampleDescription(exporter, trackSound, kSoundMedia),
                   Status::BadParameter);
       }},
      {"the track's description in high-resolution sound",
       [&](ComponentInstance exporter) {
         ASSERT_OK(SetProperty(exporter, kMovieExporterType, "hrau"_4cc, true));
         ASSERT_OK(MovieExporterSetSampleDescription(exporter, trackSound, kSoundMedia));
       }},
  };
  for (const FourCC fileType : {"WAVE"_4cc, "AIFF"_4cc}) {
    for (const auto& path : kPaths) {
      SCOPED_TRACE(FourCCText(fileType) + " " + path.path);
      const OwnedComponent exporter = OpenExporter(fileType);
      path.configure(exporter);
      const std::string file = folder_.file("out");
      ASSERT_OK(ExportMovie(exporter, movie, file));
      const bool wave = fileType == "WAVE"_4cc;
      EXPECT_EQ(ProbedLayout(file), wave ? layout.waveName : ProbedLayout(source_));
      ExpectChannels(ToneLevels(file, kSix.size()), source, wave ? layout.waveOrder : kSix);
    }
  }
}

// Samples of more than 16 bits are told in the extensible form too, whose mask names mono and stereo.
TEST_F(ChannelLayouts, WideWaveSamplesAreToldInTheExtensibleForm) {
  const struct {
    const char* layout;
    uint32_t mask;
    std::vector<int> speakers;
  } kCases[] = {{"mono", 0x4, {SF_CHANNEL_MAP_CENTER}},
                {"stereo", 0x3, {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.layout);
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i 'sine=r=48000:d=0.2' -af 'aformat=channel_layouts=" +
                          std::string(c.layout) + "' -c:a pcm_s24le -f mov '" + source_ + "'")
                    .clean());
    const std::string wave = folder_.file("out.wav");
    ASSERT_OK(ExportTo("WAVE"_4cc, openMovie(source_).get(), wave));
    const Bytes file = ReadFile(wave);
    ByteReader format(WaveChunk(file, "fmt "_4cc));
    EXPECT_EQ(format.little<uint16_t>(), 0xFFFE);
    format.skip(12);
    EXPECT_EQ(format.little<uint16_t>(), 24);  // bits in a sample's container
    EXPECT_EQ(format.little<uint16_t>(), 22);  // bytes that follow
    EXPECT_EQ(format.little<uint16_t>(), 24);  // bits that hold the sample
    EXPECT_EQ(format.little<uint32_t>(), c.mask);
    EXPECT_EQ(ProbedLayout(wave), c.layout);
    EXPECT_EQ(SndfileChannelMap(ReadFile(wave)), c.speakers);
    EXPECT_TRUE(RunFfmpeg("-i '" + wave + "' -f s32le -").output ==
                RunFfmpeg("-i '" + source_ + "' -f s32le -").output);
  }
}

}  // namespace
}  // namespace kv::test
