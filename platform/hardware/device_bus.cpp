#include "platform/hardware/device_bus.h"

#include <algorithm>

namespace host {

namespace {
constexpr uint8_t kFloatingBus = 0xFF;
}

void DeviceBus::Map(AddressSpace space, uint64_t base, uint64_t length, BusDevice* device) {
  ranges_.push_back(Range{space, base, length, device});
}

void DeviceBus::Unmap(BusDevice* device) {
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

const DeviceBus::Range* DeviceBus::Find(AddressSpace space, uint64_t address) const {
  for (const Range& r : ranges_) {
    if (r.space == space && address >= r.base && address - r.base < r.length) return &r;
  }
  return nullptr;
}

uint8_t DeviceBus::Read(AddressSpace space, uint64_t address) {
  const Range* r = Find(space, address);
  return r ? r->device->Read(address - r->base) : kFloatingBus;
}

void DeviceBus::Write(AddressSpace space, uint64_t address, uint8_t value) {
  if (const Range* r = Find(space, address)) r->device->Write(address - r->base, value);
}

}  // namespace host
