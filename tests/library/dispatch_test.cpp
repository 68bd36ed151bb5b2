// What each entry does with every selector: serves it, refuses it or hands it to its delegate, and whether
// can-do says the same.
#include <algorithm>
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
  // The entry serves no other selector. Others go to the delegate, or are refused where there is none.
  Selectors slots;
  ComponentMatchRecord delegate;
  // For an entry that serves exactly these, and refuses its other slots.
  Selectors served;
};

const Selectors kImageCodecSlots{{-15, 66}, {512, 526}};
const Selectors kSoundCodecSlots{{INT16_MIN, 255}, {259, 260}, {262, 262}, {264, 264}};

const Contract kContracts[] = {
    {{"BaseVideoOutput"}, {{-6, 22}}},
    {{"DVCSound", "DVISound", "MSADPCMSound"}, {{-6, 5}, {256, 264}}, kSoundSource},
    {{"Float32Comp", "Float32Decomp", "Float64Comp", "Float64Decomp", "Integer24Comp", "Integer24Decomp",
      "Integer32Comp", "Integer32Decomp", "IMAComp", "aLawComp", "uLawComp", "Voxa3Comp", "Voxa6Comp"},
     kSoundCodecSlots,
     kSoundSource,
     {{-4, -1}, {2, 5}, {259, 264}}},
    {{"HVK2Compressor"}, kSoundCodecSlots, kSoundSource, {{-5, -1}, {2, 2}, {4, 5}, {259, 264}}},
    {{"DVC_C", "H263_C", "VQ_C"}, kImageCodecSlots},
    {{"DVC_D", "FLC_CD", "H261_C", "RPZA_CD", "SixteenDeep_CD", "r408_CD"}, kImageCodecSlots, kBaseCodec},
    {{"JPEG_C"}, {{-8, 26}, {256, 259}}},
    {{"TVC_", "TMC_"}, {{-8, 34}, {256, 256}, {512, 518}}},
    {{"MJPEGATOBTranscoder", "MJPEGBTOATranscoder", "RGBUtoRawTranscoder"}, {{-4, 4}}},
    {{"MLZCompressor"}, {{-4, 3}}},
    {{"zlibCompressor"}, {{-4, 7}}},
    {{"TimeCode"}, {{-6, -1}, {256, 267}, {1280, 1389}}, kGenericHandler},
    {{"EatDVC"}, {{-12, 22}}},
    {{"EatFLC"}, {{-6, 24}}},
    {{"EatPICS"}, {{-6, 21}}},
    {{"EatSound"}, {{-6, 34}}},
    {{"SpitAVI", "SpitFLC", "SpitImageSequence", "SpitEmbed"}, {{-6, 0}, {128, 144}}},
    {{"SpitDVC"}, {{-16, 0}, {128, 144}}},
    {{"SpitMovie", "SpitMovieSoundMgr"}, {{-13, 0}, {128, 145}, {256, 257}}},
    {{"SpitSound", "SpitSoundSoundMgr"}, {{-13, 0}, {128, 143}}},
    {{"StdC"}, {{-6, 31}, {128, 128}, {512, 525}}},
    {{"StdAudio"}, {{-16, 32}, {128, 129}, {512, 525}}},
    {{"StdVideo_"}, {{-16, 32}, {128, 129}, {512, 525}}, kImageSettings},
    {{"StdSound1"}, {{-6, 28}, {128, 130}}},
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

// A delegate that can do nothing and, once it is watching, answers every request with a mark.
constexpr int32_t kDelegateMark = 0x5EED0000;
bool delegateIsWatching = false;

int32_t MarkOf(int16_t selector) {
  return kDelegateMark | static_cast<uint16_t>(selector);
}

int32_t DelegateEntry(ComponentCallBlock* block, void*) {
  return delegateIsWatching && block->selector != ComponentCanDo.selector ? MarkOf(block->selector) : 0;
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

// A selector that can-do claims is not called, because its parameters are not known here.
Fate FateOf(ComponentInstance instance, int16_t selector) {
  if (CanDo(instance, selector)) return Fate::Served;
  const Status status = CallSelector(instance, selector);
  if (status == Status::BadSelector) return Fate::Refused;
  return static_cast<int32_t>(status) == MarkOf(selector) ? Fate::Delegated : Fate::Other;
}

bool Allows(const Contract& contract, int16_t selector, Fate fate) {
  const bool hasDelegate = contract.delegate.type != 0;
  if (selector >= ComponentVersion.selector && selector <= ComponentOpen.selector)
    return fate == Fate::Served;
  if (!Contains(contract.slots, selector)) return fate == (hasDelegate ? Fate::Delegated : Fate::Refused);
  if (!contract.served.empty())
    return fate == (Contains(contract.served, selector) ? Fate::Served : Fate::Refused);
  return fate != Fate::Other;
}

using Dispatch = HostTest;

TEST_F(Dispatch, EveryEntryServesRefusesAndDelegatesByItsContract) {
  ForEachLibraryComponent([](const ExportedComponent& exported) {
    const Contract& contract = ContractOf(exported.entryName);
    const OwnedComponent instance = OpenWithMarkingDelegate(exported.component, contract.delegate);
    delegateIsWatching = true;
    const ScopeExit stopWatching([] { delegateIsWatching = false; });

    std::map<Fate, std::vector<int16_t>> wrongly;
    for (const int16_t selector : SweptSelectors()) {
      const Fate fate = FateOf(instance, selector);
      if (!Allows(contract, selector, fate)) wrongly[fate].push_back(selector);
    }
    EXPECT_THAT(wrongly[Fate::Served], ::testing::IsEmpty());
    EXPECT_THAT(wrongly[Fate::Refused], ::testing::IsEmpty());
    EXPECT_THAT(wrongly[Fate::Delegated], ::testing::IsEmpty());
    EXPECT_THAT(wrongly[Fate::Other], ::testing::IsEmpty());
    EXPECT_GT(ComponentVersion(instance), 0);
  });
}

}  // namespace
}  // namespace kv::test
