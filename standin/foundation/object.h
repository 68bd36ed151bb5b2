// What every kind of foundation object has.
#pragma once

#include <atomic>

#include "host/foundation.h"
#include "standin/core/accounting.h"

namespace kv {

struct FoundationObjectRecord {
  virtual ~FoundationObjectRecord() = default;

  standin::Counted counted{"foundation object"};
  std::atomic<int> references = 1;
};

}  // namespace kv
