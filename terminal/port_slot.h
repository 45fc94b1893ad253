// Identification of the serial port behind a controller: which port slot of the
// inventory and of the Setup variable it is.
#pragma once

#include "include/uefi/driver_binding.h"

// Gives the port slot of a Super I/O PNP0501 port (0 to 3, from the inventory) or
// 0xFF for the debugger's port. Every other port, a PNP0501 port for which the
// inventory has no slot, and a controller without a device path are refused with
// EFI_UNSUPPORTED; *PortSlot is then 0xFF.
EFI_STATUS GetTerminalPortSlot(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, UINT8* PortSlot);
