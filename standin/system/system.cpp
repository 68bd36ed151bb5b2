// Preferences, attributes and framework properties, the clock, mutexes. Until a client sets one, only the
// attribute of the sound services is known.
#include "host/system.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "host/sound.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

namespace kv {

// Recursive, so a thread may enter again while it holds the mutex, and must then leave as often as
// it entered. The counted member lives exactly as long as the record.
struct HostMutexRecord {
  std::recursive_mutex mutex;
  standin::Counted counted{"mutex"};
};

namespace standin {
namespace {

// A small map that several threads may use at once: each method holds the lock for its whole work.
template <class Key, class Value>
class Settings {
 public:
  std::optional<Value> get(const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    // The value is copied out under the lock, so no reference into the map outlives it.
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }

  void set(const Key& key, Value value) {
    const std::lock_guard lock(mutex_);
    values_[key] = value;
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    values_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<Key, Value> values_;
};

// Preference keys become strings of their own, so the caller's characters need not outlast the
// call.
Settings<std::string, bool> preferences;
Settings<FourCC, uint32_t> attributes;
Settings<std::pair<FourCC, FourCC>, uint32_t> properties;

void GetPreferenceFlag(const char* key, bool* value, bool fallback, uint32_t, uint32_t) {
  *value = preferences.get(key).value_or(fallback);
}

Status GetSystemAttribute(FourCC attribute, uint32_t* response) {
  auto stored = attributes.get(attribute);
  // Only steps in when nothing is stored. A client that sets this attribute to 0 gets 0 with Ok,
  // not these flags.
  if (!stored && attribute == kSoundAttribute) stored = kSoundHasCompressionInfo | kSoundHasComponents;
  *response = stored.value_or(0);
  // The response is 0 along with the error, never left unset.
  return stored ? Status::Ok : Status::NoSuchAttribute;
}

Status GetFrameworkProperty(FourCC propertyClass, FourCC id, size_t size, void* value, size_t* sizeUsed) {
  const auto stored = properties.get({propertyClass, id});
  if (!stored) return Status::NoSuchProperty;
  if (size < sizeof *stored) return Status::PropertySizeMismatch;
  // Copied bytewise, so `value` need not be aligned for a 32-bit number.
  std::memcpy(value, &*stored, sizeof *stored);
  if (sizeUsed) *sizeUsed = sizeof *stored;
  return Status::Ok;
}

// Added to the real clock, so that a client can move time forward without waiting. Atomic, because
// ticks may be read on one thread while another advances them.
std::atomic<uint32_t> ticksAdvanced = 0;

uint32_t GetTickCount() {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
  // Unsigned arithmetic wraps round at 32 bits, so times should be compared by their unsigned
  // difference.
  return ticksAdvanced +
         static_cast<uint32_t>(
             std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Brings back the starting state of everything a client can set here. Mutexes are not touched, as
// their owners dispose of them.
const OnReset kReset([] {
  preferences.clear();
  attributes.clear();
  properties.clear();
  ticksAdvanced = 0;
});

// Creating a mutex gives null when an allocation is meant to fail, so callers can be tried on that
// path. Entering and leaving use the record directly and need a live one.
const Services kServices{
    Serve(HostGetPreferenceFlag, GetPreferenceFlag),
    Serve(HostGetSystemAttribute, GetSystemAttribute),
    Serve(HostGetFrameworkProperty, GetFrameworkProperty),
    Serve(HostGetTickCount, GetTickCount),
    Serve(HostCreateMutex, [] { return ShouldFail(Fallible::Allocation) ? nullptr : new HostMutexRecord; }),
    Serve(HostDisposeMutex, [](HostMutex mutex) { delete mutex; }),
    Serve(HostEnterMutex, [](HostMutex mutex) { mutex->mutex.lock(); }),
    Serve(HostExitMutex, [](HostMutex mutex) { mutex->mutex.unlock(); }),
    // Whoever started the stand-in keeps it loaded.
    Serve(HostGroup1dRoutine59, [] { return true; }),
    Serve(StandInAdvanceTicks, [](uint32_t ticks) { ticksAdvanced += ticks; }),
    Serve(StandInSetPreferenceFlag, [](const char* key, bool value) { preferences.set(key, value); }),
    Serve(StandInSetSystemAttribute,
          [](FourCC attribute, uint32_t response) { attributes.set(attribute, response); }),
    Serve(StandInSetFrameworkProperty,
          [](FourCC kind, FourCC id, uint32_t value) {
            properties.set({kind, id}, value);
          }),
};

}  // namespace
}  // namespace standin
}  // namespace kv
