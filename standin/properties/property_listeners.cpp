// Collections of property listeners.
#include <algorithm>
#include <vector>

#include "host/properties.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

namespace kv {

// What a collection handle points to. Listeners stay in the order they were added, which is the
// order `Notify` calls them in.
struct PropertyListenerCollectionRecord {
  struct Listener {
    FourCC propertyClass;
    FourCC id;
    PropertyListenerProc procedure;
    RefCon context;

    // All four fields make up a listener's identity, so the same procedure with another context is
    // a different listener.
    bool operator==(const Listener&) const = default;
  };

  standin::Counted counted{"property listener collection"};
  std::vector<Listener> listeners;
};

namespace standin {
namespace {

using Listener = PropertyListenerCollectionRecord::Listener;

Status CreateCollection(PropertyListenerCollection* collection) {
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  *collection = new PropertyListenerCollectionRecord;
  return Status::Ok;
}

// Duplicates are kept: a listener added twice is called twice and has to be removed twice.
Status AddListener(PropertyListenerCollection collection, FourCC propertyClass, FourCC id,
                   PropertyListenerProc procedure, RefCon context) {
  if (!procedure) return Status::BadParameter;
  collection->listeners.push_back({propertyClass, id, procedure, context});
  return Status::Ok;
}

// Removes the first equal listener only, and reports `BadParameter` when there is none.
Status RemoveListener(PropertyListenerCollection collection, FourCC propertyClass, FourCC id,
                      PropertyListenerProc procedure, RefCon context) {
  const auto found =
      std::ranges::find(collection->listeners, Listener{propertyClass, id, procedure, context});
  if (found == collection->listeners.end()) return Status::BadParameter;
  collection->listeners.erase(found);
  return Status::Ok;
}

// Because the loop runs over the copy, a listener removed during a round is still called in that
// round, and one added during it waits for the next. The two unnamed arguments are ignored.
void Notify(PropertyListenerCollection collection, ComponentInstance instance, FourCC propertyClass,
            FourCC id, uint32_t, uint32_t) {
  // A copy, because a listener may remove itself, and the collection with it.
  for (const Listener& listener : std::vector(collection->listeners)) {
    // Both must match exactly; no value stands for any class or any id.
    if (listener.propertyClass == propertyClass && listener.id == id) {
      listener.procedure(instance, propertyClass, id, listener.context);
    }
  }
}

const Services kServices{
    Serve(HostCreatePropertyListenerCollection, CreateCollection),
    Serve(HostReleasePropertyListenerCollection, [](PropertyListenerCollection all) { delete all; }),
    Serve(HostIsPropertyListenerCollectionEmpty,
          [](PropertyListenerCollection all) { return all->listeners.empty(); }),
    Serve(HostAddPropertyListener, AddListener),
    Serve(HostRemovePropertyListener, RemoveListener),
    Serve(HostNotifyPropertyListeners, Notify),
};

}  // namespace
}  // namespace standin
}  // namespace kv
