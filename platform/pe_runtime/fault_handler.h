// The host's one SIGSEGV handler, for loaded images. An image runs as ordinary code
// in the host process, so two kinds of its faults are expected and served, tried in
// this order:
//
// - entry into image text: a host call into an image whose code is kept not
//   executable while no image call is active (image_calls.cpp);
// - device access: its IN and OUT instructions fault (a user process may not touch
//   I/O ports) and its accesses to memory-mapped registers fault on the device
//   windows, reserved with no access (device_access.cpp).
//
// Each is served only when raised by code inside a loaded image's executable
// sections. Anything else stops the run with a report of the address, the
// instruction bytes and the image and offset, under the action that was in place
// before (by default the process dies of the signal).
#pragma once

#include <signal.h>
#include <ucontext.h>

namespace host::pe_runtime {

// Installs the handler for SIGSEGV (once; later calls do nothing).
void InstallFaultHandler();

// The faults the handler serves; each returns true when it served the fault, and
// runs in signal context.
bool ServeImageEntry(const siginfo_t* info, ucontext_t* context);
bool ServeDeviceAccess(const siginfo_t* info, ucontext_t* context);

}  // namespace host::pe_runtime
