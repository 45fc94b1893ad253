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
// and reports any access to them; the copies go uninstrumented, through volatile
// pointers so that they are not turned into an (intercepted) memcpy, a word at a
// time where both sides allow it (a fuzz target copies the section per input).
#if defined(__clang__)
#define UNINSTRUMENTED_COPY __attribute__((no_sanitize("address", "coverage")))
#else
#define UNINSTRUMENTED_COPY __attribute__((no_sanitize("address")))
#endif
UNINSTRUMENTED_COPY void CopyBytes(volatile uint8_t* to, const volatile uint8_t* from, size_t size) {
  size_t i = 0;
  if (((reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from)) % sizeof(uint64_t)) == 0) {
    auto* to_words = reinterpret_cast<volatile uint64_t*>(to);
    const auto* from_words = reinterpret_cast<const volatile uint64_t*>(from);
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
      to_words[i / sizeof(uint64_t)] = from_words[i / sizeof(uint64_t)];
    }
  }
  for (; i < size; ++i) to[i] = from[i];
}

class Snapshot {
 public:
  Snapshot() : bytes_(SaveImageState()) {}
  void Restore() const { RestoreImageState(bytes_); }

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

std::vector<uint8_t> SaveImageState() {
  std::vector<uint8_t> saved(ImageStateBytes());
  CopyBytes(saved.data(), __start_imgstate, saved.size());
  return saved;
}

void RestoreImageState(const std::vector<uint8_t>& saved) {
  if (saved.size() == ImageStateBytes()) CopyBytes(__start_imgstate, saved.data(), saved.size());
}

}  // namespace host
