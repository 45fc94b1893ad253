#include "platform/hardware/device_bus.h"

#include <algorithm>

#include "platform/hardware/trap/device_windows.h"

namespace host {

namespace {
constexpr uint8_t kFloatingBus = 0xFF;
}

DeviceBus::~DeviceBus() {
  for (const Range& r : ranges_) CloseWindow(r);
}

void DeviceBus::CloseWindow(const Range& r) {
  if (r.window) trap::CloseDeviceWindow(r.base, r.length);
}

void DeviceBus::Map(AddressSpace space, uint64_t base, uint64_t length, BusDevice* device) {
  const bool window = space == AddressSpace::Memory && trap::OpenDeviceWindow(base, length);
  ranges_.push_back(Range{space, base, length, device, window});
}

void DeviceBus::Unmap(BusDevice* device) {
  std::erase_if(ranges_, [device](const Range& r) {
    if (r.device != device) return false;
    CloseWindow(r);
    return true;
  });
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
