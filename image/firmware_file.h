// What a firmware volume knows the image by: the file's GUID, its name and version,
// and the architectural protocols the DXE dispatcher must have seen installed
// before it runs the entry. tools/firmware-file builds the file from this.
#pragma once

#include "include/pi/architectural_protocols.h"
#include "include/uefi/base.h"

// The image's own file name in every firmware volume, fixed for good: platforms
// refer to the driver by it (apriori lists, build descriptions, update capsules).
inline constexpr EFI_GUID SERIAL_CONSOLE_FILE_GUID = {
    0x9BEF661C, 0x2211, 0x4C97, {0xA7, 0x5B, 0x9B, 0xA6, 0xFE, 0x6C, 0x41, 0x6B}};

inline constexpr CHAR16 SERIAL_CONSOLE_FILE_NAME[] = u"SerialConsole";

// Both driver bindings carry version 0x10, which reads as 1.0. The version section
// of a build with options names them after it (tools/firmware-file), so that such a
// build never passes for the shipped one.
inline constexpr CHAR16 SERIAL_CONSOLE_FILE_VERSION[] = u"1.0";
inline constexpr UINT16 SERIAL_CONSOLE_FILE_BUILD_NUMBER = 0;

// Before the entry runs, all of these must be installed (they are joined by AND).
// The entry only installs protocols, allocates pool and creates an event, all of
// which the DXE core serves itself, and then resets the serial port inventory:
// - variable services, because the entry reads SioSerialPortsLocationVar and
//   writes SerialPortsEnabledVar and DebuggerSerialPortsEnabledVar;
// - non-volatile variable writes, because a first boot creates
//   SioSerialPortsLocationVar, a non-volatile variable.
// Stall, timers and ResetSystem are used only once controllers are connected,
// which the boot manager does after every architectural protocol is there.
inline constexpr const EFI_GUID* SERIAL_CONSOLE_DEPENDENCIES[] = {
    &EFI_VARIABLE_ARCH_PROTOCOL_GUID,
    &EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID,
};
