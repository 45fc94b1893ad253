// Building and taking apart a terminal's record: its protocol members and start
// state, the child's device path with the terminal-type node, and the installation
// of the child's five protocols.
#pragma once

#include "terminal/port_settings.h"
#include "terminal/terminal_device.h"

// A messaging vendor node long enough to carry its GUID, naming one of the four
// terminal types.
BOOLEAN NamesTerminalType(const EFI_DEVICE_PATH_PROTOCOL* Node);

// Fills a zero-filled record for a terminal with these options on this port: the
// members of its four protocols, its text mode (three modes when wide), the toggle
// state and the input and output options. The key queue stays empty and the events
// null.
VOID FillTerminalRecord(TERMINAL_DEVICE* Terminal, const TERMINAL_PORT_OPTIONS& Options,
                        EFI_SERIAL_IO_PROTOCOL* SerialIo);

// Makes the record's DevicePath: the controller's path and the node that names the
// terminal's type. A node given by the caller (RemainingDevicePath) must be a vendor
// node, else EFI_DEVICE_ERROR; its GUID is rewritten, in the caller's buffer, to the
// terminal's type, and it is the node used. EFI_OUT_OF_RESOURCES without pool.
EFI_STATUS BuildTerminalDevicePath(TERMINAL_DEVICE* Terminal, const EFI_DEVICE_PATH_PROTOCOL* ControllerPath,
                                   EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// The device path, the three input protocols and the output protocol, in one call
// and in this order.
EFI_STATUS InstallTerminalProtocols(TERMINAL_DEVICE* Terminal, EFI_HANDLE* Child);
EFI_STATUS UninstallTerminalProtocols(TERMINAL_DEVICE* Terminal, EFI_HANDLE Child);

// Frees the record and what it owns, its device path.
VOID FreeTerminalRecord(TERMINAL_DEVICE* Terminal);
