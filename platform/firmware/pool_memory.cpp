/*
 * Hands out pool blocks from the host heap and records each live one under its start address.
 * Every attempt that passes the argument checks takes the next serial number, and planned
 * failures, the baseline count and allocation order all rest on that number. Freeing looks the
 * address up in the same record, so an unknown pointer is counted and never reaches the heap.
 */
#include "platform/firmware/pool_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// Fresh pool is not zeroed on real firmware; filling it with a pattern makes code
// that forgets to clear what it allocates misbehave visibly. Freed blocks are
// scribbled over before release for the same reason.
constexpr uint8_t kFreshPoolFill = 0xAF;
constexpr uint8_t kFreedPoolFill = 0xDF;

bool IsPoolType(EFI_MEMORY_TYPE type) {
  constexpr uint32_t kOemAndOsTypes = 0x70000000;
  if (type >= kOemAndOsTypes) return true;
  switch (type) {
    case EfiReservedMemoryType:
    case EfiConventionalMemory:
    case EfiPersistentMemory:
    case EfiUnacceptedMemoryType:
      return false;
    default:
      return type < EfiMaxMemoryType;
  }
}

}  // namespace

PoolMemory::~PoolMemory() {
  for (auto& [address, block] : blocks_) std::free(const_cast<void*>(address));
}

EFI_STATUS PoolMemory::Allocate(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  // A call refused here takes no serial, so it does not use up a planned failure.
  if (buffer == nullptr || !IsPoolType(type)) return EFI_INVALID_PARAMETER;
  const uint64_t serial = ++attempts_;
  // Erasing the serial makes each planned failure strike once.
  if (failing_attempts_.erase(serial) != 0) return EFI_OUT_OF_RESOURCES;
  // A zero-size request still gets a distinct address to serve as its key, while its recorded size
  // stays 0.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) return EFI_OUT_OF_RESOURCES;
  std::memset(memory, kFreshPoolFill, size);
  blocks_.emplace(memory, PoolBlock{memory, size, type, serial});
  live_bytes_ += size;
  *buffer = memory;
  return EFI_SUCCESS;
}

EFI_STATUS PoolMemory::Free(VOID* buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  // Only the exact start of a block matches; a pointer into its middle counts as a bad free.
  auto it = blocks_.find(buffer);
  if (it == blocks_.end()) {
    ++bad_frees_;
    return EFI_INVALID_PARAMETER;
  }
  std::memset(buffer, kFreedPoolFill, it->second.size);
  live_bytes_ -= it->second.size;
  blocks_.erase(it);
  std::free(buffer);
  return EFI_SUCCESS;
}

void PoolMemory::FailAllocation(size_t nth) {
  // With 5 attempts made, nth 1 marks serial 6, the next one. Zero would mark a serial already
  // used.
  if (nth != 0) failing_attempts_.insert(attempts_ + nth);
}

size_t PoolMemory::LiveBlocksSinceBaseline() const {
  return static_cast<size_t>(std::count_if(blocks_.begin(), blocks_.end(), [this](const auto& b) {
    return b.second.serial > baseline_serial_;
  }));
}

std::vector<PoolBlock> PoolMemory::BlocksAfter(uint64_t serial) const {
  std::vector<PoolBlock> out;
  for (const auto& [address, block] : blocks_) {
    if (block.serial > serial) out.push_back(block);
  }
  // The map runs in address order, so allocation order has to be restored by serial.
  std::sort(out.begin(), out.end(),
            [](const PoolBlock& a, const PoolBlock& b) { return a.serial < b.serial; });
  return out;
}

std::optional<PoolBlock> PoolMemory::Find(const void* address) const {
  auto it = blocks_.find(address);
  if (it == blocks_.end()) return std::nullopt;
  return it->second;
}

std::optional<PoolBlock> PoolMemory::Containing(const void* address) const {
  // The block before the first one starting above the address is the sole candidate. For one at
  // 0x1000 of size 0x20, 0x101F is inside and 0x1020 is not.
  auto it = blocks_.upper_bound(address);
  if (it == blocks_.begin()) return std::nullopt;
  --it;
  const auto* start = static_cast<const uint8_t*>(it->second.address);
  const auto* byte = static_cast<const uint8_t*>(address);
  if (byte >= start + it->second.size) return std::nullopt;
  return it->second;
}

}  // namespace host
