// The media-link exporter, judged by exact bytes and by Python's XML parser.
#include "base/byte_writer.h"
#include "host/data_references.h"
#include "host/movie_files.h"
#include "host/user_data.h"
#include "support/dialog_script.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using namespace std::string_literals;

constexpr FourCC kMediaLink = "kvlk"_4cc;

std::string LinkWith(const std::vector<std::string>& attributes) {
  std::string text =
      "<?xml version=\"1.0\"?>\r\n<?kinovault type=\"application/x-kinovault-media-link\"?>\r\n\r\n<embed";
  for (const std::string& attribute : attributes) text += "\r\n\t" + attribute;
  return text + "\r\n\t/>";
}

class MediaLinkExport : public HostTest {
 protected:
  MediaLinkExport() {
    const OwnedMovie made = Must(NewMovie());
    AddSoundTrack(made, Noise(10));
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(folder_.file("a b.mov"))));
    movie_.reset(HostWriteMovieToDataRef(made, kWriteMovieAtom, alias, kAliasDataRef, 0));
    WriteFile(path_, std::vector<uint8_t>(5000, 'x'));
  }

  void addItem(FourCC type, const std::string& bytes) const {
    const OwnedHandle item = Must(NewHandleFrom(ByteBuilder().text(bytes).written()));
    Must(HostAddUserData(HostGetMovieUserData(movie_), item, type));
  }

  std::string written() const {
    const std::vector<uint8_t> bytes = ReadFile(path_);
    return {bytes.begin(), bytes.end()};
  }

  std::string exported() const {
    Must(ExportMovie(exporter_, movie_, path_));
    return written();
  }

  const ScratchFolder folder_;
  const std::string path_ = folder_.file("link.kvl");
  const std::string src_ = "src=\"file://" + folder_.path() + "/a%20b.mov\"";
  const std::string type_ = "type=\"video/mp4\"";
  OwnedMovie movie_;
  OwnedComponent exporter_ = OpenExporter(kMediaLink);
};

TEST_F(MediaLinkExport, APlainMovieGivesOnlyItsPlaceAndTheAliasStaysTheCallers) {
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path_)));
  ASSERT_OK(MovieExporterToDataRef(exporter_, alias, kAliasDataRef, movie_, nullptr, 0, 0));
  EXPECT_EQ(written(), LinkWith({src_, type_}));
  EXPECT_FALSE(BytesOf(alias).empty());
}

TEST_F(MediaLinkExport, AnotherKindOfReferenceBecomesAnAliasThroughItsHandler) {
  static FileSpec file;
  file = FileSpecOf(path_);
  const ComponentEntry handler = [](ComponentCallBlock* block, void*) {
    if (block->selector != DataHandlerGetDataRefAsType.selector) return 0;
    return static_cast<int32_t>(HostNewMinimalAlias(file, FromWord<Handle*>(block->parameters[1])));
  };
  standin::StandInRegisterComponent({{kDataHandlerType, kUrlDataRef, 0, kDataHandlerWrites}}, handler);
  const OwnedHandle url = Must(NewHandle());
  ASSERT_OK(MovieExporterToDataRef(exporter_, url, kUrlDataRef, movie_, nullptr, 0, 0));
  EXPECT_EQ(written(), LinkWith({src_, type_}));
}

TEST_F(MediaLinkExport, UserDataBecomesAttributesAndSurvivesAsSettings) {
  for (const FourCC type : {"play"_4cc, "nsav"_4cc, "AllF"_4cc, "aqui"_4cc}) addItem(type, "\1");
  addItem("ctyp"_4cc, "none");
  addItem("LOOP"_4cc, "\0\0\0\0"s);
  addItem("ptv "_4cc, "\0\2\0\0"s);
  addItem("href"_4cc, "there\0junk"s);
  addItem("next"_4cc, "then");
  for (const char* item : {"movieid=7", "other=1", "moviename=Intro"}) addItem("plug"_4cc, item);
  HostSetMovieVolume(movie_, 128);
  const std::string expected = LinkWith(
      {"autoplay=\"true\"", "controller=\"false\"", "fullscreen=\"half\"", "href=\"there\"",
       "kioskmode=\"true\"", "loop=\"true\"", "movieid=\"7\"", "moviename=\"Intro\"",
       "playeveryframe=\"true\"", "kvnext=\"then\"", "quitwhendone=\"true\"", src_, type_, "volume=\"50\""});
  EXPECT_EQ(exported(), expected);

  const OwnedAtomContainer settings = SettingsOf(exporter_);
  std::string order;
  for (const AtomRef& atom : AtomRef(settings).children()) order += FourCCText(atom.type());
  EXPECT_EQ(order, "playctypptv hrefnsavLOOPmvidmvnmAllfnextaquisrc typevoluoutd");
  EXPECT_EQ(AtomRef(settings).value<int16_t>("volu"_4cc), 50);

  exporter_ = OpenExporter(kMediaLink);
  movie_ = Must(NewMovie());
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(exporter_, settings));
  EXPECT_EQ(exported(), expected);
}

TEST_F(MediaLinkExport, AnXmlParserReturnsHostileTextIntact) {
  const std::string hostile = "\" autoplay=\"true\"/><x y='&amp;\t\r\n]]> \xC3\xA9";
  addItem("href"_4cc, hostile + "\x01");
  exported();
  const ProgramRun parsed = RunProgram(
      "python3 -c \"import sys, xml.etree.ElementTree as x; e = x.parse(sys.stdin.buffer).getroot(); "
      "sys.stdout.buffer.write((' '.join(e.keys()) + '|' + e.get('href')).encode())\"",
      ReadFile(path_));
  EXPECT_EQ(parsed.text(), "href src type|" + hostile) << parsed.errors;
}

TEST_F(MediaLinkExport, TheDialogEditsTheLink) {
  const std::string longUrl(300, 'u');
  addItem("href"_4cc, longUrl);
  DialogScript script;
  bool cancelled = false;
  script.click(17).type(4, "").cancel();
  ASSERT_OK(MovieExporterDoUserDialog(exporter_, movie_, nullptr, 0, 0, &cancelled));
  EXPECT_TRUE(cancelled);

  script.click(32).click(20).type(6, "").type(10, "4x2").choose(14, 80).choose(15, "Full");
  script.check([](const DialogView& dialog) { EXPECT_EQ(dialog.beeps, 1); }).ok();
  ASSERT_OK(MovieExporterDoUserDialog(exporter_, movie_, nullptr, 0, 0, &cancelled));
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(exported(),
            LinkWith({"autoplay=\"false\"", "controller=\"true\"", "fullscreen=\"full\"",
                      "href=\"" + longUrl + '"', "kioskmode=\"false\"", "loop=\"false\"", "movieid=\"42\"",
                      "playeveryframe=\"false\"", "quitwhendone=\"true\"", src_, "volume=\"80\""}));

  script.choose(16, "Palindrome").ok();
  ASSERT_OK(MovieExporterDoUserDialog(exporter_, movie_, nullptr, 0, 0, &cancelled));
  EXPECT_THAT(exported(), ::testing::HasSubstr("loop=\"palindrome\""));
}

TEST_F(MediaLinkExport, AnswersEveryFailure) {
  const OwnedMovie inMemory = Must(NewMovie());
  EXPECT_EQ(ExportMovie(exporter_, inMemory, path_), Status::ComponentNotFound);
  addItem("href"_4cc, "there");
  const auto exportAnew = [&] {
    KV_TRY_ASSIGN(const OwnedComponent exporter, OpenDefault(kMovieExporterType, kMediaLink));
    return ExportMovie(exporter, movie_, path_);
  };
  ExpectSurvivesAllocationFailures(exportAnew);
  FailEachInTurn(standin::Fallible::Write, exportAnew,
                 [](Status status) { EXPECT_EQ(status, Status::DiskFull); });

  const OwnedAtomContainer empty = Must(NewAtomContainer());
  Must(MovieExporterSetSettingsFromAtomContainer(exporter_, empty));
  EXPECT_EQ(ExportMovie(exporter_, movie_, path_), Status::NoSourceReference);
}

}  // namespace
}  // namespace kv::test
