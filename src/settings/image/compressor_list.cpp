/*
 * Builds the list of compressors for a dialog and finds the current one in it. LoadCompressorList
 * collects the installed compressors, gives the current one its codec settings, appends the
 * client's extras and sorts last, so an index is valid only for the list as sorted.
 * FindCurrentCompressor then maps the working settings to an index and corrects them to agree with
 * that entry. The remaining functions derive from a compressor's flags and abilities which
 * controls and options apply to it.
 */
#include "settings/image/compressor_list.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "host/compressor_panel.h"
#include "host/public_resources.h"
#include "host/resources.h"
#include "host/text_utilities.h"
#include "settings/image/codec_lookup.h"
#include "settings/records/type_list.h"

namespace kv {
namespace {

constexpr uint32_t kHiddenComponent = 0x20000000;
constexpr ComponentMatchRecord kVisibleCompressors{.type = kImageCompressorType,
                                                   .flagsMask = kHiddenComponent};

// Puts the codec's info record into a new handle in the same raw layout that BuildCompressorList
// copies out again.
ShortStatus AskForCodecInfo(Component codec, FourCC, int16_t, RefCon, Handle* resource) {
  CodecInfoRecord info;
  KV_TRY(ImageCodecGetCodecInfo(codec, &info));
  return HostMemCopyBytesToNewHandle(&info, resource, sizeof info);
}

// Tells whether the type alone would be an ambiguous name. With A and B of one type, A is the
// first match but B follows it, and B is not the first match, so both answer true. A lone
// compressor is the first match with none after it.
bool SharesItsType(Component codec, FourCC codecType) {
  ComponentMatchRecord match = kVisibleCompressors;
  match.subtype = codecType;
  const Component first = HostFindNextComponent({}, match);
  return first != codec || HostFindNextComponent(first, match);
}

Status AttachCodecSettings(CompressorList& list, ComponentInstance settings) {
  const Result<SpatialSettings> spatial = GetSetting(settings, kSpatialSetting);
  if (!spatial) return Status::Ok;
  const FourCC maker = SettingOr(settings, kCodecManufacturerSetting);
  auto current = std::ranges::find_if(list, [&](const CompressorListEntry& entry) {
    return entry.codecType == spatial->codecType && entry.manufacturer == maker;
  });
  // Without an entry of the same type and maker, the first one of the type takes the settings. The
  // list is still unsorted here and holds no extras, so an extra never receives them.
  if (current == list.end())
    current = std::ranges::find(list, spatial->codecType, &CompressorListEntry::codecType);
  if (current == list.end()) return Status::Ok;
  KV_TRY_ASSIGN(current->codecSettings, CodecSettingsOf(settings));
  return Status::Ok;
}

bool SortsBefore(const CompressorListEntry& a, const CompressorListEntry& b) {
  return HostComparePStrings(PString(a.name.view()), PString(b.name.view()), false, true) < 0;
}

}  // namespace

Result<CompressorList> BuildCompressorList(Handle typeList) {
  KV_TRY_ASSIGN(const auto resources,
                CollectPublicResources(kCodecInfoResourceType, kVisibleCompressors, AskForCodecInfo));
  CompressorList list;
  for (const auto& [codec, data] : resources) {
    const ComponentMatchRecord description = DescribeComponent(codec);
    CodecInfoRecord info;
    // A record too short to copy drops only its own compressor, not the whole list.
    if (!TypeListAllows(typeList, description.subtype) || data.size() < sizeof info) continue;
    std::memcpy(&info, data.data(), sizeof info);

    PString name(info.typeName.view());
    // Compressors of one type may carry the same type name, so these are listed by component name
    // instead. Failing to get that name fails the whole list.
    if (SharesItsType(codec, description.subtype)) {
      KV_TRY_ASSIGN(name, ComponentName(codec));
    }
    list.push_back({.component = codec,
                    .codecType = description.subtype,
                    .name = PString31(name.view()),
                    .formatFlags = info.formatFlags,
                    .compressionFlags = info.compressionFlags,
                    .manufacturer = description.manufacturer,
                    .capabilities = GetComponentCcopCode(codec)});
  }
  return list;
}

Result<CompressorList> LoadCompressorList(ComponentInstance settings, Handle typeList,
                                          const CompressorList& extras) {
  KV_TRY_ASSIGN(CompressorList list, BuildCompressorList(typeList));
  KV_TRY(AttachCodecSettings(list, settings));
  for (const CompressorListEntry& extra : extras) {
    // Manufacturer and capabilities stay 0 and the codec settings empty, so a search for a
    // particular manufacturer does not match an extra by type.
    list.push_back({.component = extra.component,
                    .codecType = extra.codecType,
                    .name = extra.name,
                    .formatFlags = extra.formatFlags,
                    .compressionFlags = extra.compressionFlags,
                    .isExtra = true});
  }
  SortCompressorList(list);
  return list;
}

void SortCompressorList(CompressorList& list) {
  std::ranges::stable_sort(list, SortsBefore);
}

Result<size_t> FindCurrentCompressor(const CompressorList& list, SpatialSettings& working,
                                     FourCC manufacturer) {
  if (list.empty()) return Status::ComponentNotFound;
  size_t chosen = 0;
  // A single entry that is the working codec is taken at once, even if its type differs from the
  // working type.
  bool isExact = list.size() == 1 && list[0].component == working.codec;
  for (size_t i = 0; i < list.size() && !isExact; ++i) {
    const CompressorListEntry& entry = list[i];
    const bool isWorkingCodec = entry.component == working.codec;
    const bool fitsType =
        entry.codecType == working.codecType && (manufacturer == 0 || entry.manufacturer == manufacturer);
    // An entry without a type can only be matched by its component. Otherwise the last fitting
    // entry wins unless an exact one ends the search. With A and B of one type and manufacturer 0,
    // working codec B passes over A and stops at B; with no codec set, B is chosen too, but not as
    // exact. If nothing fits, index 0 stays.
    if (entry.codecType == 0 ? isWorkingCodec : fitsType) {
      chosen = i;
      isExact = isWorkingCodec;
    }
  }
  // The codec is cleared so that the settings do not name one component while the chosen entry is
  // another.
  if (!isExact) working.codec = {};
  working.codecType = list[chosen].codecType;
  return chosen;
}

uint32_t GetComponentCcopCode(Component component) {
  OwnedHandle resource;
  Ignore(HostGetComponentPublicResource(component, "ccop"_4cc, 1, resource.out()));
  return ByteReader(BytesOf(resource)).big<uint32_t>();
}

CodecOptions GetCodecOptionsAvailability(Component codec) {
  if (!codec) return CodecOptions::None;

  // This maker's compressors are judged by whether they have settings, not by can-do.
  if (const FourCC maker = DescribeComponent(codec).manufacturer;
      maker == "rops"_4cc || maker == "ROPS"_4cc) {
    const Result<OwnedHandle> settings = NewHandle();
    const bool hasSettings = settings && ImageCompressorGetSettings(codec, *settings) == Status::Ok;
    return hasSettings ? CodecOptions::Dialog : CodecOptions::None;
  }

  const int32_t hasDialog = ComponentCanDo(codec, ImageCompressorRequestSettings.selector);
  // A negative answer is an error and not a no, so the compressor is not asked further.
  if (hasDialog < 0) return CodecOptions::None;
  if (CanDo(codec, ImageCompressorGetPanelItemList.selector)) return CodecOptions::PanelItems;
  return hasDialog ? CodecOptions::Dialog : CodecOptions::None;
}

MotionControls MotionControlsFor(const CompressorListEntry& entry, uint32_t dialogFlags,
                                 bool dataRateOffered) {
  MotionControls controls;
  controls.keyFrames = entry.compressionFlags & CodecInfoRecord::kTemporal;
  controls.dataRate = dataRateOffered && (entry.compressionFlags & CodecInfoRecord::kLimitsDataRate);
  // Without this flag the three controls below stay off. A hard limit also needs the data rate:
  // with dataRateOffered false it is off even if the compressor can keep one. Reordering depends
  // on key frames in the same way.
  if (dialogFlags & kPreferSessionOptions) {
    controls.hardLimit = controls.dataRate && (entry.capabilities & kCodecKeepsHardLimit);
    controls.reordering = controls.keyFrames && (entry.compressionFlags & CodecInfoRecord::kReordersFrames);
    controls.multiPass = entry.compressionFlags & CodecInfoRecord::kMultiPass;
  }
  return controls;
}

}  // namespace kv
