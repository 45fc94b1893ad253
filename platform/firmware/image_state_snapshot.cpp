#include "platform/firmware/image_state_snapshot.h"

#include <cstdint>
#include <vector>

// Provided by the linker for a section whose name is a C identifier; weak, so that a
// program without any image state links too.
extern "C" {
extern uint8_t __start_imgstate[] __attribute__((weak));
extern uint8_t __stop_imgstate[] __attribute__((weak));
}

namespace host {

namespace {

// The address sanitizer puts guard zones between globals, also inside this section,
// and reports any access to them; the copies go byte by byte, uninstrumented, through
// volatile pointers so that they are not turned into an (intercepted) memcpy.
__attribute__((no_sanitize("address"))) void CopyBytes(volatile uint8_t* to,
                                                       const volatile uint8_t* from,
                                                       size_t size) {
  for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

class Snapshot {
 public:
  Snapshot() {
    bytes_.resize(ImageStateBytes());
    CopyBytes(bytes_.data(), __start_imgstate, bytes_.size());
  }
  void Restore() const { CopyBytes(__start_imgstate, bytes_.data(), bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// Taken by a static initializer, before main and so before any image code runs.
const Snapshot kLoadValues;

}  // namespace

size_t ImageStateBytes() {
  if (__start_imgstate == nullptr || __stop_imgstate == nullptr) return 0;
  return static_cast<size_t>(__stop_imgstate - __start_imgstate);
}

void RestoreImageState() { kLoadValues.Restore(); }

}  // namespace host
