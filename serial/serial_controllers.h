// What the binding needs to know about the three kinds of controller it takes:
// Super I/O devices (by their ACPI node and current resources), platform-described
// ports, and PCI serial controllers (by class code and BAR).
#pragma once

#include "core/build_options.h"
#include "core/controller_path.h"
#include "include/uefi/device_path.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/super_io.h"

// PCI serial ports (PCI card ports and PCI serial controllers) are taken only in a
// build with PCI_SERIAL_PORT_SUPPORT at exactly 1.
inline BOOLEAN PciPortsTaken() { return PCI_SERIAL_PORT_SUPPORT == 1; }

// The controller's protocols, opened and closed with the driver as agent and the
// controller itself as controller.
EFI_STATUS OpenByDriver(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, const EFI_GUID* Protocol,
                        VOID** Interface);
EFI_STATUS CloseByDriver(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, const EFI_GUID* Protocol);

// Opens the controller's device path with Attributes, points *Node at its last node
// before the end and closes the path again. EFI_SUCCESS when that node is an ACPI
// node; EFI_UNSUPPORTED when it is not, when the path has no nodes or does not open.
EFI_STATUS GetControllerAcpiNode(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                 const EFI_DEVICE_PATH_PROTOCOL** Node, UINT32 Attributes);

// A remaining path the driver can serve: none, or one that starts with a UART node.
BOOLEAN AcceptsRemainingPath(const EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Base class 7 (simple communication controller), sub-class serial or other.
BOOLEAN PciFunctionIsSerial(EFI_PCI_IO_PROTOCOL* PciIo);

// The first of BAR 0 to 5 that decodes an I/O or a memory range.
struct PCI_REGISTER_BAR {
  BOOLEAN Found;
  UINT8 BarIndex;
  BOOLEAN MemoryMapped;
  // The query of the last BAR looked at (BAR 5 when none was found) succeeded.
  BOOLEAN LastQuerySucceeded;
};
PCI_REGISTER_BAR FindPciRegisterBar(EFI_PCI_IO_PROTOCOL* PciIo);

// Enables the decoding the register BAR needs on the function and on every PCI
// device above it in ControllerPath. Failures are skipped.
VOID EnablePciDecoding(EFI_PCI_IO_PROTOCOL* PciIo, const EFI_DEVICE_PATH_PROTOCOL* ControllerPath,
                       const PCI_REGISTER_BAR& Bar);
