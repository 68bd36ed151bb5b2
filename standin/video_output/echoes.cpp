// Nothing is on a screen here, so an echo is only remembered.
#include <filesystem>
#include <map>
#include <mutex>

#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/video_output/video_output.h"

namespace kv::standin {
namespace {

// The count lives exactly as long as the map entry that holds it, from an output's first echo
// until it is cleared.
struct CountedEcho {
  VideoOutputEcho echo;
  Counted counted{"video output echo"};
};

// Guards echoes; each function below holds it for its whole access.
std::mutex echoesMutex;
std::map<ComponentInstance, CountedEcho> echoes;

Status SetEcho(ComponentInstance output, OffscreenWorld world, GraphicsPort port) {
  const std::lock_guard lock(echoesMutex);
  // Makes the entry on an output's first echo. A later one replaces only the world and port, so
  // the output is still counted once.
  echoes[output].echo = {world, port};
  return Status::Ok;
}

// Clearing an output that has no echo does nothing.
void ClearEcho(ComponentInstance output) {
  const std::lock_guard lock(echoesMutex);
  echoes.erase(output);
}

void GetEcho(ComponentInstance output, std::optional<VideoOutputEcho>* echo) {
  const std::lock_guard lock(echoesMutex);
  // Uses find, since operator[] would add an entry, and a count, for an output that is merely
  // asked about.
  const auto found = echoes.find(output);
  *echo = found == echoes.end() ? std::nullopt : std::optional(found->second.echo);
}

// The program's name is its file name without folder or last extension: "/bin/player.exe" gives
// "player".
const Services kServices{
    Serve(HostSetVideoOutputEcho, SetEcho),
    Serve(HostClearVideoOutputEcho, ClearEcho),
    Serve(StandInGetVideoOutputEcho, GetEcho),
    Serve(HostGetCurrentProgramName,
          [](PString* name) { *name = PString(std::filesystem::path(ExecutablePath()).stem().string()); }),
};

}  // namespace
}  // namespace kv::standin
