/*
 * Declares the standard audio settings component by its entry point, type, subtype and name, with
 * no resources of its own.
 */
#include "host/std_compression.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {
namespace {

const LibraryComponent kAudioSettings("StdAudioComponentDispatch",
                                      {{kStdCompressionType, kStdAudioSubtype, kMakerCode},
                                       "Standard Audio Settings"});

}  // namespace
}  // namespace kv::standin
