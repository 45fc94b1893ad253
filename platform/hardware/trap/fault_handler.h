// The host's fault handler for loaded images. An image runs as ordinary code in the
// host process, so its IN and OUT instructions fault (a user process may not touch
// I/O ports) and its accesses to memory-mapped registers fault on the device windows
// (reserved with no access). The handler serves exactly those faults: raised by code
// inside a loaded image's executable sections, decoded as a port instruction, or as
// a move at a device address. Anything else stops the run with a report of the
// address, the instruction bytes and the image and offset, under the action that was
// in place before (by default the process dies of the signal).
//
// The handler itself only decodes and redirects: it leaves the access record and the
// resume address on the image's stack (below its stack pointer; image code keeps no
// red zone) and resumes the thread in a trampoline, which saves every register, does
// the access on the device bus in ordinary context, writes a load's value into the
// saved register and returns after the instruction. Nothing in signal context
// allocates, locks or calls into the device models.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstdint>

namespace host {
class DeviceBus;
}

namespace host::trap {

// A fault that another layer may serve first: entering an image's code while the host
// keeps it not executable. Returns true when served.
using ExecuteFaultHook = bool (*)(const siginfo_t* info, ucontext_t* context);

// Installs the handler for SIGSEGV (once; later calls do nothing).
void InstallFaultHandler();
void SetExecuteFaultHook(ExecuteFaultHook hook);
// The bus the trapped accesses go to, asked for at each access.
void SetBusProvider(DeviceBus* (*provider)());

// How many device accesses the handler has served since the process started.
uint64_t ServedAccesses();

}  // namespace host::trap
