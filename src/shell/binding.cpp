// Binds the host library at the first host call, and at each later one until that succeeds. Once bound, the
// host stays bound for the life of the process.
#include <atomic>
#include <mutex>

#include "host/host_routine.h"
#include "host/system.h"
#include "shell/host_search.h"

namespace kv {
namespace {

// Published only when complete, so that a call on another thread never sees half the entries.
std::atomic<const HostEntryPoints*> boundHost = nullptr;

std::mutex bindingMutex;  // guards the two below
ModuleHandle hostLibrary = nullptr;
HostEntryPoints entryPoints;

Status BindHostEntryPoints() {
  const auto find = []<class Function>(Function& entry, const char* name) {
    entry = FindModuleFunction<Function>(hostLibrary, name);
    return entry != nullptr;
  };
  const bool complete = find(entryPoints.callWithStorage, "_CallComponentFunctionWithStorage") &&
                        find(entryPoints.callComponent, "_CallComponent") &&
                        find(entryPoints.dispatcher, "theKinovaultDispatcher");
  if (!complete) return Status::HostEntryMissing;
  boundHost.store(&entryPoints, std::memory_order_release);
  return Status::Ok;
}

Status LoadAndBind() {
  const std::lock_guard lock(bindingMutex);
  if (BoundHost()) return Status::Ok;

  const bool loadsNow = !hostLibrary;
  if (loadsNow) hostLibrary = LoadHostLibrary(kHostFileName);
  if (!hostLibrary) return Status::HostNotAvailable;
  KV_TRY(BindHostEntryPoints());

  // A host that keeps itself loaded must not be held by a library that it holds in turn.
  if (HostGroup1dRoutine59() && loadsNow) UnloadModule(std::exchange(hostLibrary, nullptr));
  return Status::Ok;
}

}  // namespace

const HostEntryPoints* BoundHost() {
  return boundHost.load(std::memory_order_acquire);
}

const HostEntryPoints* BindHostLibrary() {
  if (!BoundHost()) Ignore(Guarded(LoadAndBind));
  return BoundHost();
}

}  // namespace kv
