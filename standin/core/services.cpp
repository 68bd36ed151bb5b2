#include "standin/core/services.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace kv::standin {
namespace {

// Filled while the module loads, and only read afterwards.
std::unordered_map<uint32_t, Service>& Table() {
  static std::unordered_map<uint32_t, Service> table;
  return table;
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
  return found->second.run(found->second.function, arguments);
}

void Fatal(const std::string& message) {
  std::fprintf(stderr, "Kinovault stand-in: %s\n", message.c_str());
  std::abort();
}

}  // namespace kv::standin
