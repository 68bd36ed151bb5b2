/*
 * Checks the DV compressor through the host's component calls: the bytes of its frames, its image
 * description, properties, settings and dialog. The tests of coding encode one picture in several
 * ways and compare the frames byte for byte, or decode them and compare the pictures. The tests of
 * settings work on the PAL compressor that the fixture opens afresh for each test; its options
 * last from call to call, so the order of steps within a test matters. User actions are queued in
 * a script before the call that consumes them.
 */
#include "dv/dv_fixture.h"
#include "host/atom_containers.h"
#include "host/compressor_panel.h"
#include "host/modal_dialog.h"
#include "host/properties.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"

namespace kv::dv {
namespace {

using testing::ElementsAre;

class DvCompressor : public test::HostTest {
 protected:
  uint8_t option(FourCC id) { return Must(GetProperty<uint8_t>(codec, "dvco"_4cc, id)); }

  OwnedComponent codec = Must(OpenDefault(kImageCompressorType, "dvcp"_4cc));
  OwnedHandle settings = Must(NewHandle());
};

TEST_F(DvCompressor, AllSourceFormatsGiveTheSamePicture) {
  for (const DvVariant& variant : {kDv525, kDv625}) {
    const test::Picture picture = Landscape(variant);
    const Bytes pixels = As2vuy(picture), expected = Encode(variant, pixels);
    Bytes v408, r408;
    // 2vuy holds Cb, Y, Cr, Y for two pixels. With i at 2 the luma is byte 3, while i & ~3 brings
    // the chroma back to bytes 0 and 2. Both pixels get the pair's chroma, so reducing it to one
    // sample again changes nothing and the frames can be compared for equality.
    for (size_t i = 0; i < pixels.size(); i += 2) {
      const uint8_t y = pixels[i + 1], cb = pixels[i & ~3], cr = pixels[(i & ~3) + 2];
      v408.insert(v408.end(), {cb, y, cr, 0});
      r408.insert(r408.end(), {0, static_cast<uint8_t>(y - 16), cb, cr});
    }
    EXPECT_TRUE(Encode(variant, WorldOn(v408, pixel_format::kV408, 720, variant.height())) == expected);
    EXPECT_TRUE(Encode(variant, WorldOn(r408, pixel_format::kR408, 720, variant.height())) == expected);
    const OwnedWorld argb = test::WorldWith(picture);
    // With the gamma of video on the source, no correction should alter the picture. The
    // conversion from RGB still rounds, so this comparison asks for a likeness of 42 dB and not
    // for equality.
    ASSERT_OK(HostSetPixelMapGamma(PixelMapOf(argb), kVideoGamma));
    EXPECT_GT(test::Psnr(Decode(variant, Encode(variant, argb)), Decode(variant, expected)), 42);
  }
}

TEST_F(DvCompressor, AnUnknownGammaIsTwoAndAHalfAndOtherSizesAreScaled) {
  const OwnedWorld unknown = test::WorldWith(test::FlatPicture(64, 48, 128, 128, 128));
  ASSERT_OK(HostSetPixelMapGamma(PixelMapOf(unknown), 0));
  // The pixels looked at are the last two of the frame, so the 64 x 48 source must have been
  // scaled to fill it down to the corner.
  const Bytes pixels = Decode(kDv525, Encode(kDv525, unknown));
  // 16 + 219 * (128 / 255) ^ (2.5 / 2.2)
  EXPECT_THAT(ByteSpan(pixels).last(4), ElementsAre(128, 116, 128, 116));
}

TEST_F(DvCompressor, OneFieldAndHalfSizeSourcesCodeLikeTheirEnlargements) {
  for (const DvVariant& variant : {kDv525, kDv625}) {
    const int height = variant.height() / 2;
    const Bytes half = As2vuy(test::Clip{.width = 360, .height = height}.frame(0));
    Bytes field, frame;
    // Doubles each pixel across: its luma goes out twice, with the chroma of its pair, and 360
    // pixels make a line of 1440 bytes.
    for (size_t i = 0; i < half.size(); i += 2)
      field.insert(field.end(), {half[i & ~3], half[i + 1], half[(i & ~3) + 2], half[i + 1]});
    for (int y = 0; y < 2 * height; ++y)
      frame.insert(frame.end(), field.begin() + y / 2 * 1440, field.begin() + (y / 2 + 1) * 1440);
    const Bytes expected = Encode(variant, frame, kLowQuality);
    EXPECT_TRUE(Encode(variant, WorldOn(field, pixel_format::k2vuy, 720, height), kLowQuality) == expected);
    EXPECT_TRUE(Encode(variant, WorldOn(half, pixel_format::k2vuy, 360, height), kLowQuality) == expected);
    EXPECT_GT(test::Psnr(Decode(variant, expected), frame), 33);
  }
}

// The estimate takes the coarsest quantisers that lose nothing, and the search the finest that fit.
TEST_F(DvCompressor, EachPipelineHasItsOwnQuantizersForAFlatPicture) {
  const Bytes flat(720 * 576 * 2, 128);
  for (const auto& [quality, qno, quantClass] : {std::tuple{768, 0, 3}, {767, 12, 2}, {0, 15, 0}}) {
    const Bytes frame = Encode(kDv625, flat, quality);
    // A sequence starts with one header block, two of subcode, three of VAUX and one of audio, 7 x
    // 80 = 560 bytes, so this is the first video block. Its byte 3 has the error status above QNO,
    // and equality also asks for a status of 0.
    EXPECT_EQ(frame[560 + 3], qno) << quality;
    // The first area starts at byte 4 with 9 bits of DC and 1 of mode, so the class is in bits 5
    // and 4 of byte 5.
    EXPECT_EQ(frame[560 + 5] >> 4 & 3, quantClass) << quality;
  }
}

TEST_F(DvCompressor, ASecondGenerationLosesNextToNothing) {
  const Bytes first = Decode(kDv625, Encode(kDv625, As2vuy(Landscape(kDv625))));
  // The reference is the first decoding and not the landscape, so only the loss of the second pass
  // is measured.
  EXPECT_GT(test::Psnr(Decode(kDv625, Encode(kDv625, first)), first), 60);
}

TEST_F(DvCompressor, LabelsItsFramesAndTheirDescription) {
  ASSERT_OK(SetProperty<uint8_t>(codec, "dvco"_4cc, "16x9"_4cc, 1));
  const OwnedWorld source = Must(NewWorld(pixel_format::k2vuy, Rect::OfSize(360, 288)));
  auto compressor = Must(test::VideoCompressor::Begin({.codec = codec}, source));
  const Handle description = compressor.description();
  EXPECT_EQ(ImageDescriptionOf(description).bounds(), Rect::OfSize(720, 576));
  EXPECT_EQ(Must(ImageProperty<FieldInfo>(description, "fiel"_4cc)).detail, 14);
  // Read as 118/81 here and 41472/59 on the next line, these make 702.9 x 1.457 = 1024 square
  // pixels, which is 16:9 against 576 lines.
  EXPECT_EQ(Must(ImageProperty<PixelAspectRatio>(description, "pasp"_4cc)).horizontalSpacing, 118u);
  EXPECT_EQ(Must(ImageProperty<CleanAperture>(description, "clap"_4cc)).width.numerator, 41472);
  EXPECT_EQ(Must(ImageProperty<ColorParameters>(description, "nclc"_4cc)).primaries, 5);

  Bytes frame;
  for (int n = 0; n < 14; ++n) frame = Must(compressor.compress(source)).bytes;
  const auto at = [&](size_t sequence, size_t offset, size_t count) {
    return ByteSpan(frame).subspan(12000 * sequence + offset, count);
  };
  EXPECT_THAT(at(0, 0, 9), ElementsAre(0x1F, 7, 0, 0xBF, 0xF8, 0x78, 0x78, 0x78, 0xFF));
  EXPECT_THAT(at(5, 80 + 3, 12), ElementsAre(0x80, 0, 0xFF, 0x13, 0x40, 0, 0, 0, 0xF0, 1, 0xFF, 0x14));
  // Subcode units take 8 bytes each after the block's 3 bytes of ID. 43 = 3 + 5 x 8 is the sixth
  // unit of the second block, number 6 + 5 = 11.
  EXPECT_THAT(at(6, 160 + 43, 4), ElementsAre(0, 11, 0xFF, 0xFF));
  // Two packs of five bytes, 0x60 and 0x61. The low three bits of 0xCA are 2, which stands for
  // 16:9. Sequence 0 has them inside its third VAUX block, sequence 1 at the start of its first.
  const auto packs = ElementsAre(0x60, 0xFF, 0xFF, 0x20, 0xFF, 0x61, 0x33, 0xCA, 0xFD, 0xFF);
  EXPECT_THAT(at(0, 400 + 48, 10), packs);
  EXPECT_THAT(at(1, 240 + 3, 10), packs);
  // A block's ID gives its section in the top three bits, 3 for audio and 4 for video, then the
  // sequence, 11 in 0xB7, then its number in the section. 134 = 6 + 16 x 8 is audio block 8, as 15
  // video blocks follow each audio block.
  EXPECT_THAT(at(11, 134 * 80, 4), ElementsAre(0x71, 0xB7, 8, 0xFF));
  EXPECT_THAT(at(11, 149 * 80, 3), ElementsAre(0x91, 0xB7, 134));
}

TEST_F(DvCompressor, RefusesWhatItCannotHoldOrRead) {
  const OwnedWorld source = Must(NewWorld(pixel_format::k2vuy, Rect::OfSize(720, 576)));
  Bytes buffer(144000);
  std::vector<ProgressPhase> phases;
  CodecCapabilityRecord capabilities{};
  CompressBandParams good{.data = buffer.data(),
                          .bufferSize = 144000,
                          .capabilities = &capabilities,
                          .source = PixelMapOf(source)};
  // Refuses at every call, so that even a good request ends early, and logs the phase.
  good.progress = {{[](ProgressPhase phase, Fixed, RefCon log) -> ShortStatus {
                      static_cast<std::vector<ProgressPhase>*>(log)->push_back(phase);
                      return Status::BadParameter;
                    },
                    &phases}};
  const auto compress = [&](auto change) {
    CompressBandParams params = good;
    change(params);
    return ImageCompressorBandCompress(codec, params);
  };
  EXPECT_EQ(compress([](auto&) {}), Status::CodecAborted);
  EXPECT_EQ(compress([](auto& p) { --p.bufferSize; }), Status::CodecSpoolError);
  using enum ProgressPhase;
  // Open is sent before the short buffer is noticed and Update is not reached, but Close comes in
  // both cases. The log is compared here because later calls add to it.
  EXPECT_THAT(phases, ElementsAre(Open, Update, Close, Open, Close));
  EXPECT_EQ(compress([](auto& p) { p.startLine = 2; }), Status::CodecSpoolError);
  const CodecFlushProc refuse = [](const uint8_t*, int32_t, RefCon) -> ShortStatus {
    return Status::BadParameter;
  };
  EXPECT_EQ(compress([&](auto& p) { p.flush.proc = refuse; }), Status::CodecSpoolError);
  {
    const test::HostCallLog log;
    EXPECT_EQ(compress([](auto& p) { p.source.pixelFormat = pixel_format::kYuvs; }), Status::CodecError);
    EXPECT_NE(log.find(HostGetPixelMapRowBytes), test::HostCallLog::npos) << "the rows are measured first";
  }
  EXPECT_EQ(compress([](auto& p) { p.source.bounds.bottom = 288; }), Status::BadParameter);

  test::ExpectSurvivesAllocationFailures([&] {
    KV_TRY_ASSIGN(const OwnedHandle description, NewImageDescription(DescriptionOf(kDv625)));
    good.description = description;
    KV_TRY(ImageCompressorPreCompress(codec, good));
    return ImageProperty<ColorParameters>(description, "nclc"_4cc).status();
  });
}

TEST_F(DvCompressor, SnapsQualitiesAndGuardsItsProperties) {
  // The nearest step is chosen: 383 is 127 above 256 and 129 below 512, while 384 lies halfway and
  // goes up.
  for (auto [quality, snapped] :
       {std::pair{63u, 0u}, {100, 127}, {383, 256}, {384, 512}, {700, 768}, {1000, 1023}}) {
    EXPECT_OK(ImageCompressorGetCompressionTime(codec, nullptr, nullptr, 24, &quality, nullptr, nullptr));
    EXPECT_EQ(quality, snapped);
  }
  EXPECT_EQ(Must(GetProperty<int32_t>(codec, "imco"_4cc, "enhe"_4cc)), 576);
  EXPECT_EQ(GetProperty<int32_t>(codec, "imco"_4cc, "enpa"_4cc).status(), Status::PropertySizeMismatch);
  EXPECT_EQ(GetProperty<int32_t>(codec, "dvco"_4cc, "enhe"_4cc).status(), Status::NoSuchProperty);
  EXPECT_EQ(SetProperty<int32_t>(codec, "imco"_4cc, "enwi"_4cc, 1), Status::PropertyReadOnly);
  EXPECT_EQ(SetProperty<int32_t>(codec, "dvco"_4cc, "prog"_4cc, 1), Status::PropertySizeMismatch);
}

TEST_F(DvCompressor, ReadsOnlySoundSettings) {
  EXPECT_OK(ImageCompressorSetSettings(codec, settings));
  EXPECT_EQ(ImageCompressorSetSettings(codec, Must(NewHandle(16)).get()), Status::BadParameter);
  const OwnedAtomContainer container = Must(NewAtomContainer());
  // 1 is the value for progressive; 2 is accepted too, and the text below shows that it reads as
  // interlaced.
  ASSERT_OK(AtomRef(container).addValue<uint8_t>("prog"_4cc, 2));
  ASSERT_OK(AtomRef(container).addValue<uint8_t>("16x9"_4cc, 1));
  EXPECT_OK(ImageCompressorSetSettings(codec, container));
  OwnedHandle text;
  ASSERT_OK(ImageCompressorGetSettingsAsText(codec, text.out()));
  EXPECT_EQ(std::string(BytesOf(text).begin(), BytesOf(text).end()),
            "Scan mode: interlaced\rAspect ratio: 16:9\r");
}

TEST_F(DvCompressor, ItsDialogKeepsOnlyWhatIsAccepted) {
  test::DialogScript script;
  script.choose(3, "Progressive").ok();
  EXPECT_OK(ImageCompressorRequestSettings(codec, settings, nullptr, nullptr));
  EXPECT_EQ(AtomRef(settings).value<uint8_t>("prog"_4cc), 1);

  script.check([](const test::DialogView& dialog) { EXPECT_EQ(dialog[3].text, "Progressive"); });
  script.choose(4, "16:9").cancel();
  EXPECT_OK(ImageCompressorRequestSettings(codec, settings, nullptr, nullptr));
  EXPECT_EQ(option("16x9"_4cc), 0);

  script.ok();
  EXPECT_EQ(ImageCompressorRequestSettings(codec, nullptr, nullptr, nullptr), Status::BadParameter);
}

// The handle is read once the dialog is up and written before it goes; the pop-ups are read back however it
// ends, and the caller's filter is kept once the panel is in place.
TEST_F(DvCompressor, ItsDialogAsksTheHostInOrder) {
  ASSERT_OK(ImageCompressorGetSettings(codec, settings));
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    test::DialogScript script;
    script.choose(3, "Progressive");
    accepted ? script.ok() : script.cancel();
    test::HostCallLog log;
    ASSERT_OK(ImageCompressorRequestSettings(codec, settings, nullptr, nullptr));
    log.stop();

    const size_t ended = log.findLast(HostRunModalDialog);
    const size_t removed = log.find(HostDisposeMenu, ended);
    const std::vector<size_t> order = {log.find(HostNewDialogFromResource),
                                       log.find(HostFindChildAtomById),
                                       log.find(HostGetMenuFromResource),
                                       log.find(HostSetWindowUserData),
                                       ended,
                                       log.find(HostGetControlValue, ended),
                                       removed,
                                       log.find(HostDisposeDialog)};
    // A sorted list whose last entry was found proves that all the calls were found, as long as
    // npos is larger than any index.
    EXPECT_TRUE(std::ranges::is_sorted(order) && order.back() != test::HostCallLog::npos);
    const size_t written = log.find(HostMemReplaceInHandle, removed);
    if (accepted) {
      EXPECT_LT(written, order.back());
    } else {
      EXPECT_EQ(written, test::HostCallLog::npos);
    }
  }
  EXPECT_EQ(option("prog"_4cc), 1);
}

// The dialog's owner makes the compressor's resource file the current one whenever it asks the compressor.
TEST_F(DvCompressor, ItsPanelWorksInAnotherDialog) {
  const OwnedComponent owner = Must(OpenDefault(kImageCompressorType, "h263"_4cc));
  const ModalDialog dialog(owner, -19127);
  const ComponentResources codecResources(codec);
  OwnedHandle items;
  const Point someSize{100, 100};
  EXPECT_EQ(ImageCompressorGetPanelItemList(codec, items.out(), &someSize), Status::BadSelector);
  test::HostCallLog log;
  ASSERT_OK(ImageCompressorGetPanelItemList(codec, items.out(), &kAnyPanelSize));
  const uint64_t list = reinterpret_cast<uintptr_t>(items.get());
  EXPECT_THAT(log.of(HostGetResource),
              ElementsAre(ElementsAre("dito"_4cc, static_cast<uint64_t>(int64_t{-19110}))));
  // Once detached, the list no longer belongs to the resource file and stays valid for the caller.
  EXPECT_THAT(log.of(HostDetachResource), ElementsAre(ElementsAre(list)));

  // The count before the panel is added. Its scan mode is then item first + 1 and its aspect ratio
  // first + 2; in the compressor's own dialog they are 3 and 4.
  const int16_t first = HostCountDialogItems(dialog.get());
  HostAppendDialogItems(dialog.get(), items, kAppendItemsBelow);
  ASSERT_OK(ImageCompressorInstallPanelItems(codec, dialog.get(), first));
  EXPECT_EQ(log.find(HostOpenComponentResourceFileWithError), test::HostCallLog::npos);
  test::DialogScript script;
  script.choose(first + 2, "16:9");
  EXPECT_OK(ImageCompressorPanelItemHit(codec, dialog.get(), first, dialog.nextHit()));
  EXPECT_EQ(option("16x9"_4cc), 1);
  // Changed without a hit, so the 1 read below shows that the pop-ups are read when the panel is
  // removed. Menu items count from 1, so item 2 is stored as 1.
  dialog.setValue(first + 1, 2);
  EXPECT_OK(ImageCompressorRemovePanelItems(codec, dialog.get(), first));
  EXPECT_EQ(option("prog"_4cc), 1);
  EXPECT_EQ(dialog.menu(first + 1), nullptr);
}

}  // namespace
}  // namespace kv::dv
