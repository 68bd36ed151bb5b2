// Registered components, their instances, and calls to them. No lock is held while a component runs, so
// calls may nest and may come from any thread.
#include "host/components.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "standin/component_manager/registry.h"
#include "standin/controls.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

// Components and instances draw their numbers from separate ranges, since one 32-bit id may name
// either and FindComponent has to tell them apart. The ranges would meet after 0x7F0000
// components.
constexpr uint32_t kFirstComponentId = 0x10000;
constexpr uint32_t kFirstInstanceId = 0x800000;

// Held by shared pointer from the table and from each instance, so a component removed by a reset
// remains usable through instances that are still open.
struct ComponentRecord {
  Component id;
  // Constant and shared, so callers can keep reading it after the lock is released.
  std::shared_ptr<const Registration> registration;
  ComponentEntry entry;
  bool fromClient = false;
  bool hidden = false;
  void* sharedValue = nullptr;
  int32_t instanceCount = 0;
  uint32_t calls = 0;  // since the last reset
};

struct InstanceRecord {
  std::shared_ptr<ComponentRecord> component;
  void* storage = nullptr;
  Counted counted{"component instance"};
};

std::mutex tableMutex;                                     // guards all below, and the records
std::vector<std::shared_ptr<ComponentRecord>> components;  // in search order
std::unordered_map<uint32_t, InstanceRecord> instances;
uint32_t nextComponentId = kFirstComponentId;
uint32_t nextInstanceId = kFirstInstanceId;

// The caller must hold tableMutex, and the pointer is good only until the instance is erased.
InstanceRecord* FindInstance(ComponentInstance instance) {
  const auto found = instances.find(instance.id);
  return found == instances.end() ? nullptr : &found->second;
}

// Needs the lock as well. Instances are tried first, which lets an open instance lead to its
// component even when the table no longer lists it.
std::shared_ptr<ComponentRecord> FindComponent(ComponentInstance either) {
  if (const InstanceRecord* instance = FindInstance(either)) return instance->component;
  const auto found =
      std::ranges::find(components, either.id, [](const auto& record) { return record->id.id; });
  return found == components.end() ? nullptr : *found;
}

// Runs `use` on the record that `find` gives, under the lock; without a record, answers zero.
template <class Find, class Use>
auto WithRecord(Find find, ComponentInstance key, Use use) {
  // The mutex isn't recursive, so `use` must not call a function that takes this lock, nor run a
  // component.
  const std::lock_guard lock(tableMutex);
  const auto record = find(key);
  return record ? use(*record) : decltype(use(*record))();
}

Component Add(Registration registration, ComponentEntry entry, bool fromClient) {
  const std::lock_guard lock(tableMutex);
  const Component id{nextComponentId++};
  // Client components go to the front, so they are found before the built-in ones and the latest
  // before earlier ones. Built-in components keep the order of their registration.
  components.insert(
      fromClient ? components.begin() : components.end(),
      std::make_shared<ComponentRecord>(ComponentRecord{
          id, std::make_shared<const Registration>(std::move(registration)), entry, fromClient}));
  return id;
}

// A wanted code of zero fits anything. Flags count only where the mask has a bit: with flags 0110
// against 0010, the mask 0011 matches because the difference, 0100, lies outside it, while the
// mask 0100 does not.
bool Matches(const ComponentMatchRecord& have, const ComponentMatchRecord& want) {
  const auto fits = [](FourCC code, FourCC wanted) { return wanted == 0 || code == wanted; };
  return fits(have.type, want.type) && fits(have.subtype, want.subtype) &&
         fits(have.manufacturer, want.manufacturer) && ((have.flags ^ want.flags) & want.flagsMask) == 0;
}

Component FindNext(Component previous, const ComponentMatchRecord& wanted) {
  const std::lock_guard lock(tableMutex);
  bool searching = !previous;
  for (const auto& record : components) {
    // The test comes before the update below, so `previous` itself isn't returned again. A hidden
    // component is skipped as a result but still works as `previous`; one that is no longer listed
    // gives an empty answer.
    if (searching && !record->hidden && Matches(record->registration->description, wanted)) return record->id;
    searching = searching || record->id == previous;
  }
  return {};
}

Status Close(ComponentInstance instance) {
  // A component's id is refused here, because Call would accept it by opening a temporary
  // instance.
  if (!IsOpenInstance(instance)) return Status::BadInstance;
  // The component runs without the lock and with its record still present, so it can reach its
  // storage while closing. Afterwards the record goes whatever the status.
  const Status status = ComponentClose(instance, instance);
  WithRecord(FindInstance, instance, [&](InstanceRecord& record) {
    // The count must go down first: erasing the instance destroys the record that this reference
    // points to.
    --record.component->instanceCount;
    instances.erase(instance.id);
  });
  return status;
}

ComponentInstance NewInstance(Component component) {
  const std::lock_guard lock(tableMutex);
  // An open instance is accepted too and gives another instance of the same component.
  const std::shared_ptr<ComponentRecord> record = FindComponent(component);
  if (!record) return {};
  instances.emplace(nextInstanceId, InstanceRecord{record});
  ++record->instanceCount;
  return ComponentInstance(nextInstanceId++);
}

Status Open(Component component, ComponentInstance* opened) {
  *opened = {};
  // If the component refuses to open, this owner closes the new instance on the way out, and the
  // caller's result stays empty.
  OwnedComponent instance(NewInstance(component));
  if (!instance) return Status::ComponentNotFound;
  KV_TRY(ComponentOpen(instance, instance));
  *opened = instance.release();
  return Status::Ok;
}

Status OpenFirstOf(FourCC type, FourCC subtype, ComponentInstance* opened) {
  // When nothing matches, the empty component is passed on and Open answers ComponentNotFound.
  return Open(FindNext({}, {type, subtype}), opened);
}

// For a test that records the host's calls: the instance and the slots of the block.
void RecordComponentCall(ComponentInstance instance, const ComponentCallBlock& block) {
  std::vector<uint64_t> words{instance.id};
  for (size_t i = 0; i < block.parameterBytes / kBytesPerSlot && i < kMaxCallSlots; ++i)
    words.push_back(block.parameters[i]);
  RecordHostCall(kComponentCallRecord | static_cast<uint16_t>(block.selector), words);
}

Status Call(ComponentInstance instance, ComponentCallBlock* block) {
  if (RecordingHostCalls()) RecordComponentCall(instance, *block);
  // Entry and storage are copied under the lock and used after it is released, so the component
  // can call back into this file without a deadlock. An unknown instance yields a null entry.
  const auto [entry, storage] = WithRecord(FindInstance, instance, [](InstanceRecord& record) {
    ++record.component->calls;
    return std::pair(record.component->entry, record.storage);
  });
  if (entry) return static_cast<Status>(entry(block, storage));

  // The id may name a component instead of an instance. Then a temporary instance takes the call
  // and is closed on return; while calls are being recorded, this one is recorded again under the
  // temporary's id.
  if (!RegistrationOf(instance)) return Status::BadInstance;
  KV_TRY_ASSIGN(const OwnedComponent temporary, OpenComponent(Component{instance.id}));
  return Call(temporary, block);
}

Status StoreText(Handle handle, const std::string& text) {
  const PString stored(text);
  // The text is stored with its length byte in front, so "abc" takes four bytes. A null handle
  // means that the caller doesn't want this text.
  return handle ? SetHandleContents(handle, {&stored.length, 1 + stored.size()}) : Status::Ok;
}

Status GetInfo(ComponentInstance component, ComponentMatchRecord* description, Handle name,
               Handle information) {
  const auto registration = RegistrationOf(component);
  if (!registration) return Status::BadInstance;
  if (description) *description = registration->description;
  KV_TRY(StoreText(name, registration->name));
  return StoreText(information, registration->information);
}

// Storage belongs to a single instance, so a component's id finds nothing here and the call has no
// effect.
void SetStorage(ComponentInstance instance, void* storage) {
  WithRecord(FindInstance, instance, [&](InstanceRecord& record) { record.storage = storage; });
}

void* GetStorage(ComponentInstance instance) {
  return WithRecord(FindInstance, instance, [](InstanceRecord& record) { return record.storage; });
}

// The shared value sits in the component's record, so its instances all see the same one, and
// either kind of id reaches it.
void SetSharedValue(ComponentInstance component, void* value) {
  WithRecord(FindComponent, component, [&](ComponentRecord& record) { record.sharedValue = value; });
}

void* GetSharedValue(ComponentInstance component) {
  return WithRecord(FindComponent, component, [](ComponentRecord& record) { return record.sharedValue; });
}

int32_t CountInstances(ComponentInstance component) {
  return WithRecord(FindComponent, component, [](ComponentRecord& record) { return record.instanceCount; });
}

// Hiding affects searches alone. Open instances keep working, and the component can still be
// opened by its id until a reset shows it again.
void Hide(Component component) {
  WithRecord(FindComponent, component, [](ComponentRecord& record) { record.hidden = true; });
}

// Built-in components stay registered along with their shared values and instance counts; just
// hiding and call counts are undone.
const OnReset kReset([] {
  const std::lock_guard lock(tableMutex);
  std::erase_if(components, [](const auto& record) { return record->fromClient; });
  for (const auto& record : components) {
    record->hidden = false;
    record->calls = 0;
  }
});

const Services kServices{
    Serve(CallComponent, Call),
    Serve(HostDelegateComponentCall,
          [](ComponentCallBlock* block, ComponentInstance to) { return Call(to, block); }),
    Serve(HostFindNextComponent, FindNext),
    Serve(HostOpenComponentWithError, Open),
    Serve(HostOpenDefaultComponentWithError, OpenFirstOf),
    Serve(HostCloseComponent, Close),
    Serve(HostGetComponentInfo, GetInfo),
    Serve(HostSetComponentInstanceStorage, SetStorage),
    Serve(HostGetComponentInstanceStorage, GetStorage),
    Serve(HostSetComponentSharedValue, SetSharedValue),
    Serve(HostGetComponentSharedValue, GetSharedValue),
    Serve(HostCountComponentInstances, CountInstances),
    Serve(StandInRegisterComponent,
          [](const Registration& what, ComponentEntry entry) { return Add(what, entry, true); }),
    Serve(StandInHideComponent, Hide),
    Serve(StandInCountComponentCalls,
          [](Component component) {
            return WithRecord(FindComponent, component, [](ComponentRecord& record) { return record.calls; });
          }),
};

}  // namespace

// Adds at the end of the search order, and the component survives a reset.
Component RegisterComponent(Registration registration, ComponentEntry entry) {
  return Add(std::move(registration), entry, false);
}

bool IsOpenInstance(ComponentInstance instance) {
  // For an unknown id the lambda doesn't run, and the default result is false.
  return WithRecord(FindInstance, instance, [](InstanceRecord&) { return true; });
}

std::shared_ptr<const Registration> RegistrationOf(ComponentInstance component) {
  return WithRecord(FindComponent, component, [](ComponentRecord& record) { return record.registration; });
}

}  // namespace kv::standin
