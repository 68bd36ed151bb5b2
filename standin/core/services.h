// The dispatcher's table. Each file of a service group ends by listing what it serves:
//
//   const Services kServices{
//       Serve(HostMemDisposeHandle, DisposeHandle),
//       Serve(HostGetMemoryError, [] { return memoryError; }),
//   };
//
// A function whose signature is not the routine's does not compile. Two routines with one selector, and a
// call of a selector that nothing serves, stop the program.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

#include "host/host_routine.h"

namespace kv::standin {

struct Service {
  using Function = void (*)();

  uint32_t selector = 0;
  Function function = nullptr;
  uint64_t (*run)(const Service&, va_list*) = nullptr;
};

// Whether the calls are being recorded for a test, and the recording of one.
bool RecordingHostCalls();
void RecordHostCall(uint32_t selector, std::span<const uint64_t> arguments);

template <class T>
WordFor<T> NextWord(va_list* list) {
  return va_arg(*list, WordFor<T>);
}

template <class R, class... Args>
uint64_t UnpackAndRun(const Service& service, [[maybe_unused]] va_list* list) {
  // Braces evaluate from left to right.
  const std::tuple<WordFor<Args>...> words{NextWord<Args>(list)...};
  if (RecordingHostCalls()) {
    std::apply(
        [&](auto... word) {
          // With a first word, so that a routine without arguments has an array too.
          const uint64_t arguments[] = {0, static_cast<uint64_t>(word)...};
          RecordHostCall(service.selector, std::span(arguments).subspan(1));
        },
        words);
  }
  std::tuple<Args...> arguments =
      std::apply([](auto... word) { return std::tuple<Args...>{FromWord<Args>(word)...}; }, words);
  const auto typed = reinterpret_cast<R (*)(Args...)>(service.function);
  try {
    if constexpr (std::is_void_v<R>) {
      std::apply(typed, arguments);
      return 0;
    } else {
      return ToWord<R>(std::apply(typed, arguments));
    }
  } catch (const std::bad_alloc&) {
    return std::is_same_v<R, Status> ? ToWord<Status>(Status::OutOfMemory) : 0;
  }
}

template <HostGroup Group, uint16_t Index, class R, class... Args>
Service Serve(HostRoutine<Group, Index, R(Args...)> routine, std::type_identity_t<R (*)(Args...)> function) {
  return {routine.selector, reinterpret_cast<Service::Function>(function), UnpackAndRun<R, Args...>};
}

// Serves a routine with a method of the object that is its first argument.
template <auto Method, class Object, class... Args>
Status CallMethod(Object* object, Args... arguments) {
  return object ? (object->*Method)(arguments...) : Status::BadParameter;
}

struct Services {
  Services(std::initializer_list<Service> services);
};

uint64_t RunService(uint32_t selector, va_list* arguments);

// Stops the program: for a misuse of the host that no status could report.
[[noreturn]] void Fatal(const std::string& message);

}  // namespace kv::standin
