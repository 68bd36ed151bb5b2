/*
 * Keeps one map for the process, in which the presence of a key means that the output is held, and
 * a single mutex guards every access to it.
 */
#include "sound/video_output/client_registry.h"

#include <map>
#include <mutex>

namespace kv {
namespace {

std::mutex clientsMutex;
std::map<uint32_t, PString> clients;

}  // namespace

PString CurrentVideoOutputClient(uint32_t key) {
  const std::lock_guard lock(clientsMutex);
  const auto found = clients.find(key);
  return found == clients.end() ? PString() : found->second;
}

Status VideoOutputClaim::acquire(uint32_t key, const PString& clientName) {
  const std::lock_guard lock(clientsMutex);
  // An existing entry is left untouched, so a refused claim does not overwrite the holder's name.
  if (!clients.try_emplace(key, clientName.view()).second) return Status::OutputInUse;
  key_ = key;
  return Status::Ok;
}

void VideoOutputClaim::release() {
  if (!key_) return;
  const std::lock_guard lock(clientsMutex);
  // The key is set only after a successful insertion, so this removes no other client's entry.
  clients.erase(*key_);
  key_.reset();
}

}  // namespace kv
