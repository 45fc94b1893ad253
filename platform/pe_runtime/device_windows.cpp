#include "platform/pe_runtime/device_windows.h"

#include <sys/mman.h>

namespace host::pe_runtime {

namespace {

constexpr uint64_t kPageSize = 4096;
constexpr size_t kMaxRanges = 64;
constexpr size_t kMaxPages = 64;

struct DeviceRange {
  uint64_t base = 0;
  uint64_t length = 0;
  bool used = false;
};

struct ReservedPage {
  uint64_t address = 0;
  size_t users = 0;
};

DeviceRange g_ranges[kMaxRanges];
ReservedPage g_pages[kMaxPages];

ReservedPage* FindPage(uint64_t address) {
  for (ReservedPage& page : g_pages) {
    if (page.users != 0 && page.address == address) return &page;
  }
  return nullptr;
}

bool ReservePage(uint64_t address) {
  if (ReservedPage* page = FindPage(address)) {
    ++page->users;
    return true;
  }
  for (ReservedPage& page : g_pages) {
    if (page.users != 0) continue;
    void* at = mmap(reinterpret_cast<void*>(address), kPageSize, PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return false;
    if (reinterpret_cast<uint64_t>(at) != address) {  // a kernel that ignores the flag
      munmap(at, kPageSize);
      return false;
    }
    page = ReservedPage{address, 1};
    return true;
  }
  return false;
}

void ReleasePage(uint64_t address) {
  ReservedPage* page = FindPage(address);
  if (page == nullptr || --page->users != 0) return;
  munmap(reinterpret_cast<void*>(address), kPageSize);
}

uint64_t FirstPage(uint64_t base) { return base & ~(kPageSize - 1); }
uint64_t EndPage(uint64_t base, uint64_t length) {
  return (base + length + kPageSize - 1) & ~(kPageSize - 1);
}

// Reserves the pages under [base, base + length). False when the address cannot be
// reserved in this process (taken by something else, or below the lowest mappable
// address); the range then stays unserved.
bool OpenDeviceWindow(uint64_t base, uint64_t length) {
  if (length == 0 || base + length < base) return false;
  DeviceRange* slot = nullptr;
  for (DeviceRange& r : g_ranges) {
    if (!r.used) {
      slot = &r;
      break;
    }
  }
  if (slot == nullptr) return false;
  const uint64_t first = FirstPage(base);
  const uint64_t end = EndPage(base, length);
  for (uint64_t page = first; page < end; page += kPageSize) {
    if (!ReservePage(page)) {
      for (uint64_t undo = first; undo < page; undo += kPageSize) ReleasePage(undo);
      return false;
    }
  }
  slot->base = base;
  slot->length = length;
  __atomic_store_n(&slot->used, true, __ATOMIC_RELEASE);
  return true;
}

void CloseDeviceWindow(uint64_t base, uint64_t length) {
  for (DeviceRange& r : g_ranges) {
    if (!r.used || r.base != base || r.length != length) continue;
    __atomic_store_n(&r.used, false, __ATOMIC_RELEASE);
    for (uint64_t page = FirstPage(base); page < EndPage(base, length); page += kPageSize) {
      ReleasePage(page);
    }
    return;
  }
}

}  // namespace

bool IsDeviceAddress(uint64_t address) {
  for (const DeviceRange& r : g_ranges) {
    if (__atomic_load_n(&r.used, __ATOMIC_ACQUIRE) && address >= r.base &&
        address - r.base < r.length) {
      return true;
    }
  }
  return false;
}

MemoryWindows& DeviceWindows() {
  struct Windows final : MemoryWindows {
    bool Open(uint64_t base, uint64_t length) override { return OpenDeviceWindow(base, length); }
    void Close(uint64_t base, uint64_t length) override { CloseDeviceWindow(base, length); }
  };
  static Windows windows;
  return windows;
}

}  // namespace host::pe_runtime
