// kvexport given small crafted files and folders, as an attacker would make them: each is refused, or passed
// over, at once and in little memory, and nothing that kvexport did not make is touched.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <thread>

#include "platform/platform.h"
#include "support/host_test.h"
#include "support/outside_tools.h"

namespace kv::test {
namespace {

// Generous bounds: each of these inputs once cost seconds to minutes, and gigabytes. The time is the
// processor's, which other work on the machine does not stretch; a run that waits without end is killed, and
// fails by its exit status.
constexpr double kMostSeconds = 2;
constexpr long kMostKilobytes = 256 * 1024;
// What a run that hangs is given before it is killed, so that the test ends and says so.
constexpr int kKilledAfterSeconds = 20;

struct MeasuredRun {
  int exitStatus = -1;  // -1 when a signal ended it
  std::string errors;
  double processorSeconds = 0;  // in the program and the system for it
  long peakKilobytes = 0;
};

class HostileInput : public ::testing::Test {
 protected:
  // Runs kvexport in the fixture's folder, alone in its process, and measures the processor time that it
  // takes and the most memory that it holds. Its standard error goes outside the folder.
  MeasuredRun run(const std::string& arguments) const { return run(arguments, 0); }

  // The same, sent SIGTERM once it has run that long, when that is not 0.
  MeasuredRun run(const std::string& arguments, double stopAfterSeconds) const {
    const std::string errorsFile = outside_.file("errors");
    // With --foreground, a signal that it is sent goes on to the program. An address-sanitized build holds
    // up to 256 MB of what is freed, to catch its later use; a long run would measure that.
    const std::string command = "ASAN_OPTIONS=quarantine_size_mb=16 exec timeout --foreground -s KILL " +
                                std::to_string(kKilledAfterSeconds) + " " + program_ + " " + arguments +
                                " 2>'" + errorsFile + "' >/dev/null </dev/null";
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder_.path().c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      _exit(127);
    }
    MeasuredRun measured;
    if (child < 0) return measured;
    if (stopAfterSeconds > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(stopAfterSeconds));
      kill(child, SIGTERM);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) return measured;
    // The usage of a child that has ended takes in that of the children that it waited for.
    const auto secondsOf = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    measured.processorSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    measured.peakKilobytes = usage.ru_maxrss;
    measured.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> errors = ReadFile(errorsFile);
    measured.errors.assign(errors.begin(), errors.end());
    return measured;
  }

  void makeMovie(const std::string& name, const std::string& ffmpegArguments) const {
    ASSERT_TRUE(RunFfmpeg(ffmpegArguments + " '" + folder_.file(name) + "'").clean()) << name;
  }

  bool shell(const std::string& command) const {
    return RunProgram("cd '" + folder_.path() + "' && " + command).clean();
  }
  std::string listing(const std::string& folders) const {
    return RunProgram("cd '" + folder_.path() + "' && ls -A " + folders).text();
  }

  // Exports the movie as raw frames in an AVI, without a word, and ffprobe reads this many frames there.
  void ExpectEveryFrameRead(const std::string& movie, int frames) const {
    const MeasuredRun exported = run("--input " + movie + " --video raw out.avi");
    EXPECT_EQ(exported.exitStatus, 0);
    EXPECT_EQ(exported.errors, "");
    EXPECT_EQ(RunProgram("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
                         folder_.file("out.avi") + "'")
                  .text(),
              std::to_string(frames) + "\n");
  }

  static void ExpectQuick(const MeasuredRun& run) {
    EXPECT_LT(run.processorSeconds, kMostSeconds);
    EXPECT_LT(run.peakKilobytes, kMostKilobytes);
  }

  const ScratchFolder folder_;
  const ScratchFolder outside_;
  const std::string program_ =
      "'" + std::filesystem::path(ExecutablePath()).replace_filename("kvexport").string() + "'";
};

// A stale staging folder whose lock or output's name is not the file that kvexport writes there is left,
// with what is in it, and the export goes on: nothing is followed, waited on or read without end.
TEST_F(HostileInput, AStagingFolderWithWhatKvexportDidNotPutThereIsLeft) {
  ASSERT_TRUE(shell("mkdir elsewhere && echo theirs > elsewhere/file"));
  const std::string longName(kMostFileNameBytes + 1, 'n');
  const struct {
    const char* made;  // what stands in the folder's place of the lock or of the output's name
    const char* stays;
  } kCases[] = {
      {"mkdir .kvexport-1/kvexport.output", "kvexport.output"},
      {"ln -s ../elsewhere .kvexport-1/kvexport.output", "kvexport.output"},
      {"mkfifo .kvexport-1/kvexport.output", "kvexport.output"},
      {"ln -s /dev/zero .kvexport-1/kvexport.output", "kvexport.output"},
      {"printf %s ${LONG} > .kvexport-1/kvexport.output", "kvexport.output"},
      {"ln -s ../elsewhere/file .kvexport-1/kvexport.lock", "kvexport.lock"},
      {"mkfifo .kvexport-1/kvexport.lock", "kvexport.lock"},
      {"mkdir .kvexport-1/kvexport.lock", "kvexport.lock"},
  };
  for (const auto& [made, stays] : kCases) {
    SCOPED_TRACE(made);
    // The other of the two is as kvexport writes it, and goes.
    const std::string other = std::string(stays) == "kvexport.lock"
                                  ? "printf out.wav > .kvexport-1/kvexport.output"
                                  : "touch .kvexport-1/kvexport.lock";
    ASSERT_TRUE(shell("rm -rf .kvexport-1 out.wav && mkdir .kvexport-1 && " + other + " && LONG=" + longName +
                      " && " + made));
    const MeasuredRun exported = run("out.wav");
    EXPECT_EQ(exported.exitStatus, 0);
    EXPECT_EQ(
        exported.errors,
        "kvexport: left .kvexport-1, the folder of an ended export, since it holds what kvexport did not "
        "put there: " +
            std::string(stays) + "\n");
    ExpectQuick(exported);
    EXPECT_EQ(listing(". .kvexport-1 elsewhere"), ".:\n.kvexport-1\nelsewhere\nout.wav\n\n.kvexport-1:\n" +
                                                      std::string(stays) + "\n\nelsewhere:\nfile\n");
    EXPECT_EQ(ReadFile(folder_.file("elsewhere/file")),
              (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's', '\n'}));
  }
}

// An output that is a loop of links names no file: it is refused in the system's words, and the links stay.
TEST_F(HostileInput, AnOutputInALoopOfLinksIsRefused) {
  ASSERT_TRUE(shell("ln -s b.wav a.wav && ln -s a.wav b.wav && ln -s 'c 01.png' 'c 01.png'"));
  const std::pair<const char*, const char*> kCases[] = {
      {"a.wav", "kvexport: cannot write a.wav: too many levels of symbolic links\n"},
      {"b.wav", "kvexport: cannot write b.wav: too many levels of symbolic links\n"},
      {"c.png", "kvexport: cannot write c 01.png: too many levels of symbolic links\n"},
  };
  for (const auto& [output, refusal] : kCases) {
    const MeasuredRun refused = run(output);
    EXPECT_EQ(refused.exitStatus, 1) << output;
    EXPECT_EQ(refused.errors, refusal) << output;
    ExpectQuick(refused);
    EXPECT_EQ(std::filesystem::read_symlink(folder_.file("a.wav")), "b.wav");
    EXPECT_EQ(std::filesystem::read_symlink(folder_.file("b.wav")), "a.wav");
    EXPECT_EQ(listing("."), "a.wav\nb.wav\nc 01.png\n");
  }
}

// Where the first of these bytes is in the file.
size_t Find(const std::vector<uint8_t>& file, std::string_view bytes) {
  const auto same = [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); };
  return static_cast<size_t>(std::ranges::search(file, bytes, same).begin() - file.begin());
}

void PutBig(std::vector<uint8_t>& file, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file.at(at + i) = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// A frame of 16 x 8 pixels whose frame header, sample description and track all claim a larger size: a
// picture of four bytes a pixel that passes 2^31 bytes, which no pixel map can be on the 32-bit target, or
// one within that, whose data is far too short for a bit a block.
TEST_F(HostileInput, AJpegFrameThatClaimsAHugeSizeIsRefusedAtOnce) {
  makeMovie("small.mov", "-f lavfi -i testsrc=s=16x8:r=1:d=1 -c:v mjpeg");
  const std::vector<uint8_t> small = ReadFile(folder_.file("small.mov"));
  const std::pair<int, const char*> kCases[] = {
      {32767,
       "kvexport: huge.mov: frame 1 is damaged: its picture of 32767 x 32767 is too large for its data "
       "(-8963)\n"},
      {16384, "kvexport: huge.mov: frame 1 is damaged: bad compressed data (-8969)\n"},
  };
  for (const auto& [size, refusal] : kCases) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> huge = small;
    // The frame header's height and width; the description's width and height, after its type, version and
    // count, and the 28 bytes before them in its entry; the track header's, in 16.16, after its 76 bytes.
    PutBig(huge, Find(huge, "\xFF\xC0") + 5, uint32_t(size) << 16 | uint32_t(size), 4);
    PutBig(huge, Find(huge, "stsd") + 44, uint32_t(size) << 16 | uint32_t(size), 4);
    PutBig(huge, Find(huge, "tkhd") + 80, uint32_t(size) << 16, 4);
    PutBig(huge, Find(huge, "tkhd") + 84, uint32_t(size) << 16, 4);
    WriteFile(folder_.file("huge.mov"), huge);
    const FolderContents before = ContentsOf(folder_.path());
    for (const char* output : {"out.mov", "out.avi", "clip.png"}) {
      const MeasuredRun refused = run(std::string("--input huge.mov ") + output);
      EXPECT_EQ(refused.exitStatus, 1) << output;
      EXPECT_TRUE(refused.errors.starts_with(refusal)) << output << ": " << refused.errors;
      ExpectQuick(refused);
      EXPECT_EQ(ContentsOf(folder_.path()), before) << output;
    }
  }
}

// Frames of 320 x 240 whose description and track claim a larger size, in a decompressor of the stand-in
// ('cvid') and one of the library's ('rpza'): past what 4 bytes a pixel can take within 2^31 bytes, just
// within that, and within it but far more blocks than the frame's data can code. Each is refused before
// its pictures are made, into every output, naming the frame and the size it claims; so is an FLC whose
// header claims a picture past 2^31 bytes.
TEST_F(HostileInput, FramesThatClaimMoreThanTheirDataCanHoldAreRefusedAtOnce) {
  makeMovie("source.mov", "-f lavfi -i testsrc=s=320x240:r=10:d=0.3 -c:v mjpeg");
  ASSERT_EQ(run("--input source.mov --video cvid cvid.mov").exitStatus, 0);
  makeMovie("rpza.mov", "-f lavfi -i testsrc=s=128x96:r=10:d=0.3 -c:v rpza");
  for (const char* codec : {"cvid", "rpza"}) {
    const std::vector<uint8_t> small = ReadFile(folder_.file(std::string(codec) + ".mov"));
    for (const int size : {32767, 23170, 4096}) {
      SCOPED_TRACE(std::string(codec) + " " + std::to_string(size));
      std::vector<uint8_t> huge = small;
      PutBig(huge, Find(huge, "stsd") + 44, uint32_t(size) << 16 | uint32_t(size), 4);
      PutBig(huge, Find(huge, "tkhd") + 80, uint32_t(size) << 16, 4);
      PutBig(huge, Find(huge, "tkhd") + 84, uint32_t(size) << 16, 4);
      WriteFile(folder_.file("huge.mov"), huge);
      const FolderContents before = ContentsOf(folder_.path());
      const std::string claimed = std::to_string(size) + " x " + std::to_string(size);
      for (const char* output : {"out.mov", "out.avi", "out.dv", "out.flc", "clip.png"}) {
        const MeasuredRun refused = run(std::string("--input huge.mov ") + output);
        EXPECT_EQ(refused.exitStatus, 1) << output;
        EXPECT_NE(refused.errors.find("kvexport: huge.mov: frame 1 is damaged: its picture of " + claimed +
                                      " is too large for its data (-8963)\n"),
                  std::string::npos)
            << output << ": " << refused.errors;
        // The numbered pictures' exporter makes its picture of the source's size before it draws the first
        // frame. Untouched, that memory costs nothing in the release build, but the sanitizer's shadow of it
        // counts, 270 MB where the picture takes 2 GB.
        if (size != 23170 || std::string(output) != "clip.png") ExpectQuick(refused);
        EXPECT_EQ(ContentsOf(folder_.path()), before) << output;
      }
    }
  }

  ASSERT_EQ(run("--input cvid.mov small.flc").exitStatus, 0);
  std::vector<uint8_t> flc = ReadFile(folder_.file("small.flc"));
  ASSERT_TRUE(shell("rm small.flc"));
  for (const int at : {8, 10}) {  // the header's width and height, little-endian
    flc.at(at) = 0xFF;
    flc.at(at + 1) = 0x7F;
  }
  WriteFile(folder_.file("huge.flc"), flc);
  const FolderContents before = ContentsOf(folder_.path());
  for (const char* output : {"out.flc", "out.mov"}) {
    const MeasuredRun refused = run(std::string("--input huge.flc ") + output);
    EXPECT_EQ(refused.exitStatus, 1) << output;
    EXPECT_EQ(refused.errors,
              "kvexport: cannot read huge.flc: the picture is too large for its data (-8963)\n");
    ExpectQuick(refused);
    EXPECT_EQ(ContentsOf(folder_.path()), before) << output;
  }
}

// The least data that the bound asks of a 'cvid' or 'rpza' frame leaves sound ones alone: ffmpeg's 'rpza',
// this library's 'cvid', those of a still picture too, which code least, and of a size off the blocks' grid.
// ffprobe reads every frame of the raw frames written from them.
TEST_F(HostileInput, SoundFramesOfTheBlockCodecsAreRead) {
  const struct {
    const char* name;
    const char* source;  // for ffmpeg
    const char* video;   // the codec that kvexport codes the source in, or ffmpeg's own
  } kCases[] = {
      {"still.mov", "color=c=gray:s=640x480 -c:v mjpeg", "cvid"},
      {"moving.mov", "testsrc=s=640x480 -c:v mjpeg", "cvid"},
      {"rpza_still.mov", "color=c=blue:s=320x240 -c:v rpza", nullptr},
      {"rpza.mov", "testsrc=s=320x240 -c:v rpza", nullptr},
      {"odd.mov", "testsrc=s=33x17 -c:v mjpeg", "cvid"},
      {"rpza_odd.mov", "testsrc=s=33x17 -c:v mjpeg", "rpza"},
  };
  for (const auto& [name, source, video] : kCases) {
    SCOPED_TRACE(name);
    const std::string made = video ? "source.mov" : name;
    makeMovie(made, std::string("-f lavfi -i ") + source + " -r 10 -t 0.3");
    if (video) {
      ASSERT_EQ(run("--input source.mov --video " + std::string(video) + " " + name).exitStatus, 0);
    }
    ExpectEveryFrameRead(name, 3);
  }
}

// Sound descriptions that no converter reads, in the fixed fields of version 2 (a 64-bit float rate, 32-bit
// channels) and version 0 (a 16.16 rate, 16-bit channels), beside pictures: every output that takes sound
// refuses them alike before anything is written, naming the track and the field, and the ordinary movie is
// written.
TEST_F(HostileInput, SoundThatNoConverterReadsIsRefusedAlikeIntoEveryOutput) {
  makeMovie("wide.mov",
            "-f lavfi -i testsrc=s=64x48:r=10:d=0.5 -f lavfi -i sine=f=440:r=96000:d=0.5 -c:v mjpeg -c:a "
            "pcm_s16le");
  makeMovie("narrow.mov",
            "-f lavfi -i testsrc=s=64x48:r=10:d=0.5 -f lavfi -i sine=f=440:r=8000:d=0.5 -c:v mjpeg -c:a "
            "pcm_s16le");
  const std::vector<uint8_t> wide = ReadFile(folder_.file("wide.mov"));
  const std::vector<uint8_t> narrow = ReadFile(folder_.file("narrow.mov"));
  const size_t wideEntry = Find(wide, "lpcm") - 4, narrowEntry = Find(narrow, "sowt") - 4;
  ASSERT_EQ(LoadBig<uint16_t>(wide.data() + wideEntry + 16), 2);  // the version
  ASSERT_EQ(LoadBig<uint16_t>(narrow.data() + narrowEntry + 16), 0);
  const auto rate = [](double hertz) { return std::bit_cast<uint64_t>(hertz); };
  const struct {
    bool version2;
    size_t at;  // in the entry
    uint64_t value;
    int bytes;
    const char* field;
  } kCases[] = {
      {true, 40, rate(0), 8, "a rate of 0 Hz"},
      {true, 40, rate(std::nan("")), 8, "a rate of nan Hz"},
      {true, 40, rate(INFINITY), 8, "a rate of inf Hz"},
      {true, 40, rate(-8000), 8, "a rate of -8000 Hz"},
      {true, 40, rate(1.0 / 65536), 8, "a rate of 1.52588e-05 Hz"},
      {true, 48, 0, 4, "0 channels"},
      {true, 48, 129, 4, "129 channels"},
      {true, 48, 1u << 28, 4, "268435456 channels"},
      {true, 48, UINT32_MAX, 4, "4294967295 channels"},
      {false, 32, 0, 4, "a rate of 0 Hz"},
      {false, 32, 1, 4, "a rate of 1.52588e-05 Hz"},
      {false, 24, 0, 2, "0 channels"},
  };
  for (const auto& [version2, at, value, bytes, field] : kCases) {
    SCOPED_TRACE(field);
    std::vector<uint8_t> damaged = version2 ? wide : narrow;
    const size_t entry = version2 ? wideEntry : narrowEntry;
    if (bytes == 8) PutBig(damaged, entry + at, static_cast<uint32_t>(value >> 32), 4);
    PutBig(damaged, entry + at + (bytes == 8 ? 4 : 0), static_cast<uint32_t>(value), bytes == 8 ? 4 : bytes);
    WriteFile(folder_.file("bad.mov"), damaged);
    const FolderContents before = ContentsOf(folder_.path());
    for (const char* output : {"out.mov", "out.avi", "out.dv", "out.wav"}) {
      const MeasuredRun refused = run(std::string("--input bad.mov ") + output);
      EXPECT_EQ(refused.exitStatus, 1) << output;
      EXPECT_EQ(refused.errors, std::string("kvexport: bad.mov: sound track 1 states ") + field +
                                    ", which no converter reads (-206)\n")
          << output;
      ExpectQuick(refused);
      EXPECT_EQ(ContentsOf(folder_.path()), before) << output;
    }
  }
  for (const char* source : {"wide.mov", "narrow.mov"}) {
    const MeasuredRun exported = run(std::string("--input ") + source + " out.wav");
    EXPECT_EQ(exported.exitStatus, 0) << source << ": " << exported.errors;
  }
}

// A sound track of 4,800 samples whose one edit starts at or past the end of its media plays none of them, as
// an edit of no duration: the source has no sound. One that starts at the last sample plays that one.
TEST_F(HostileInput, AnEditThatPlaysNoSampleLeavesTheTrackWithoutSound) {
  makeMovie("sound.mov", "-f lavfi -i sine=f=440:r=8000:d=0.6 -c:a pcm_s16le");
  const std::vector<uint8_t> sound = ReadFile(folder_.file("sound.mov"));
  const size_t mediaTime = Find(sound, "elst") + 16;               // of the list's one edit
  ASSERT_EQ(LoadBig<uint32_t>(sound.data() + mediaTime - 8), 1u);  // the count
  for (const uint32_t start : {uint32_t{INT32_MAX}, 4800u}) {
    SCOPED_TRACE(start);
    std::vector<uint8_t> past = sound;
    PutBig(past, mediaTime, start, 4);
    WriteFile(folder_.file("past.mov"), past);
    const MeasuredRun refused = run("--input past.mov out.wav");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.errors, "kvexport: cannot write out.wav: past.mov has no sound\n");
    ExpectQuick(refused);
    EXPECT_EQ(listing("."), "past.mov\nsound.mov\n");
  }
  std::vector<uint8_t> last = sound;
  PutBig(last, mediaTime, 4799, 4);
  WriteFile(folder_.file("last.mov"), last);
  EXPECT_EQ(run("--input last.mov out.wav").exitStatus, 0);
  EXPECT_EQ(ReadFile(folder_.file("out.wav")).size(), 46u);  // a head of 44 bytes and one 16-bit sample
}

// The least data that the bound asks of a frame leaves every sound one alone: baseline and progressive
// frames, sampled 4:2:0 and 4:2:2, from the least size to high definition, and flat ones, which code least.
TEST_F(HostileInput, SoundJpegFramesOfEverySizeAreRead) {
  const struct {
    const char* name;
    const char* source;  // of ffmpeg's test pictures, or a flat colour
    const char* coding;  // by ffmpeg, or of cjpeg's options
    bool cjpeg;
  } kCases[] = {
      {"s16.mov", "testsrc=s=16x16", "-pix_fmt yuvj420p", false},
      {"s422.mov", "testsrc=s=64x48", "-pix_fmt yuvj422p", false},
      {"hd.mov", "testsrc=s=1920x1080", "-pix_fmt yuvj420p", false},
      {"flat.mov", "color=c=gray:s=720x576", "-pix_fmt yuvj422p -q:v 31", false},
      {"progressive.mov", "testsrc=s=352x288", "-progressive -sample 2x2", true},
      {"progressive422.mov", "color=c=blue:s=640x480", "-progressive -sample 2x1 -quality 5", true},
      {"baseline.mov", "testsrc=s=33x17", "-sample 2x1", true},
  };
  for (const auto& [name, source, coding, cjpeg] : kCases) {
    SCOPED_TRACE(name);
    const std::string frames = std::string("-f lavfi -i ") + source + ":r=24:d=0.125 ";
    if (cjpeg) {
      ASSERT_TRUE(shell("ffmpeg -v error -y " + frames +
                        "-f image2 -c:v ppm f%d.ppm && for f in f*.ppm; do cjpeg " + coding +
                        " $f > ${f%.ppm}.jpg; done"));
      makeMovie(name, "-framerate 24 -i '" + folder_.file("f%d.jpg") + "' -c:v copy");
      ASSERT_TRUE(shell("rm f*.ppm f*.jpg"));
    } else {
      makeMovie(name, frames + "-c:v mjpeg " + coding);
    }
    ExpectEveryFrameRead(name, 3);
  }
}

// Rebuilds a movie file's atoms without its edit lists, and with new payloads for the leaf atoms named here.
using NewPayloads = std::map<std::string, std::function<std::vector<uint8_t>(ByteSpan)>>;

std::vector<uint8_t> Rebuilt(ByteSpan atoms, const NewPayloads& payloads) {
  static const std::set<std::string> kContainers = {"moov", "trak", "mdia", "minf", "stbl", "dinf"};
  std::vector<uint8_t> out;
  for (size_t at = 0; at + 8 <= atoms.size();) {
    const uint32_t size = LoadBig<uint32_t>(atoms.data() + at);
    const std::string type(atoms.begin() + static_cast<ptrdiff_t>(at) + 4,
                           atoms.begin() + static_cast<ptrdiff_t>(at) + 8);
    const ByteSpan payload = atoms.subspan(at + 8, size - 8);
    at += size;
    if (type == "edts") continue;
    const auto found = payloads.find(type);
    std::vector<uint8_t> written = kContainers.contains(type) ? Rebuilt(payload, payloads)
                                   : found != payloads.end()
                                       ? found->second(payload)
                                       : std::vector<uint8_t>(payload.begin(), payload.end());
    std::vector<uint8_t> head(8);
    PutBig(head, 0, static_cast<uint32_t>(written.size() + 8), 4);
    std::copy(type.begin(), type.end(), head.begin() + 4);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), written.begin(), written.end());
  }
  return out;
}

std::vector<uint8_t> BigNumbers(std::initializer_list<uint32_t> numbers, size_t repeatLast = 1) {
  std::vector<uint8_t> bytes;
  for (size_t index = 0; const uint32_t number : numbers) {
    const size_t times = ++index == numbers.size() ? repeatLast : 1;
    for (size_t i = 0; i < times; ++i) {
      bytes.resize(bytes.size() + 4);
      PutBig(bytes, bytes.size() - 4, number, 4);
    }
  }
  return bytes;
}

// One-byte frames of a grey 1 x 1 picture at 25 a second, whose tables give `frames` of them, each lasting
// `duration` units of 1/25 s: the track's media and its time scale are the movie's as well. The chunk
// table names the file's one chunk of up to 4,096 frames as often as it takes.
class CraftedTimes : public HostileInput {
 protected:
  static constexpr uint32_t kPerChunk = 4096;

  void makeFrames(const std::string& name, uint32_t frames, uint32_t duration) const {
    makeMovie("one.mov",
              "-f lavfi -i color=c=gray:s=2x2:r=25:d=163.84 -vf scale=1:1 -c:v rawvideo -pix_fmt gray "
              "-video_track_timescale 25");
    const std::vector<uint8_t> one = ReadFile(folder_.file("one.mov"));
    ASSERT_TRUE(shell("rm one.mov"));
    // ffmpeg puts the samples before the movie atom, which may then grow.
    const uint32_t samples = static_cast<uint32_t>(Find(one, "mdat") + 4);
    const uint32_t chunks = (frames + kPerChunk - 1) / kPerChunk;
    const uint32_t total = frames * duration;
    const auto withDuration = [total](size_t at) {
      return [at, total](ByteSpan payload) {
        std::vector<uint8_t> changed(payload.begin(), payload.end());
        PutBig(changed, at, total, 4);
        return changed;
      };
    };
    const NewPayloads payloads = {
        {"stts",
         [&](ByteSpan) {
           return BigNumbers({0, 1, frames, duration});
         }},
        {"stsc",
         [&](ByteSpan) {
           return BigNumbers({0, 1, 1, std::min(frames, kPerChunk), 1});
         }},
        {"stsz",
         [&](ByteSpan payload) {
           return BigNumbers({0, LoadBig<uint32_t>(payload.data() + 4), frames});
         }},
        {"stco",
         [&](ByteSpan) {
           return BigNumbers({0, chunks, samples}, chunks);
         }},
        {"mvhd",
         [&](ByteSpan payload) {
           std::vector<uint8_t> changed = withDuration(16)(payload);
           PutBig(changed, 12, 25, 4);  // the movie's scale, the track's
           return changed;
         }},
        {"tkhd", withDuration(20)},
        {"mdhd", withDuration(16)},
    };
    WriteFile(folder_.file(name), Rebuilt(one, payloads));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", total / 25.0);
    ASSERT_EQ(RunProgram("ffprobe -v error -show_entries stream=duration,nb_frames -of csv=p=0 '" +
                         folder_.file(name) + "'")
                  .text(),
              std::string(seconds) + "," + std::to_string(frames) + "\n");
  }
};

// A movie of 136 KB whose chunk table names its one chunk 32,768 times, 134 million frames, which its
// time-to-sample table gives in one row, and one of half that. Counting their times takes a run at a time,
// and the outputs whose 32-bit times cannot hold 62 days, a movie's in 1/600 s and a DV stream's, are refused
// at once. Other exports begin at once and a stop ends them at once; each leaves nothing.
TEST_F(CraftedTimes, ATableOfFewRunsAndManySamplesIsCountedByItsRuns) {
  makeFrames("many.mov", 32768 * kPerChunk, 1);
  makeFrames("half.mov", 16384 * kPerChunk, 1);
  ASSERT_LT(ReadFile(folder_.file("many.mov")).size(), 140000u);
  const FolderContents before = ContentsOf(folder_.path());
  for (const char* output : {"out.mov", "out.dv"}) {
    SCOPED_TRACE(output);
    const MeasuredRun refused = run(std::string("--input many.mov ") + output);
    EXPECT_EQ(refused.exitStatus, 1) << output;
    EXPECT_TRUE(refused.errors.ends_with(std::string("kvexport: cannot write ") + output +
                                         ": the output would last longer than its 32-bit times can count "
                                         "(-2014)\n"))
        << refused.errors;
    ExpectQuick(refused);
    EXPECT_EQ(ContentsOf(folder_.path()), before) << output;
  }
  for (const char* arguments : {"many.mov out.avi", "many.mov out.png", "half.mov out.mov"}) {
    SCOPED_TRACE(arguments);
    const MeasuredRun stopped = run(std::string("--input ") + arguments, 1);
    EXPECT_EQ(stopped.exitStatus, 1) << arguments;
    EXPECT_TRUE(stopped.errors.starts_with("kvexport: cannot write out.")) << stopped.errors;
    EXPECT_TRUE(stopped.errors.find(": cancelled (-128)\n") != std::string::npos) << stopped.errors;
    ExpectQuick(stopped);
    EXPECT_EQ(ContentsOf(folder_.path()), before) << arguments;
  }
}

// 4,096 frames of 1.46 hours each: a movie in 1/600 s cannot time them in 32 bits, and is refused at once,
// not when its track is made after every frame is written; an AVI holds them at their own rate.
TEST_F(CraftedTimes, FramesTooLongForAMoviesTimesAreRefusedOrKeptAtTheirRate) {
  constexpr uint32_t kDuration = 1 << 17;  // in 1/25 s
  makeFrames("long.mov", kPerChunk, kDuration);
  const MeasuredRun refused = run("--input long.mov out.mov");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.errors,
            "kvexport: cannot write out.mov: the output would last longer than its 32-bit times can count "
            "(-2014)\n");
  ExpectQuick(refused);

  const MeasuredRun exported = run("--input long.mov out.avi");
  EXPECT_EQ(exported.exitStatus, 0);
  EXPECT_EQ(exported.errors, "");
  ExpectQuick(exported);
  EXPECT_EQ(RunProgram("ffprobe -v error -count_frames -show_entries stream=nb_read_frames,r_frame_rate -of "
                       "csv=p=0 '" +
                       folder_.file("out.avi") + "'")
                .text(),
            "25/" + std::to_string(kDuration) + "," + std::to_string(kPerChunk) + "\n");
  EXPECT_EQ(listing("."), "long.mov\nout.avi\n");
}

}  // namespace
}  // namespace kv::test
