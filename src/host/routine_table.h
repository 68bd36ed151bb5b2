// A component's routine table, and the dispatch of a call block through it.
//
//   constexpr auto kRoutines = RoutineTable<Globals>(
//       On<ComponentOpen, Open>,                                // a routine for a selector
//       On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
//       PassOn<5, 6>,                                           // these go to the delegate ...
//       Refuse<-15, 66>,                                        // ... the rest of this range does not ...
//       DelegateTo<&Globals::base>);                            // ... and everything else does
//
// The first item that names a selector decides. Without a delegate, whatever has no routine is refused.
// Can-do is answered from the table, unless the table gives it a routine.
//
// A routine takes `Globals&` (or a base class), or `Globals*` if it copes with an open that failed, or
// neither; then the parameters of its call, of which it may leave out the last. A mismatch does not compile.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/status.h"
#include "host/component_call.h"

namespace kv {

struct DispatchEntry {
  enum class Kind : uint8_t { PassOn, Refuse, Routine, CanDo };

  int16_t first = 0;
  int16_t last = 0;
  Kind kind = Kind::PassOn;
  int32_t (*run)(void* storage, ComponentCallBlock* block) = nullptr;
  // Size codes of two bits each: the result at bit 4, then the storage and the parameters.
  uint32_t parameterInfo = 0;
};

struct DispatchRangeTable {
  static constexpr size_t kCapacity = 96;
  using InstanceField = ComponentInstance (*)(const void* storage);

  constexpr void add(const DispatchEntry& entry) { entries[count++] = entry; }

  constexpr DispatchEntry lookUp(int16_t selector) const {
    for (size_t i = 0; i < count; ++i) {
      if (selector >= entries[i].first && selector <= entries[i].last) return entries[i];
    }
    return {};
  }

  // Whether the component serves the selector itself.
  constexpr bool implements(int16_t selector) const {
    const DispatchEntry::Kind kind = lookUp(selector).kind;
    return kind == DispatchEntry::Kind::Routine || kind == DispatchEntry::Kind::CanDo;
  }

  std::array<DispatchEntry, kCapacity> entries{};
  size_t count = 0;
  InstanceField delegate = nullptr;
  InstanceField overrider = nullptr;
  bool canDoAsksDelegate = false;
};

namespace table_detail {

template <class T>
constexpr uint32_t kSizeCode = std::is_reference_v<T> || sizeof(T) >= 4 ? 3 : sizeof(T);

template <class>
using SlotFor = Slot;

// Stands between the host, which passes slots, and a routine, which takes its own types.
template <class Globals, auto Routine, class Self, class... Params>
struct Thunk {
  using Parameters = std::tuple<Params...>;

  static constexpr uint32_t ParameterInfo() {
    uint32_t info = 0xF0;
    [[maybe_unused]] unsigned shift = 6;
    ((info |= kSizeCode<Params> << (shift += 2)), ...);
    return info;
  }

  static int32_t Call(void* storage, SlotFor<Params>... slots) noexcept {
    [[maybe_unused]] auto* globals = static_cast<Globals*>(storage);
    return static_cast<int32_t>(Guarded([&] {
      if constexpr (std::is_void_v<Self>) {
        return static_cast<Status>(Routine(FromWord<Params>(slots)...));
      } else if constexpr (std::is_pointer_v<Self>) {
        return static_cast<Status>(Routine(globals, FromWord<Params>(slots)...));
      } else {
        return globals ? static_cast<Status>(Routine(*globals, FromWord<Params>(slots)...))
                       : Status::BadInstance;
      }
    }));
  }

  static int32_t Run(void* storage, ComponentCallBlock* block) {
    return CallComponentFunctionWithStorage(storage, block, reinterpret_cast<ComponentRoutine>(&Call));
  }
};

template <class Parameter, class Globals>
concept TakesGlobals = std::is_same_v<Parameter, Globals*> ||
    (std::is_lvalue_reference_v<Parameter>&& std::is_base_of_v<std::remove_cvref_t<Parameter>, Globals>);

template <class Globals, auto Routine, class R>
Thunk<Globals, Routine, void> ThunkOf(R (*)());

template <class Globals, auto Routine, class R, class First, class... Rest>
std::conditional_t<TakesGlobals<First, Globals>, Thunk<Globals, Routine, First, Rest...>,
                   Thunk<Globals, Routine, void, First, Rest...>>
    ThunkOf(R (*)(First, Rest...));

template <class Prefix, class Whole>
constexpr bool kIsPrefix = false;
template <class... Whole>
constexpr bool kIsPrefix<std::tuple<>, std::tuple<Whole...>> = true;
template <class T, class... Prefix, class... Whole>
constexpr bool kIsPrefix<std::tuple<T, Prefix...>, std::tuple<T, Whole...>> =
    kIsPrefix<std::tuple<Prefix...>, std::tuple<Whole...>>;

template <int16_t Selector, class R, class... Args>
std::tuple<Args...> ParametersOf(ComponentCall<Selector, R(Args...)>);

template <auto Call, auto Routine>
struct OnItem {
  template <class Globals>
  static constexpr void addTo(DispatchRangeTable& table) {
    using RoutineThunk = decltype(ThunkOf<Globals, Routine>(Routine));
    int16_t selector = 0;
    if constexpr (std::is_integral_v<decltype(Call)>) {
      selector = Call;
    } else {
      static_assert(kIsPrefix<typename RoutineThunk::Parameters, decltype(ParametersOf(Call))>,
                    "the routine's parameters are not those of the call");
      selector = Call.selector;
    }
    table.add(
        {selector, selector, DispatchEntry::Kind::Routine, RoutineThunk::Run, RoutineThunk::ParameterInfo()});
  }
};

template <DispatchEntry::Kind Kind, int16_t First, int16_t Last>
struct RangeItem {
  template <class Globals>
  static constexpr void addTo(DispatchRangeTable& table) {
    table.add({First, Last, Kind});
  }
};

template <DispatchRangeTable::InstanceField DispatchRangeTable::*Role, auto Field>
struct InstanceItem {
  template <class Globals>
  static constexpr void addTo(DispatchRangeTable& table) {
    table.*Role = [](const void* storage) -> ComponentInstance {
      if (!storage) return {};
      return static_cast<const Globals*>(storage)->*Field;
    };
  }
};

struct CanDoAsksDelegateItem {
  template <class Globals>
  static constexpr void addTo(DispatchRangeTable& table) {
    table.canDoAsksDelegate = true;
  }
};

template <class... Items>
struct GroupItem {
  template <class Globals>
  static constexpr void addTo(DispatchRangeTable& table) {
    (Items::template addTo<Globals>(table), ...);
  }
};

int32_t AnswerCanDo(const DispatchRangeTable& table, void* storage, int16_t selector);
int32_t Dispatch(const DispatchRangeTable& table, ComponentCallBlock* block, void* storage,
                 ComponentRoutine canDo);

template <const DispatchRangeTable& Table>
int32_t CanDoThunk(void* storage, Slot selector) {
  return AnswerCanDo(Table, storage, FromWord<int16_t>(selector));
}

}  // namespace table_detail

// `Call` is a ComponentCall, or the bare selector of a request that nothing here ever makes.
template <auto Call, auto Routine>
inline constexpr table_detail::OnItem<Call, Routine> On;

// Selectors from `First` to `Last` that answer "not implemented", even where there is a delegate.
template <int16_t First, int16_t Last = First>
inline constexpr table_detail::RangeItem<DispatchEntry::Kind::Refuse, First, Last> Refuse;

// Selectors from `First` to `Last` that go to the delegate, although a later Refuse covers them.
template <int16_t First, int16_t Last = First>
inline constexpr table_detail::RangeItem<DispatchEntry::Kind::PassOn, First, Last> PassOn;

// The field of the instance record that holds the delegate.
template <auto Field>
inline constexpr table_detail::InstanceItem<&DispatchRangeTable::delegate, Field> DelegateTo;

// The field that holds an instance which, while it is set, receives every call but open and close.
template <auto Field>
inline constexpr table_detail::InstanceItem<&DispatchRangeTable::overrider, Field> OverriddenBy;

// Can-do answers with the delegate's answer for a selector that the component does not serve itself.
inline constexpr table_detail::CanDoAsksDelegateItem CanDoAsksDelegate;

// Items that several tables share.
template <class... Items>
constexpr table_detail::GroupItem<Items...> RoutineGroup(Items...) {
  return {};
}

template <class Globals, class... Items>
constexpr DispatchRangeTable RoutineTable(Items...) {
  DispatchRangeTable table;
  table_detail::GroupItem<Items...>::template addTo<Globals>(table);
  if (!table.implements(ComponentCanDo.selector)) {
    table.add({ComponentCanDo.selector, ComponentCanDo.selector, DispatchEntry::Kind::CanDo});
    // In front, so that no range can hide it.
    std::rotate(table.entries.begin(), table.entries.begin() + table.count - 1,
                table.entries.begin() + table.count);
  }
  return table;
}

// The entry of a component.
template <const DispatchRangeTable& Table>
int32_t DispatchComponentCall(ComponentCallBlock* block, void* storage) {
  const auto canDo = reinterpret_cast<ComponentRoutine>(&table_detail::CanDoThunk<Table>);
  return table_detail::Dispatch(Table, block, storage, canDo);
}

}  // namespace kv
