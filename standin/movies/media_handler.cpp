// The handler that the stand-in gives every media: it knows the characteristics of the common media types.
#include "host/routine_table.h"
#include "standin/component_manager/registry.h"
#include "standin/core/services.h"
#include "standin/movies/movie.h"

namespace kv::standin {
namespace {

constexpr FourCC kBasicHandlerSubtype = "base"_4cc;
constexpr int16_t kFullBalance = 128;

// One per open handler. The media is borrowed: it stays null until OpenMediaHandler sets it, and
// an instance opened in another way has none, which is why the routines below check it first.
struct MediaHandlerGlobals {
  ComponentInstance self;
  Media media = nullptr;
};

Status HandlerHasCharacteristic(MediaHandlerGlobals& globals, FourCC characteristic, bool* has) {
  if (!globals.media) return Status::RefusedInThisState;
  *has = MediaTypeHas(globals.media->type, characteristic);
  return Status::Ok;
}

Status SetBalance(MediaHandlerGlobals& globals, int16_t balance) {
  if (!globals.media) return Status::RefusedInThisState;
  // Both ends are allowed: -128 and 128 pass, 129 is refused and the old balance stays.
  if (balance < -kFullBalance || balance > kFullBalance) return Status::BadParameter;
  // Kept in the media and not in the handler's globals, so code that holds only the media can read
  // it.
  globals.media->balance = balance;
  return Status::Ok;
}

Status GetBalance(MediaHandlerGlobals& globals, int16_t* balance) {
  if (!globals.media) return Status::RefusedInThisState;
  *balance = globals.media->balance;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MediaHandlerGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MediaHandlerGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MediaHandlerGlobals>>,
    On<MediaHandlerHasCharacteristic, HandlerHasCharacteristic>,
    On<MediaHandlerSetSoundBalance, SetBalance>,
    On<MediaHandlerGetSoundBalance, GetBalance>);
// clang-format on

const BuiltInComponent kBasicHandler(DispatchComponentCall<kRoutines>,
                                     {{kMediaHandlerType, kBasicHandlerSubtype, kMakerCode}, "Media"});

const Services kServices{
    Serve(HostGetMediaHandler,
          [](Media media) { return media ? media->handler.get() : ComponentInstance(); }),
};

}  // namespace

Status OpenMediaHandler(MediaRecord& media) {
  KV_TRY_ASSIGN(media.handler, OpenDefault(kMediaHandlerType, kBasicHandlerSubtype));
  // The storage comes into being when the component opens, so this has to follow OpenDefault. The
  // pointer is to the record itself, which must therefore keep its address for as long as the
  // handler may be called.
  static_cast<MediaHandlerGlobals*>(HostGetComponentInstanceStorage(media.handler))->media = &media;
  return Status::Ok;
}

// Video and text media both count as visual, and only sound as audible. Any other characteristic
// is taken for a media type: asking for kTextMedia is true of a text media and of no other.
bool MediaTypeHas(FourCC mediaType, FourCC characteristic) {
  switch (characteristic) {
    case kVisualCharacteristic:
      return mediaType == kVideoMedia || mediaType == kTextMedia;
    case kAudibleCharacteristic:
      return mediaType == kSoundMedia;
    default:
      return mediaType == characteristic;
  }
}

}  // namespace kv::standin
