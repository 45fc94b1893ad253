// The memory-mapped device windows: every memory-space range of the device bus is
// reserved at its own address in the host process with no access, so that an image
// touching a device register faults there and the fault handler can serve the access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hardware/device_bus.h"

namespace host::pe_runtime {

// Reserves the pages under [base, base + length). False when the address cannot be
// reserved in this process (taken by something else, or below the lowest mappable
// address); the range then stays unserved.
bool OpenDeviceWindow(uint64_t base, uint64_t length);
void CloseDeviceWindow(uint64_t base, uint64_t length);

// Whether the address is inside an open device range. Signal-safe.
bool IsDeviceAddress(uint64_t address);

// The windows above, for the device bus of a platform.
MemoryWindows& DeviceWindows();

}  // namespace host::pe_runtime
