#include "standin/client/start_host.h"

#include <string>

#include "platform/platform.h"
#include "standin/controls.h"

namespace kv::standin {
namespace {

Status LoadBothModules() {
  const std::string program = ExecutablePath();
  const std::string folder = program.substr(0, program.rfind(kPathSeparator) + 1);
  // Never freed: the binding, ours and the library's, finds the host as a module that is loaded already.
  if (!LoadModule(folder + kHostFileName)) return Status::HostNotAvailable;
  return StandInLoadLibrary((folder + kLibraryFileName).c_str());
}

}  // namespace

Status StartHost() {
  static const Status status = LoadBothModules();
  return status;
}

}  // namespace kv::standin
