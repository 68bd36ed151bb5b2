// The stand-in's side of leak counting, failure injection and resetting.
#pragma once

#include "standin/controls.h"

namespace kv::standin {

// A member of every object that a caller must give back. `kind` is a literal.
class Counted {
 public:
  explicit Counted(const char* kind);
  Counted(const Counted& other) : Counted(other.kind_) {}
  Counted& operator=(const Counted&) = delete;
  ~Counted();

 private:
  const char* kind_;
};

// Asked once for each operation of the kind: true when a client wants this one to fail.
bool ShouldFail(Fallible kind);

// Registers what StandInReset has to do for one service group.
struct OnReset {
  explicit OnReset(void (*reset)());
};

}  // namespace kv::standin
