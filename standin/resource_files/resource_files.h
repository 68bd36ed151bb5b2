// Resource files as the rest of the stand-in sees them, and the resources that many components declare.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "host/resources.h"
#include "standin/controls.h"

namespace kv::standin {

using ResourceList = std::vector<Resource>;

inline constexpr FourCC kStringListType = "STR#"_4cc;

// How a file that may be changed is written.
using SaveResources = std::function<Status(const ResourceList&)>;

// Opens a file that holds these resources, and makes it this thread's current one.
ResourceFile OpenResourceFile(std::shared_ptr<const ResourceList> resources, SaveResources save = {});

// A 'STR#' resource: a big-endian 16-bit count, then that many length-prefixed strings.
Resource StringList(int16_t id, std::initializer_list<std::string_view> strings);

// Null when the list has no such resource.
const Resource* FindResource(const ResourceList& list, FourCC type, int16_t id,
                             int16_t Resource::*key = &Resource::id);

// Also leaves the file below it current, when it was.
Status CloseResourceFile(ResourceFile number);

// The string at `index`, from 1, of a 'STR#' resource's bytes.
Status ReadIndexedString(ByteSpan list, int16_t index, PString* text);

}  // namespace kv::standin
