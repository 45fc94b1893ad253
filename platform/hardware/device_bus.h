// The device bus behind the host build's port-I/O and MMIO primitives. Devices claim
// address ranges in the I/O-port space or the memory space; an access that no device
// claims reads 0xFF and a write to nothing is dropped, as on a real bus.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class BusDevice {
 public:
  virtual ~BusDevice() = default;
  // Offset is relative to the start of the range the device was mapped at.
  virtual uint8_t Read(uint64_t offset) = 0;
  virtual void Write(uint64_t offset, uint8_t value) = 0;
};

enum class AddressSpace { Io, Memory };

// Keeps memory-space ranges reserved in the host process while a device holds them,
// so that a loaded image's own accesses to them fault and reach the device (the PE
// runtime's device windows). Open returns false when the range cannot be reserved;
// it then stays unserved.
class MemoryWindows {
 public:
  virtual bool Open(uint64_t base, uint64_t length) = 0;
  virtual void Close(uint64_t base, uint64_t length) = 0;

 protected:
  ~MemoryWindows() = default;
};

class DeviceBus {
 public:
  // Without windows, memory-space ranges are reached through the bus only.
  explicit DeviceBus(MemoryWindows* windows = nullptr) : windows_(windows) {}
  ~DeviceBus();
  DeviceBus(const DeviceBus&) = delete;
  DeviceBus& operator=(const DeviceBus&) = delete;

  // A memory-space range is also reserved as a window, when the bus keeps them.
  void Map(AddressSpace space, uint64_t base, uint64_t length, BusDevice* device);
  void Unmap(BusDevice* device);

  uint8_t Read(AddressSpace space, uint64_t address);
  void Write(AddressSpace space, uint64_t address, uint8_t value);

 private:
  struct Range {
    AddressSpace space;
    uint64_t base;
    uint64_t length;
    BusDevice* device;
    bool window;  // reserved as a device window
  };
  void CloseWindow(const Range& r);
  const Range* Find(AddressSpace space, uint64_t address);
  static bool Holds(const Range& r, AddressSpace space, uint64_t address) {
    return r.space == space && address >= r.base && address - r.base < r.length;
  }
  MemoryWindows* windows_;
  std::vector<Range> ranges_;
  // The range the last access went to: a driver's accesses come in runs on one
  // device (a polling loop reads one register over and over).
  size_t last_ = 0;
};

}  // namespace host
