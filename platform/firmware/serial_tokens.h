// Values the platform hands out as opaque handles (EFI_HANDLE, EFI_EVENT, protocol
// notify registrations): a high, non-canonical base plus a serial in steps of 8, so
// a value is never null, never a pointer anyone can follow, readable in a dump, and
// never handed out twice: once its record is freed, a stale value names nothing.
#pragma once

#include <cstdint>

namespace host {

template <uintptr_t Base>
struct SerialTokens {
  static constexpr unsigned kShift = 3;

  static void* TokenOf(uint64_t serial) {
    return reinterpret_cast<void*>(Base + (static_cast<uintptr_t>(serial) << kShift));
  }
  // The serial a token was made from; 0 for anything that is no token of this kind.
  static uint64_t SerialOf(const void* token) {
    const auto value = reinterpret_cast<uintptr_t>(token);
    if (value <= Base || ((value - Base) & ((uintptr_t{1} << kShift) - 1)) != 0) return 0;
    const uintptr_t serial = (value - Base) >> kShift;
    return serial < kKindSpan ? serial : 0;
  }

 private:
  // Each kind keeps to its own stretch above its base, so kinds never overlap.
  static constexpr uintptr_t kKindSpan = uintptr_t{1} << 44;
};

// The kinds of token, each with a base of its own.
using HandleTokens = SerialTokens<0xE1F0'0000'0000'0000>;
using EventTokens = SerialTokens<0xE2F0'0000'0000'0000>;
using RegistrationTokens = SerialTokens<0xE3F0'0000'0000'0000>;

}  // namespace host
