/*
 * Checks the protocol the sound codecs share: what they tell about themselves, which calls they
 * pass on, what they refuse and which host calls they make. A table describes the codecs, and a
 * parameterised fixture links each to a test source for the common tests; the later tests pick
 * single codecs to see what is carried between pulls and what a stop forgets. A link is normally
 * driven by setting the output, queueing records and pulling, upon which the codec asks its
 * source. Host calls are recorded by a log, which is stopped before the checks call the host
 * themselves.
 */
#include "host/sound.h"
#include "sound_test.h"
#include "standin/memory/heap_space.h"
#include "support/host_calls.h"

namespace kv::test {
namespace {

// What a codec must answer about itself. Those with fromTemplate set share one behaviour; the
// others differ in their version and in how they treat selectors 3, 6 and 256.
struct Codec {
  FourCC type;
  FourCC format;
  int compressionID, samplesPerPacket, bytesPerPacket, bytesPerSample;
  bool fromTemplate = true;
};

constexpr FourCC kCom = kSoundCompressorType;
constexpr FourCC kDec = kSoundDecompressorType;
// A bytesPerSample of 1 makes the fixture use raw 8-bit samples as the linear side; 2 makes it use
// native 16-bit ones.
constexpr Codec kCodecs[] = {
    {kCom, "fl32"_4cc, -1, 1, 4, 2},
    {kCom, "fl64"_4cc, -1, 1, 8, 2},
    {kCom, "in24"_4cc, -1, 1, 3, 2},
    {kCom, "in32"_4cc, -1, 1, 4, 2},
    {kCom, "ima4"_4cc, -1, 64, 34, 2},
    {kCom, "alaw"_4cc, -1, 1, 1, 2},
    {kCom, "ulaw"_4cc, -1, 1, 1, 2},
    {kCom, "VOX3"_4cc, 3, 6, 2, 1},
    {kCom, "VOX6"_4cc, 4, 6, 1, 1},
    {kDec, "fl32"_4cc, -1, 1, 4, 2},
    {kDec, "fl64"_4cc, -1, 1, 8, 2},
    {kDec, "in24"_4cc, -1, 1, 3, 2},
    {kDec, "in32"_4cc, -1, 1, 4, 2},
    {kDec, kMsAdpcmFormat, -1, 500, 256, 2, false},
    {kDec, kDviAdpcmFormat, -1, 2041, 1024, 2, false},
    {kDec, "dvca"_4cc, -1, 267, 30000, 2, false},
    {kDec, "vdva"_4cc, -2, 267, 30000, 2, false},
};

// Turns a table row into a linked codec. The linear side is the input of a compressor but the
// output of a decompressor, so input_ and output_ let one test body serve both directions.
class EverySoundCodec : public HostTest, public ::testing::WithParamInterface<Codec> {
 protected:
  EverySoundCodec() { Must(link_.setOutput(output_)); }

  // The members are initialised in the order they stand, and the later ones read the earlier:
  // codec_ picks linear_, both decide input_ and output_, and link_ needs codec_. Moving one up
  // would read a member that is not yet built.
  const Codec codec_ = GetParam();
  const SoundDataRecord linear_ = SoundFormat(codec_.bytesPerSample == 1 ? kRaw : kNative);
  const SoundDataRecord input_ = codec_.type == kCom ? linear_ : SoundFormat(codec_.format);
  const SoundDataRecord output_ = codec_.type == kCom ? SoundFormat(codec_.format) : linear_;
  SoundLinkUnderTest link_{codec_.type, codec_.format};
};

INSTANTIATE_TEST_SUITE_P(, EverySoundCodec, ::testing::ValuesIn(kCodecs));

TEST_P(EverySoundCodec, DescribesItselfAndPassesOnWhatIsNotItsOwn) {
  const SoundCompressionInfo info = InfoOf(link_);
  EXPECT_THAT((std::vector<int64_t>{info.recordSize, info.format, info.compressionID, info.samplesPerPacket,
                                    info.bytesPerPacket, info.bytesPerSample}),
              ElementsAre(20, codec_.format, codec_.compressionID, codec_.samplesPerPacket,
                          codec_.bytesPerPacket, codec_.bytesPerSample));
  EXPECT_EQ(ComponentVersion(link_), codec_.fromTemplate ? 0x10113 : 0x10011);
  for (int16_t selector : {-4, -3, -2, -1, 2, 4, 5, 259, 260, 262, 264}) EXPECT_TRUE(CanDo(link_, selector));
  for (int16_t selector : {-6, -5, 0, 1}) EXPECT_EQ(CallSelector(link_, selector), Status::BadSelector);

  uint32_t value = 0;
  // The codec has no answer of its own to these calls, and each must arrive at the source in turn:
  // 259 is the get, 260 the set, 262 the stop, 264 the play, and 257 is called by number. The
  // request made by InfoOf above is missing from the expected list, as the codec answers that
  // itself.
  EXPECT_OK(SoundComponentGetInfo(link_, nullptr, "else"_4cc, &value));
  EXPECT_OK(SoundComponentSetInfo(link_, nullptr, kSoundInfoInputRate, &value));
  EXPECT_OK(SoundComponentStopSource(link_, 0, nullptr));
  EXPECT_OK(SoundComponentPlaySourceBuffer(link_, nullptr, nullptr, 0));
  EXPECT_OK(CallSelector(link_, 257));
  EXPECT_THAT(link_.selectorsSeenBySource, ElementsAre(259, 260, 262, 264, 257));

  // Selector 257 was passed on a moment ago, yet the codec does not claim it when asked.
  EXPECT_FALSE(CanDo(link_, 257));
  EXPECT_EQ(CanDo(link_, 3), codec_.fromTemplate);
  EXPECT_EQ(CallSelector(link_, 6) == Status::BadSelector, codec_.fromTemplate);
  EXPECT_EQ(CallSelector(link_, 256) == Status::Ok, codec_.fromTemplate);
  if (codec_.fromTemplate) {
    // With no source behind it the codec has nobody to pass the question to, so it must answer by
    // itself that the selector is unknown.
    const OwnedComponent alone = Must(OpenDefault(codec_.type, codec_.format));
    EXPECT_EQ(SoundComponentGetInfo(alone, nullptr, "else"_4cc, &value), Status::UnknownSoundInfo);
  }
}

TEST_P(EverySoundCodec, PassesItsOwnFormatThroughAndRefusesAForeignOutput) {
  // The pulled pointers must be the source's own records: one already in the output format is
  // handed on without a copy, and the two come in the order they were queued.
  const SoundDataRecord* own = &link_.queue(output_, 1, Bytes(8)).data;
  const SoundDataRecord* next = &link_.queue(output_, 1, Bytes(8)).data;
  EXPECT_EQ(Must(link_.pull()), own);
  EXPECT_EQ(Must(link_.pull()), next);

  const SoundDataRecord foreign{.format = "twos"_4cc, .channels = 1, .sampleSize = 24};
  // Even with a refusal the codec must fill this in, pointing to a record with the format it does
  // give.
  SoundDataRecord* actual = nullptr;
  ASSERT_EQ(SoundComponentSetOutput(link_, &foreign, &actual), Status::BadParameter);
  EXPECT_EQ(FourCCText(actual->format), FourCCText(output_.format));
}

TEST_P(EverySoundCodec, RefusesAMissingRecordAndChannelsItHasNoRoomFor) {
  EXPECT_EQ(link_.pull().status(), Status::BadParameter);
  link_.queue(input_, 0, Bytes(1));
  EXPECT_EQ(link_.pull().status(), Status::BadParameter) << "when it asks again";

  if (codec_.bytesPerPacket == 30000) return;  // DV frames say for themselves what they hold
  // These counts lie just outside one and two channels. The stop after each refusal lets the next
  // record be taken as a first one.
  for (uint16_t channels : {0, 3}) {
    link_.queue(input_, 4096, Bytes(1)).data.channels = channels;
    EXPECT_EQ(link_.pull().status(), Status::BadParameter);
    EXPECT_OK(SoundComponentStopSource(link_, 0, nullptr));
  }
}

// With the system heap full, an allocation of an open has nowhere else to go.
TEST_P(EverySoundCodec, OpenSurvivesAllocationFailures) {
  standin::StandInSetHeapSpace(true, 0);
  // The lambda keeps only the status, so a codec that did open is closed again before the next
  // attempt.
  ExpectSurvivesAllocationFailures([&] { return OpenDefault(codec_.type, codec_.format).status(); });
}

using SoundChain = HostTest;

TEST_F(SoundChain, ACompressorRefusesSamplesOfAnotherWidth) {
  // No output is set here, so fl32 expects 16-bit samples and refuses raw ones. VOX3 works on
  // 8-bit samples and refuses 16-bit ones, and alaw is given a format that is already compressed.
  const std::pair<FourCC, FourCC> cases[] = {{"ima4"_4cc, kRaw},
                                             {"ulaw"_4cc, kRaw},
                                             {"fl32"_4cc, kRaw},
                                             {"VOX3"_4cc, kNative},
                                             {"alaw"_4cc, "ima4"_4cc}};
  for (const auto& [format, source] : cases) {
    SoundLinkUnderTest link(kCom, format);
    link.queue(SoundFormat(source), 128, Bytes(128));
    EXPECT_EQ(link.pull().status(), Status::BadParameter) << FourCCText(format);
  }
}

TEST_F(SoundChain, ASplitPacketIsCarriedUntilTheSourceStops) {
  SoundLinkUnderTest link(kCom, "ima4"_4cc);
  // A packet takes 64 frames. The first 100 give one packet and leave 36; with the next 1200 that
  // makes 1236, which is 19 packets or 1216 frames, handed out as 1024 and 192, with 20 left. The
  // record of 0 frames completes no packet.
  for (uint32_t frames : {100, 1200, 0}) link.queue(SoundFormat(kNative), frames, AsBytes(Noise(frames + 1)));
  for (uint32_t frames : {64u, 1024u, 192u, 0u}) EXPECT_EQ(Must(link.pull())->sampleCount, frames);

  // Neither the 20 frames left over nor the predictor may reach the next packet.
  ASSERT_OK(SoundComponentStopSource(link, 0, nullptr));
  // Silence of 64 frames makes exactly one packet, which is all zero only if nothing of the
  // earlier noise is in it.
  link.queue(SoundFormat(kNative), 64, Bytes(128));
  const SoundDataRecord* packet = Must(link.pull());
  EXPECT_THAT(Bytes(packet->buffer, packet->buffer + 34), Each(0));
}

TEST_F(SoundChain, ADecompressorTakesFramesFromTheEndWhenAsked) {
  SoundLinkUnderTest link(kDec, "in24"_4cc);
  SoundDataRecord format = SoundFormat(kNative);
  format.sampleCount = 2;
  ASSERT_OK(link.setOutput(format));
  format.format = "in24"_4cc;
  format.flags = kSoundFromTheEnd | kSoundRecordExtended;
  // The frames hold 1, 2 and 3 in their top 16 bits. With room for 2 frames in the output, the
  // first pull takes the last two and the second the one before them; within a pull the order
  // stays forward.
  link.queue(format, 3, {0, 1, 0, 0, 2, 0, 0, 3, 0});
  EXPECT_THAT(WordsOf(Must(link.pull())), ElementsAre(2, 3));
  const SoundDataRecord* last = Must(link.pull());
  EXPECT_THAT(WordsOf(last), ElementsAre(1));
  // The direction is handed on with the output, while kSoundRecordExtended, also set on the input,
  // is not.
  EXPECT_EQ(uint32_t{last->flags}, kSoundFromTheEnd);
}

// The storage goes to the process-wide heap when that keeps 32000 bytes free, or a block that large can still
// be had there; else to the current heap, when that keeps a block of 32768 bytes. The record is locked there
// and cleared before it is used.
TEST_F(SoundChain, ATemplateCodecKeepsItsStorageWhereTheHeapsHaveRoomToSpare) {
  // The order must match that of the functions given to log.order below, since a call is known by
  // its place in that list.
  enum Call {
    kReserveSystem,
    kAllocateSystem,
    kGetCurrent,
    kGetSystem,
    kSetCurrent,
    kFreeSpace,
    kReserve,
    kAllocate,
    kLock,
    kClear
  };
  // The calls made once the system heap has yielded the storage: that heap is made current, its
  // free space is measured, and the former heap is put back.
  const std::vector<Call> system = {kReserveSystem, kAllocateSystem, kGetCurrent, kGetSystem,
                                    kSetCurrent,    kFreeSpace,      kSetCurrent};
  const auto then = [](std::vector<Call> first, std::initializer_list<Call> next) {
    first.insert(first.end(), next);
    return first;
  };
  // The sizes sit on both sides of the limits. With 32000 the storage stays in the system heap;
  // with 31999 it moves, and the current heap is accepted at 32768 but not at 32767. With 0 the
  // first allocation already fails, so the system heap is not measured at all.
  const struct {
    uint32_t systemBlock, currentBlock;
    std::vector<Call> calls;
    Status answer;
  } kHeaps[] = {
      {32000, 32768, then(system, {kLock, kClear}), Status::Ok},
      // The probe of 32000 bytes fails, so the storage moves.
      {31999, 32768, then(system, {kAllocateSystem, kReserve, kAllocate, kFreeSpace, kLock, kClear}),
       Status::Ok},
      {31999, 32767, then(system, {kAllocateSystem, kReserve, kAllocate, kFreeSpace}), Status::OutOfMemory},
      {0,
       32768,
       {kReserveSystem, kAllocateSystem, kReserve, kAllocate, kFreeSpace, kLock, kClear},
       Status::Ok},
      {0, 0, {kReserveSystem, kAllocateSystem, kReserve, kAllocate}, Status::OutOfMemory},
  };
  for (const auto& [type, format] : {std::pair(kCom, "fl64"_4cc), std::pair(kCom, "ima4"_4cc),
                                     std::pair(kCom, "VOX6"_4cc), std::pair(kDec, "in24"_4cc)}) {
    for (const auto& heaps : kHeaps) {
      SCOPED_TRACE(FourCCText(format) + " " + std::to_string(heaps.systemBlock) + " " +
                   std::to_string(heaps.currentBlock));
      standin::StandInSetHeapSpace(true, heaps.systemBlock);
      standin::StandInSetHeapSpace(false, heaps.currentBlock);
      HostCallLog log;
      Result<OwnedComponent> codec = OpenDefault(type, format);
      // The log ends before the checks, because those call HostGetSystemHeap and
      // HostGetCurrentHeap themselves.
      log.stop();
      EXPECT_EQ(codec.status(), heaps.answer);
      const std::vector<int> order =
          log.order(HostReserveMemoryInSystemHeap, HostAllocateHandleInSystemHeap, HostGetCurrentHeap,
                    HostGetSystemHeap, HostSetCurrentHeap, HostGetFreeSpace, HostReserveMemory,
                    HostAllocateHandle, HostLockHandle, HostClearBlock);
      EXPECT_EQ(order, std::vector<int>(heaps.calls.begin(), heaps.calls.end()));
      const auto sizes = log.of(HostAllocateHandleInSystemHeap);
      ASSERT_FALSE(sizes.empty());
      // Each entry holds the arguments of one call. The space reserved must equal the storage
      // allocated after it, and a second allocation can only be the probe.
      EXPECT_EQ(log.of(HostReserveMemoryInSystemHeap).at(0), sizes[0]);
      if (sizes.size() > 1) {
        EXPECT_EQ(sizes[1].at(0), 32000u);
      }
      if (heaps.answer == Status::Ok) {
        // The second argument is the length: the whole of the storage has to be cleared, not just
        // a part.
        EXPECT_EQ(log.of(HostClearBlock).at(0).at(1), sizes[0].at(0));
      }
      // The system heap is made current to be measured, and the heap that was current comes back.
      const auto madeCurrent = log.of(HostSetCurrentHeap);
      if (!madeCurrent.empty()) {
        EXPECT_EQ(madeCurrent.at(0).at(0), reinterpret_cast<uintptr_t>(HostGetSystemHeap()));
        EXPECT_EQ(madeCurrent.at(1).at(0), reinterpret_cast<uintptr_t>(HostGetCurrentHeap()));
      }
    }
  }
}

// A compressor asks the host about its source's format once, when it takes the first record after a fresh
// start, and answers the host's refusal of it.
TEST_F(SoundChain, ACompressorAsksAboutItsSourcesFormatOnceAStart) {
  SoundLinkUnderTest link(kCom, "ima4"_4cc);
  HostCallLog log;
  for (uint32_t frames : {100, 1200}) link.queue(SoundFormat(kNative, 2), frames, Bytes(4 * frames));
  for (int i = 0; i < 3; ++i) ASSERT_OK(link.pull().status());  // both records, the second in two parts
  ASSERT_OK(SoundComponentStopSource(link, 0, nullptr));
  // After the stop this is a first record again. Going from two channels to one shows that the
  // second question is about the new record.
  link.queue(SoundFormat(kNative, 1), 64, Bytes(128));
  ASSERT_EQ(Must(link.pull())->channels, 1);
  log.stop();
  const auto asked = log.of(HostGetCompressionInfo);
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& [arguments, channels] : {std::pair(asked[0], 2), std::pair(asked[1], 1)}) {
    // The casts cut each logged argument back to the width of its parameter, so that -1 compares
    // as a signed 16-bit value.
    EXPECT_EQ(static_cast<int16_t>(arguments[0]), -1);
    EXPECT_EQ(static_cast<FourCC>(arguments[1]), kNative);
    EXPECT_EQ(static_cast<uint16_t>(arguments[2]), channels);
    EXPECT_EQ(static_cast<uint16_t>(arguments[3]), 16);
  }

  SoundLinkUnderTest unknown(kCom, "ulaw"_4cc);
  SoundCompressionInfo info;
  // The host is asked directly what it says to this format, and the codec must return that very
  // status. Had the host accepted the format, the comparison would show nothing, hence the
  // assertion.
  const Status refusal = HostGetCompressionInfo(-1, "none"_4cc, 1, 16, &info);
  ASSERT_NE(refusal, Status::Ok);
  unknown.queue(SoundFormat("none"_4cc), 64, Bytes(128));
  EXPECT_EQ(unknown.pull().status(), refusal);
}

}  // namespace
}  // namespace kv::test
