// The probe's fault, in a file of its own: the report names the source file of the innermost
// traced procedure, and only a position that the optimiser left in place names this one
// rather than the probe's main.
#include <cstdint>

#include "tolvek/callstack.h"

namespace crash_probe {

__attribute__((no_sanitize("address", "undefined"), noinline)) void TouchUnmappedMemory() {
  TOLVEK_TRACE("TouchUnmappedMemory");
  *reinterpret_cast<volatile int*>(uintptr_t{8}) = 1;
}

}  // namespace crash_probe
