// An alias of the stand-in holds its file's full path.
#pragma once

#include <string>

#include "host/files.h"

namespace kv::standin {

std::string PathOfFile(const FileSpec& file);
Result<OwnedHandle> AliasOfPath(const std::string& path);
Result<std::string> PathOfDataRef(Handle dataRef, FourCC type = kAliasDataRef);

Status DeleteDiskFile(const std::string& path);

}  // namespace kv::standin
