// What each entry does with every selector: serves it, refuses it or hands it on, and whether can-do says
// the same. The host answers every routine with a mark instead of running it, so that a selector is seen
// to reach its routine without being called on parameters it lacks.
#include <algorithm>
#include <functional>
#include <map>

#include "host/image_codec.h"
#include "host/media.h"
#include "host/sound_components.h"
#include "host/std_compression.h"
#include "library/library_components.h"

namespace kv::test {
namespace {

using Selectors = std::vector<std::pair<int, int>>;  // ranges, both ends included

bool Contains(const Selectors& ranges, int selector) {
  return std::ranges::any_of(ranges,
                             [&](auto range) { return selector >= range.first && selector <= range.second; });
}

// The kinds of component that are opened as delegates. A sound component's delegate is its source instead.
constexpr ComponentMatchRecord kBaseCodec{kImageDecompressorType, kBaseDecompressorSubtype};
constexpr ComponentMatchRecord kImageSettings{kStdCompressionType, kStdImageSubtype};
constexpr ComponentMatchRecord kGenericHandler{kMediaHandlerType, "gnrc"_4cc};
constexpr ComponentMatchRecord kSoundSource{"test"_4cc};

struct Contract {
  std::vector<std::string> entries;  // each name without its "ComponentDispatch" or "Dispatch"
  Selectors served;                  // those that reach a routine of the component
  ComponentMatchRecord delegate{};
  // With a delegate, the selectors that are refused rather than handed to it, unless they are served or
  // passed on. Without one, whatever is not served is refused.
  Selectors refused;
  Selectors passedOn;
  // Can-do answers for what the component does not serve with what its delegate says.
  bool canDoAsksDelegate = false;
  // An override exporter, when one opens, takes every call but open and close.
  bool overridable = false;
};

const Selectors kSoundCodecServed{{-4, -1}, {2, 5}, {259, 260}, {262, 262}, {264, 264}};
const Selectors kSoundDecompressorServed{{-4, -1}, {2, 2}, {4, 5}, {259, 260}, {262, 262}, {264, 264}};
const Selectors kImageCompressorServed{{-4, 4}, {7, 7}};
const Selectors kImageCodecSlots{{-15, 66}, {512, 526}};
const Selectors kDecompressorPassedOn{{-6, -6}, {5, 6}, {14, 14}, {25, 25}, {52, 53}, {519, 526}};
const Selectors kExporterServed{{-4, -1}, {129, 129}, {132, 132}, {134, 134}, {136, 144}};

Selectors Plus(Selectors ranges, const Selectors& more) {
  ranges.insert(ranges.end(), more.begin(), more.end());
  return ranges;
}

Selectors Decompressor(const Selectors& more) {
  return Plus({{-4, 0}, {7, 8}, {512, 518}}, more);
}

const Contract kContracts[] = {
    {{"Float32Comp", "Float32Decomp", "Float64Comp", "Float64Decomp", "Integer24Comp", "Integer24Decomp",
      "Integer32Comp", "Integer32Decomp", "IMAComp", "aLawComp", "uLawComp", "Voxa3Comp", "Voxa6Comp"},
     kSoundCodecServed,
     kSoundSource,
     {{INT16_MIN, 255}}},
    {{"HVK2Compressor"},
     {{-5, -1}, {2, 2}, {4, 5}, {259, 260}, {262, 262}, {264, 264}},
     kSoundSource,
     {{INT16_MIN, 255}}},
    {{"DVCSound", "DVISound", "MSADPCMSound"},
     kSoundDecompressorServed,
     kSoundSource,
     {{-6, -5}, {0, 1}, {3, 3}, {256, 256}},
     {},
     true},
    {{"FLC_CD"}, Decompressor({}), kBaseCodec, kImageCodecSlots, kDecompressorPassedOn, true},
    {{"RPZA_CD"},
     Decompressor({{1, 4}, {16, 16}}),
     kBaseCodec,
     kImageCodecSlots,
     kDecompressorPassedOn,
     true},
    {{"SixteenDeep_CD", "r408_CD"},
     Decompressor({{18, 18}, {20, 20}}),
     kBaseCodec,
     kImageCodecSlots,
     kDecompressorPassedOn,
     true},
    {{"DVC_D"},
     Decompressor({{16, 16}, {40, 41}, {54, 54}}),
     kBaseCodec,
     kImageCodecSlots,
     kDecompressorPassedOn,
     true},
    {{"H261_C"}, kImageCompressorServed, kBaseCodec, kImageCodecSlots, {{52, 52}, {519, 526}}, true},
    {{"H263_C"}, Plus(kImageCompressorServed, {{11, 13}, {26, 26}})},
    {{"VQ_C"}, kImageCompressorServed},
    {{"DVC_C"}, Plus(kImageCompressorServed, {{-13, -11}, {-6, -6}, {11, 13}, {26, 26}, {46, 51}})},
    {{"JPEG_C"}, Plus(kImageCompressorServed, {{-7, -7}, {11, 13}, {21, 21}, {26, 26}, {256, 259}})},
    // Selector 26 of 'TVQ1' has a routine, which refuses.
    {{"TVC_"}, Plus(kImageCompressorServed, {{11, 13}, {26, 26}})},
    {{"TMC_"}, Plus(kImageCompressorServed, {{11, 13}})},
    {{"MJPEGATOBTranscoder", "MJPEGBTOATranscoder", "RGBUtoRawTranscoder"}, {{-4, -1}, {1, 4}}},
    {{"MLZCompressor"}, {{-4, -1}, {2, 3}}},
    {{"zlibCompressor"}, {{-4, -1}, {2, 3}, {7, 7}}},
    {{"TimeCode"},
     {{-6, -6},
      {-4, -1},
      {257, 267},
      {1281, 1281},
      {1283, 1287},
      {1293, 1293},
      {1295, 1295},
      {1309, 1309},
      {1342, 1343},
      {1388, 1389}},
     kGenericHandler,
     {},
     {},
     true},
    // Selector 22 has a routine, which refuses.
    {{"BaseVideoOutput"}, {{-6, -6}, {-4, -1}, {2, 8}, {10, 12}, {17, 22}}},
    {{"EatDVC"}, {{-12, -11}, {-4, -1}, {2, 2}, {16, 16}, {18, 19}, {22, 22}}},
    {{"EatFLC"}, {{-4, -1}, {2, 2}, {8, 8}, {14, 14}, {16, 16}, {18, 18}, {24, 24}}},
    {{"EatPICS"}, {{-4, -1}, {2, 6}, {8, 8}, {11, 11}, {20, 21}}},
    {{"EatSound"}, {{-4, -1}, {1, 2}, {5, 5}, {7, 8}, {12, 12}, {33, 33}}},
    {{"SpitAVI"}, kExporterServed},
    {{"SpitFLC"}, kExporterServed},
    {{"SpitDVC"}, Plus(kExporterServed, {{-13, -11}})},
    {{"SpitImageSequence"}, {{-4, -1}, {129, 129}, {132, 132}, {134, 134}, {136, 141}, {144, 144}}},
    {{"SpitEmbed"}, {{-4, -1}, {129, 129}, {134, 134}, {136, 136}, {140, 142}}},
    {{"SpitMovie"}, Plus(kExporterServed, {{-13, -11}, {145, 145}, {256, 257}}), {}, {}, {}, false, true},
    {{"SpitMovieSoundMgr"}, Plus(kExporterServed, {{-13, -11}, {145, 145}, {256, 257}})},
    {{"SpitSound"}, {{-13, -11}, {-4, -1}, {128, 129}, {132, 134}, {136, 143}}, {}, {}, {}, false, true},
    // The property selectors have a routine, which refuses.
    {{"SpitSoundSoundMgr"}, {{-13, -11}, {-4, -1}, {128, 129}, {132, 134}, {136, 143}}},
    {{"StdC"},
     {{-6, -6}, {-4, -1}, {1, 8}, {10, 31}, {128, 128}, {512, 512}, {514, 518}, {521, 523}, {525, 525}}},
    {{"StdVideo_"},
     {{-13, -11}, {-6, -6}, {-4, -1}, {4, 6}, {14, 14}, {18, 20}, {26, 28}, {31, 32}},
     kImageSettings,
     {{-16, -14}, {-10, -7}, {-5, -5}, {0, 3}, {7, 9}, {11, 13}, {15, 17}, {23, 25}, {29, 30}, {128, 129}},
     {},
     true},
    {{"StdAudio"},
     {{-15, -11},
      {-4, -1},
      {10, 10},
      {26, 28},
      {32, 32},
      {129, 129},
      {512, 512},
      {514, 518},
      {521, 523},
      {525, 525}}},
    {{"StdSound1"}, {{-4, -1}, {10, 10}, {21, 22}, {26, 28}}},
};

const Contract& ContractOf(const std::string& entryName) {
  for (const Contract& contract : kContracts) {
    for (const std::string& stem : contract.entries) {
      for (const char* ending : {"ComponentDispatch", "Dispatch", ""}) {
        if (entryName == stem + ending) return contract;
      }
    }
  }
  throw std::runtime_error("this entry needs a row in kContracts");
}

// Past the last slot of any entry on both sides, and the ends of the type.
std::vector<int16_t> SweptSelectors() {
  std::vector<int16_t> selectors{INT16_MIN, INT16_MAX};
  for (int16_t selector = -260; selector <= 1540; ++selector) selectors.push_back(selector);
  return selectors;
}

int32_t Marked(int32_t mark, int16_t selector) {
  return mark | static_cast<uint16_t>(selector);
}

constexpr int32_t kRoutineMark = 0x7EA10000;
int32_t AnswerForRoutine(const ComponentCallBlock* block) {
  return Marked(kRoutineMark, block->selector);
}

// A delegate that, once it is watching, answers every request with a mark. It can do the even selectors, and
// answers can-do for them with the mark as well.
constexpr int32_t kDelegateMark = 0x5EED0000;
bool delegateIsWatching = false;

bool DelegateCanDo(int16_t selector) {
  return selector % 2 == 0;
}

int32_t DelegateEntry(ComponentCallBlock* block, void*) {
  if (!delegateIsWatching) return 0;
  if (block->selector == ComponentCanDo.selector && !DelegateCanDo(FromWord<int16_t>(block->parameters[0])))
    return 0;
  return Marked(kDelegateMark, block->selector);
}

OwnedComponent OpenWithMarkingDelegate(Component component, const ComponentMatchRecord& kind) {
  if (kind.type == 0) return Must(OpenComponent(component));
  const Component delegate = standin::StandInRegisterComponent({kind}, DelegateEntry);
  const ScopeExit hide([&] { standin::StandInHideComponent(delegate); });
  OwnedComponent instance = Must(OpenComponent(component));
  if (kind.type == kSoundSource.type) {
    Must(SoundComponentSetSource(instance, nullptr, Must(OpenComponent(delegate)).release()));
  }
  return instance;
}

enum class Fate { Served, Refused, Delegated, Other };

const char* NameOf(Fate fate) {
  constexpr const char* kNames[] = {"served", "refused", "delegated", "other"};
  return kNames[static_cast<int>(fate)];
}

Fate FateOf(ComponentInstance instance, int16_t selector) {
  standin::StandInAnswerForRoutines(AnswerForRoutine);
  const auto answer = static_cast<int32_t>(CallSelector(instance, selector));
  standin::StandInAnswerForRoutines(nullptr);
  if (answer == Marked(kRoutineMark, selector)) return Fate::Served;
  if (answer == static_cast<int32_t>(Status::BadSelector)) return Fate::Refused;
  if (answer == Marked(kDelegateMark, selector)) return Fate::Delegated;
  // An entry may answer the version itself, without a routine.
  return selector == ComponentVersion.selector && answer > 0 ? Fate::Served : Fate::Other;
}

Fate ExpectedFate(const Contract& contract, int16_t selector) {
  if (Contains(contract.served, selector)) return Fate::Served;
  if (contract.delegate.type == 0) return Fate::Refused;
  if (Contains(contract.passedOn, selector) || !Contains(contract.refused, selector)) return Fate::Delegated;
  return Fate::Refused;
}

bool ExpectedCanDo(const Contract& contract, int16_t selector) {
  return Contains(contract.served, selector) || (contract.canDoAsksDelegate && DelegateCanDo(selector));
}

// The selectors that went wrong, as ranges, under what happened to them.
using Wrongs = std::map<std::string, Selectors>;

void Note(Wrongs& wrongs, const std::string& what, int16_t selector) {
  Selectors& ranges = wrongs[what];
  if (!ranges.empty() && ranges.back().second + 1 == selector) {
    ranges.back().second = selector;
  } else {
    ranges.emplace_back(selector, selector);
  }
}

Wrongs Sweep(ComponentInstance instance, const std::function<Fate(int16_t)>& expectedFate,
             const std::function<bool(int16_t)>& expectedCanDo) {
  delegateIsWatching = true;
  const ScopeExit stopWatching([] { delegateIsWatching = false; });
  Wrongs wrongs;
  for (const int16_t selector : SweptSelectors()) {
    const Fate fate = FateOf(instance, selector);
    if (fate != expectedFate(selector)) Note(wrongs, std::string(NameOf(fate)) + " wrongly", selector);
    if (CanDo(instance, selector) != expectedCanDo(selector)) Note(wrongs, "can-do wrong", selector);
  }
  return wrongs;
}

Wrongs SweepByContract(ComponentInstance instance, const Contract& contract) {
  return Sweep(
      instance, [&](int16_t selector) { return ExpectedFate(contract, selector); },
      [&](int16_t selector) { return ExpectedCanDo(contract, selector); });
}

Wrongs SweepOverridden(ComponentInstance instance) {
  return Sweep(
      instance,
      [](int16_t selector) {
        return selector == ComponentOpen.selector || selector == ComponentClose.selector ? Fate::Served
                                                                                         : Fate::Delegated;
      },
      DelegateCanDo);
}

using Dispatch = HostTest;

TEST_F(Dispatch, EveryEntryServesRefusesAndDelegatesByItsContract) {
  ForEachLibraryComponent([](const ExportedComponent& exported) {
    const Contract& contract = ContractOf(exported.entryName);
    const OwnedComponent instance = OpenWithMarkingDelegate(exported.component, contract.delegate);
    EXPECT_THAT(SweepByContract(instance, contract), ::testing::IsEmpty());
    EXPECT_GT(ComponentVersion(instance), 0);
  });
}

// An override exporter is {'spt1', the exporter's subtype}, and opens where the host's setting asks for it.
// Only the two entries that look for one hand it their calls.
TEST_F(Dispatch, AnOverrideExporterTakesEveryCallButOpenAndCloseOfTheEntriesThatLookForOne) {
  standin::StandInSetFrameworkProperty("kges"_4cc, "snda"_4cc, 2);
  int overridden = 0;
  ForEachLibraryComponent([&](const ExportedComponent& exported) {
    const Contract& contract = ContractOf(exported.entryName);
    const Component override =
        standin::StandInRegisterComponent({{"spt1"_4cc, exported.description.subtype}}, DelegateEntry);
    const ScopeExit hide([&] { standin::StandInHideComponent(override); });
    const OwnedComponent instance = OpenWithMarkingDelegate(exported.component, contract.delegate);
    EXPECT_THAT(contract.overridable ? SweepOverridden(instance) : SweepByContract(instance, contract),
                ::testing::IsEmpty());
    overridden += contract.overridable;
  });
  EXPECT_EQ(overridden, 6);  // the movie file and the five sound file types
}

}  // namespace
}  // namespace kv::test
