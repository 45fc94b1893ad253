// Where a loaded image's own device accesses go: the fault handler serves them
// (device_access.cpp) on the bus the provider names at each access.
#pragma once

#include <cstdint>

namespace host {
class DeviceBus;
}

namespace host::pe_runtime {

// The bus the trapped accesses go to, asked for at each access.
void SetBusProvider(DeviceBus* (*provider)());

// How many device accesses the handler has served since the process started.
uint64_t ServedAccesses();

}  // namespace host::pe_runtime
