// The three entries of Kinovault.kvs.
#include <atomic>
#include <cstdarg>
#include <utility>

#include "host/component_call.h"
#include "platform/platform.h"
#include "standin/controls.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

using kv::Slot;

namespace {

// The caller clears the stack in both calling conventions, so a routine may be handed more slots than it
// takes.
template <size_t... Indices>
int32_t CallWithSlots(void* storage, const kv::ComponentCallBlock& block, kv::ComponentRoutine routine,
                      std::index_sequence<Indices...>) {
  const size_t count = block.parameterBytes / kv::kBytesPerSlot;
  const auto call =
      reinterpret_cast<int32_t (*)(void*, decltype(static_cast<void>(Indices), Slot{})...)>(routine);
  return call(storage, (Indices < count ? block.parameters[Indices] : Slot{0})...);
}

using RoutineAnswer = int32_t (*)(const kv::ComponentCallBlock*);
std::atomic<RoutineAnswer> answerForRoutines = nullptr;

const kv::standin::OnReset kReset([] { answerForRoutines = nullptr; });
const kv::standin::Services kServices{
    kv::standin::Serve(kv::standin::StandInAnswerForRoutines,
                       [](RoutineAnswer answer) { answerForRoutines = answer; }),
};

}  // namespace

// The host's entry names, which the library binds to.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
KV_EXPORT int32_t _CallComponentFunctionWithStorage(void* storage, kv::ComponentCallBlock* block,
                                                    kv::ComponentRoutine routine) {
  if (const RoutineAnswer answer = answerForRoutines) return answer(block);
  return CallWithSlots(storage, *block, routine, std::make_index_sequence<kv::kMaxCallSlots>());
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
KV_EXPORT int32_t _CallComponent(uint32_t instance, kv::ComponentCallBlock* block) {
  return static_cast<int32_t>(kv::CallComponent(kv::ComponentInstance(instance), block));
}

KV_EXPORT uint64_t theKinovaultDispatcher(uint32_t selector, ...) {
  va_list arguments;
  va_start(arguments, selector);
  const uint64_t result = kv::standin::RunService(selector, &arguments);
  va_end(arguments);
  return result;
}

// The stand-in's own code calls host routines like anyone else, and needs no binding for it.
const kv::HostEntryPoints* kv::BoundHost() {
  static constexpr HostEntryPoints kSelf{_CallComponentFunctionWithStorage, _CallComponent,
                                         theKinovaultDispatcher};
  return &kSelf;
}

const kv::HostEntryPoints* kv::BindHostLibrary() {
  return BoundHost();
}
