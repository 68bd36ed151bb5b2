// The DV stream exporter's properties. Those of the exporters' own class are its helper's.
#include "host/properties.h"
#include "movie_io/dv_stream/dv_exporter.h"

namespace kv::dv {
namespace {

constexpr FourCC kStreamClass = "dvc!"_4cc;
constexpr FourCC kCodecClass = "dvco"_4cc;
constexpr FourCC kInterfaceClass = "intf"_4cc;

constexpr FourCC kLockedAudio = "lock"_4cc;
constexpr FourCC kFormat = "frmt"_4cc;  // the DV format or, in the video class, the standard
constexpr FourCC kSampleRate = "srat"_4cc;
constexpr FourCC kProgressive = "prog"_4cc;
constexpr FourCC kWide = "16x9"_4cc;
constexpr FourCC kWithSequences = "vseq"_4cc;
constexpr FourCC kLegacySoundConverter = "smec"_4cc;

constexpr FourCC kNtsc = "ntsc"_4cc;
constexpr FourCC kPal = "pal "_4cc;

// The caller of a get owns the reference it receives, so the branch that answers these rows has to
// retain the object first.
constexpr uint32_t kDictionaryFlags = kPropertyReadable | kPropertyGivesNewReference | kPropertyIsObject;

// Getter and setter both look the pair up here before their switches, so a switch sees only listed
// pairs. A new row needs a matching branch in both, because their default cases take an id other
// than kFormat for one of FlagOf's.
constexpr ComponentPropertyInfo kProperties[] = {
    {kStreamClass, kLockedAudio, "bool"_4cc, 1, kPropertyReadWrite},
    {kStreamClass, kFormat, "code"_4cc, sizeof(FourCC), kPropertyReadWrite},
    {kVideoMedia, kFormat, "code"_4cc, sizeof(FourCC), kPropertyReadWrite},
    {kSoundMedia, kSampleRate, "doub"_4cc, sizeof(double), kPropertyReadWrite},
    {kInterfaceClass, "iall"_4cc, "kfdr"_4cc, sizeof(FoundationObject), kDictionaryFlags},
    {kInterfaceClass, "iprp"_4cc, "kfdr"_4cc, sizeof(FoundationObject), kDictionaryFlags},
    {kMovieExporterType, "vcom"_4cc, "bool"_4cc, 1, kPropertyReadWrite},
    {kMovieExporterType, "vgwr"_4cc, "bool"_4cc, 1, kPropertyReadWrite},
    {kMovieExporterType, kWithSequences, "bool"_4cc, 1, kPropertyReadWrite},
    {kMovieExporterType, "smsc"_4cc, "bool"_4cc, 1, kPropertyReadable},
    {kMovieExporterType, kLegacySoundConverter, "bool"_4cc, 1, kPropertyReadable},
    {kCodecClass, kProgressive, "bool"_4cc, 1, kPropertyReadWrite},
    {kCodecClass, kWide, "bool"_4cc, 1, kPropertyReadWrite},
};

constexpr PropertyRefusals kRefusals{.bufferTooSmall = Status::BufferTooSmall,
                                     .notReadable = Status::BadParameter};

// Serves reading and writing alike through the reference. An id that is neither kLockedAudio nor
// kProgressive ends at wide, so the table must have vouched for the id beforehand.
bool& FlagOf(StreamFormat& stream, FourCC id) {
  if (id == kLockedAudio) return stream.lockedAudio;
  return id == kProgressive ? stream.progressive : stream.wide;
}

Status SetStandard(StreamFormat& stream, FourCC standard) {
  if (standard != kNtsc && standard != kPal) return Status::BadParameter;
  stream.ntsc = standard == kNtsc;
  return Status::Ok;
}

// The caller's four bytes arrive as a DvFormat unchecked, so the value may be none of the
// enumerators. Pro50 is accepted only while its compressor can be had, and a refusal leaves the
// stream as it was.
Status SetFormat(StreamFormat& stream, DvFormat format) {
  const bool known = format == DvFormat::Consumer || format == DvFormat::Pro ||
                     (format == DvFormat::Pro50 && HasDv50Compressor());
  if (!known) return Status::BadParameter;
  stream.format = format;
  return Status::Ok;
}

Status SetSampleRate(DvExporterGlobals& globals, double hertz) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // upper bound keeps the product within 32 bits: 48000 becomes 3145728000, the same value as
  // AudioRate::fixed() gives, which needs the unsigned type.
  if (!(hertz >= 0 && hertz < kFixedOne)) return Status::BadParameter;
  globals.sampleRate = static_cast<UnsignedFixed>(hertz * kFixedOne);
  return Status::Ok;
}

}  // namespace

// The helper holds this flag, so it is asked each time. A failing helper counts as no.
bool CompressesWithSequences(const DvExporterGlobals& globals) {
  const Result<uint8_t> flag = GetProperty<uint8_t>(globals.helper, kMovieExporterType, kWithSequences);
  return flag && *flag != 0;
}

Status GetDvExportPropertyInfo(FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size,
                               uint32_t* flags) {
  return GetPropertyInfoFromTable<kProperties>(propertyClass, id, valueType, size, flags);
}

Status GetDvExportProperty(DvExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           void* value, uint32_t* sizeUsed) {
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  KV_TRY(CheckPropertyGet(info, size, value, kRefusals));
  const auto answer = [&](const auto& found) { return AnswerProperty(found, value, sizeUsed); };
  switch (propertyClass) {
    case kVideoMedia:
      return answer(globals.stream.ntsc ? kNtsc : kPal);
    case kSoundMedia:
      return answer(FixedToDouble(globals.sampleRate));
    case kInterfaceClass:
      // Made on the first request and kept in the globals, so both ids of this class answer with
      // the same dictionary.
      if (!globals.propertyDictionary)
        KV_TRY(HostCreateInstancePropertyDictionary(globals.self, globals.propertyDictionary.out()));
      // The globals keep their own reference; without the retain, the caller's release would use
      // that one up.
      return answer(HostRetainObject(globals.propertyDictionary));
    case kMovieExporterType:
      if (id == kLegacySoundConverter) return answer(true);
      // Goes through CompressesWithSequences, so a helper that fails reads as false here, while
      // the ids passed on below report its error.
      if (id == kWithSequences) return answer(CompressesWithSequences(globals));
      return ComponentGetProperty(globals.helper, propertyClass, id, size, value, sizeUsed);
    default:
      // Only the stream and codec classes are left. The format can be answered directly because
      // DvFormat is a FourCC underneath.
      return id == kFormat ? answer(globals.stream.format) : answer(FlagOf(globals.stream, id));
  }
}

Status SetDvExportProperty(DvExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           const void* value) {
  if (!value) return Status::BadParameter;
  KV_TRY_ASSIGN(const ComponentPropertyInfo info, FindProperty(kProperties, propertyClass, id));
  // The size must match exactly, since the value is read at the full width of its type: a rate
  // given in 4 bytes instead of 8 is refused.
  if (size != info.size) return Status::BufferTooSmall;
  // Stops the read-only rows. The dictionary rows have no case below and would otherwise fall
  // through to FlagOf and change wide.
  KV_TRY(CheckPropertyWritable(info));
  switch (propertyClass) {
    case kVideoMedia:
      return SetStandard(globals.stream, PropertyValue<FourCC>(value));
    case kSoundMedia:
      return SetSampleRate(globals, PropertyValue<double>(value));
    // No copy is kept here, which is why the getter asks the helper as well.
    case kMovieExporterType:
      return ComponentSetProperty(globals.helper, propertyClass, id, size, value);
    default:
      if (id == kFormat) return SetFormat(globals.stream, PropertyValue<DvFormat>(value));
      // Any nonzero byte means true, so 2 is stored as true.
      FlagOf(globals.stream, id) = PropertyValue<uint8_t>(value) != 0;
      return Status::Ok;
  }
}

}  // namespace kv::dv
