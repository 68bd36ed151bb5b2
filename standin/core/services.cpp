#include "standin/core/services.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "standin/controls.h"
#include "standin/core/accounting.h"

namespace kv::standin {
namespace {

// Filled while the module loads, and only read afterwards.
std::unordered_map<uint32_t, Service>& Table() {
  static std::unordered_map<uint32_t, Service> table;
  return table;
}

struct CallRecording {
  std::atomic<std::vector<HostCall>*> calls = nullptr;
  std::mutex mutex;
};

CallRecording& TheRecording() {
  static CallRecording recording;
  return recording;
}

void RecordHostCalls(std::vector<HostCall>* calls) {
  const std::lock_guard lock(TheRecording().mutex);
  TheRecording().calls = calls;
}

std::string SelectorText(uint32_t selector) {
  char text[32];
  std::snprintf(text, sizeof text, "selector 0x%X", selector);
  return text;
}

}  // namespace

Services::Services(std::initializer_list<Service> services) {
  for (const Service& service : services) {
    if (!Table().emplace(service.selector, service).second)
      Fatal(SelectorText(service.selector) + " is served twice");
  }
}

uint64_t RunService(uint32_t selector, va_list* arguments) {
  const auto found = Table().find(selector);
  if (found == Table().end()) Fatal(SelectorText(selector) + " is not served");
  return found->second.run(found->second, arguments);
}

bool RecordingHostCalls() {
  return TheRecording().calls != nullptr;
}

void RecordHostCall(uint32_t selector, std::span<const uint64_t> arguments) {
  const std::lock_guard lock(TheRecording().mutex);
  if (std::vector<HostCall>* calls = TheRecording().calls)
    calls->push_back({selector, {arguments.begin(), arguments.end()}});
}

namespace {

const OnReset kStopRecording([] { RecordHostCalls(nullptr); });

const Services kServices{
    Serve(StandInRecordHostCalls, RecordHostCalls),
};

}  // namespace

void Fatal(const std::string& message) {
  std::fprintf(stderr, "Kinovault stand-in: %s\n", message.c_str());
  std::abort();
}

}  // namespace kv::standin
