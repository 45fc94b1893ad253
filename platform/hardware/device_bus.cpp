/*
 * Routes byte accesses to the device that claimed the address, passing it an offset from its
 * range's base. Find serves reads and writes alike and tries the range of the last hit before
 * scanning the list.
 */
#include "platform/hardware/device_bus.h"

#include <algorithm>

namespace host {

namespace {
constexpr uint8_t kFloatingBus = 0xFF;
}

DeviceBus::~DeviceBus() {
  for (const Range& r : ranges_) CloseWindow(r);
}

void DeviceBus::CloseWindow(const Range& r) {
  if (r.window) windows_->Close(r.base, r.length);
}

void DeviceBus::Map(AddressSpace space, uint64_t base, uint64_t length, BusDevice* device) {
  // Open is tried only for memory ranges on a bus with windows. If it fails the range is still
  // mapped, but CloseWindow will leave it alone.
  const bool window = space == AddressSpace::Memory && windows_ != nullptr && windows_->Open(base, length);
  ranges_.push_back(Range{space, base, length, device, window});
  last_ = 0;
}

void DeviceBus::Unmap(BusDevice* device) {
  std::erase_if(ranges_, [this, device](const Range& r) {
    if (r.device != device) return false;
    CloseWindow(r);
    return true;
  });
  // Erasing shifts later ranges down, so the remembered index may now name another one.
  last_ = 0;
}

const DeviceBus::Range* DeviceBus::Find(AddressSpace space, uint64_t address) {
  if (last_ < ranges_.size() && Holds(ranges_[last_], space, address)) return &ranges_[last_];
  for (size_t i = 0; i < ranges_.size(); ++i) {
    if (!Holds(ranges_[i], space, address)) continue;
    last_ = i;
    return &ranges_[i];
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
