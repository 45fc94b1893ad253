/*
 * Fetches a controller's device path through gBS, which must be captured first, and tests a single
 * node of such a path for the serial port HID.
 */
#include "core/controller_path.h"

#include "core/device_path_util.h"
#include "core/globals.h"

namespace {

// Bytes a node must have before its HID is read: nodes come from other firmware.
constexpr UINT16 kAcpiHidNodeLength = offsetof(ACPI_HID_DEVICE_PATH, HID) + sizeof(UINT32);

}  // namespace

EFI_STATUS GetControllerPath(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                             EFI_DEVICE_PATH_PROTOCOL** Path) {
  // An open with GET_PROTOCOL needs no matching CloseProtocol.
  return gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID**>(Path),
                           This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

BOOLEAN IsSerialPortAcpiNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  // The length test precedes the HID read, so a node shorter than 8 bytes (4 of header, 4 of HID)
  // is rejected unread.
  return Node->Type == ACPI_DEVICE_PATH && Node->SubType == ACPI_DP && NodeLength(Node) >= kAcpiHidNodeLength &&
         reinterpret_cast<const ACPI_HID_DEVICE_PATH*>(Node)->HID == SERIAL_PORT_HID;
}
