// The memory-mapped device windows: every memory-space range of the device bus is
// reserved at its own address in the host process with no access, so that an image
// touching a device register faults there and the fault handler can serve the access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hardware/device_bus.h"

namespace host::pe_runtime {

// Whether the address is inside an open device range. Signal-safe.
bool IsDeviceAddress(uint64_t address);

// The windows above, for the device bus of a platform.
MemoryWindows& DeviceWindows();

}  // namespace host::pe_runtime
