// The platform's lifetime, which platform is current, and the boot services of time
// and checksums.
#include "platform/firmware/platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/firmware/crc32.h"
#include "platform/pe_runtime/device_access.h"
#include "platform/pe_runtime/device_windows.h"

namespace host {

namespace {

Platform* g_current = nullptr;

constexpr uint64_t kNsPerMicrosecond = 1000;

}  // namespace

// Memory-mapped devices get windows, so that a loaded image's own accesses reach them.
Platform::Platform() : bus_(&pe_runtime::DeviceWindows()) {
  previous_ = g_current;
  g_current = this;
  InitTables();
  // Accesses a loaded image makes with its own instructions reach the current
  // platform's bus.
  pe_runtime::SetBusProvider([]() -> DeviceBus* { return &Current().Bus(); });
  events_.on_close = [this](EFI_EVENT event) { handles_.DropRegistrations(event); };
}

Platform::Platform(const VariableStore& previous_boot) : Platform() {
  variables_ = previous_boot.NonVolatile();
}

// Platforms may go in any order (a test that boots the machine again builds the next
// boot before it drops the last one), so the one going is taken out of the chain
// wherever it sits, and no platform is left pointing at it.
Platform::~Platform() {
  if (g_current == this) {
    g_current = previous_;
    return;
  }
  for (Platform* p = g_current; p != nullptr; p = p->previous_) {
    if (p->previous_ == this) {
      p->previous_ = previous_;
      return;
    }
  }
}

Platform& Platform::Current() {
  if (g_current == nullptr) {
    std::fprintf(stderr, "host platform: a firmware service was called with no Platform alive\n");
    std::abort();
  }
  return *g_current;
}

EFI_STATUS Platform::Stall(UINTN microseconds) {
  const uint64_t limit = UINT64_MAX / kNsPerMicrosecond;
  events_.AdvanceTime(microseconds > limit ? UINT64_MAX : microseconds * kNsPerMicrosecond);
  return EFI_SUCCESS;
}

EFI_STATUS Platform::GetNextMonotonicCount(UINT64* count) {
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = ++monotonic_count_;
  return EFI_SUCCESS;
}

EFI_STATUS Platform::CalculateCrc32(const VOID* data, UINTN size, UINT32* crc) {
  if (data == nullptr || crc == nullptr || size == 0) return EFI_INVALID_PARAMETER;
  *crc = Crc32(data, size);
  return EFI_SUCCESS;
}

}  // namespace host
