// Boot-services pool memory of the host platform. Every live block is tracked with
// its memory type and the serial number of its allocation, so that a scenario can
// tell what the image still holds, what it allocated after its entry finished, and
// whether it ever freed a block twice or freed something that was never a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "include/uefi/boot_services.h"

namespace host {

struct PoolBlock {
  const void* address;
  size_t size;
  EFI_MEMORY_TYPE type;
  uint64_t serial;  // 1 for the first allocation of the platform, counting up
};

class PoolMemory {
 public:
  PoolMemory() = default;
  PoolMemory(const PoolMemory&) = delete;
  PoolMemory& operator=(const PoolMemory&) = delete;
  ~PoolMemory();

  EFI_STATUS Allocate(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  EFI_STATUS Free(VOID* buffer);

  // Makes the nth allocation from now on fail (1: the next one).
  void FailAllocation(size_t nth);
  void ClearFailures() { failing_attempts_.clear(); }
  // Blocks allocated from here on count as "since the baseline".
  void MarkBaseline() { baseline_serial_ = attempts_; }

  size_t LiveBlocks() const { return blocks_.size(); }
  size_t LiveBytes() const { return live_bytes_; }
  // Allocation attempts so far, failed ones included: the n of FailAllocation(n)
  // counts from here.
  uint64_t Attempts() const { return attempts_; }
  size_t LiveBlocksSinceBaseline() const;
  std::vector<PoolBlock> BlocksSinceBaseline() const { return BlocksAfter(baseline_serial_); }
  // Every live block, in allocation order.
  std::vector<PoolBlock> AllBlocks() const { return BlocksAfter(0); }
  std::optional<PoolBlock> Find(const void* address) const;
  // The live block that holds the byte at address, if any.
  std::optional<PoolBlock> Containing(const void* address) const;
  size_t BadFrees() const { return bad_frees_; }

 private:
  // The live blocks allocated after the given serial, in allocation order.
  std::vector<PoolBlock> BlocksAfter(uint64_t serial) const;

  // Ordered by address, so that the block holding an address is found.
  std::map<const void*, PoolBlock, std::less<>> blocks_;
  std::set<uint64_t> failing_attempts_;
  uint64_t attempts_ = 0;
  uint64_t baseline_serial_ = 0;
  size_t bad_frees_ = 0;
  size_t live_bytes_ = 0;
};

}  // namespace host
