// Vendor GUIDs of the variables the image reads and writes: the serial port inventory
// and the platform's Setup variable.
#pragma once

#include "include/uefi/base.h"

// SerialPortsEnabledVar and SioSerialPortsLocationVar.
inline constexpr EFI_GUID SERIAL_PORTS_VARIABLE_GUID = {
    0x560BF58A, 0x1E0D, 0x4D7E, {0x95, 0x3F, 0x29, 0x80, 0xA2, 0x61, 0xE0, 0x31}};
inline constexpr const EFI_GUID& gSerialPortsVariableGuid = SERIAL_PORTS_VARIABLE_GUID;

// DebuggerSerialPortsEnabledVar.
inline constexpr EFI_GUID DEBUGGER_SERIAL_PORTS_VARIABLE_GUID = {
    0x97CA1A5B, 0xB760, 0x4D1F, {0xA5, 0x4B, 0xD1, 0x90, 0x92, 0x03, 0x2C, 0x90}};
inline constexpr const EFI_GUID& gDebuggerSerialPortsVariableGuid =
    DEBUGGER_SERIAL_PORTS_VARIABLE_GUID;

// The platform setup program's "Setup" variable (per-port redirection options).
inline constexpr EFI_GUID gSetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr const EFI_GUID& SETUP_VARIABLE_GUID = gSetupVariableGuid;
