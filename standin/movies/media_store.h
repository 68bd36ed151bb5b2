// Where a media's sample bytes are kept: in a file, or in memory. A movie and its copies share their stores.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/byte_order.h"
#include "base/status.h"

namespace kv::standin {

class MediaStore {
 public:
  virtual ~MediaStore() = default;

  // The file is not opened until it is needed.
  static std::shared_ptr<MediaStore> ForFile(const std::string& path);
  static std::shared_ptr<MediaStore> InMemory();

  // The store that name() came from. Null for a store in memory that no movie holds any longer.
  static std::shared_ptr<MediaStore> Named(const std::string& name);

  virtual std::string name() const = 0;
  virtual Result<uint64_t> size() = 0;
  virtual Status read(uint64_t offset, MutableByteSpan buffer) = 0;

  // Gives the offset at which the data went.
  virtual Result<uint64_t> append(ByteSpan data) = 0;
  virtual Status flush() = 0;
};

}  // namespace kv::standin
