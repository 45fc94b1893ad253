// The serial port inventory: three variables that tell other firmware components
// which Super I/O serial ports the terminal driver identified in this boot, the
// UID-to-slot table that keeps a port's slot from boot to boot, and whether a
// debugger uses a serial port.
#pragma once

#include "include/uefi/base.h"

// Port slot meaning "no slot": the debugger's port, or a port the inventory has no room for.
inline constexpr UINT8 NO_PORT_SLOT = 0xFF;
inline constexpr UINTN INVENTORY_PORT_SLOTS = 4;

// Puts the variables into their state for a new boot: nothing enabled, no debugger
// port, and the non-volatile UID table created when it cannot be read.
VOID ResetInventoryVariables();

// Returns the slot (0 to 3) of the Super I/O port with this UID low byte, giving a
// new UID the first free slot; NO_PORT_SLOT when there is none or the variables
// cannot be read. Uid NO_PORT_SLOT records a debugger port and returns NO_PORT_SLOT.
UINT8 ClaimSerialPortSlot(UINT8 Uid);
