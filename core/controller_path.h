// The device path of the controller a driver binding is asked about, and the node
// that marks a Super I/O serial port in it.
#pragma once

#include "include/uefi/device_path.h"
#include "include/uefi/driver_binding.h"

// Opens the controller's device path (GET_PROTOCOL, the driver as agent and the
// controller as controller); *Path points into the controller's own protocol.
EFI_STATUS GetControllerPath(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                             EFI_DEVICE_PATH_PROTOCOL** Path);

// The ACPI HID of a 16550-class UART of the Super I/O.
inline constexpr UINT32 SERIAL_PORT_HID = EISA_PNP_ID(0x0501);

// An ACPI device-path node long enough for its HID that names a 16550-class UART of
// the Super I/O (ACPI HID PNP0501).
BOOLEAN IsSerialPortAcpiNode(const EFI_DEVICE_PATH_PROTOCOL* Node);
