// Which controllers the serial driver takes, kind by kind: Supported's test for a
// platform-described port, a Super I/O UART (through either Super I/O protocol) and
// a PCI serial controller.
#include "core/build_options.h"
#include "serial/serial_controllers.h"
#include "serial/serial_kind_steps.h"
#include "serial/serial_port_kinds.h"
#include "include/pi/sio.h"
#include "include/uefi/platform_serial_port.h"

namespace {

// Each test returns NOT_THIS_KIND to pass the controller on to another kind, or a final
// EFI_SUCCESS or EFI_UNSUPPORTED. Opening the controller's protocol by driver and closing it at
// once shows whether the driver could hold it, without keeping it held between Supported and
// Start. The PCI build option switched off here bars PCI controllers and platform-described ports
// that sit on PCI alike.
BOOLEAN PciPortsTaken() { return PCI_SERIAL_PORT_SUPPORT == 1; }

// A Super I/O serial port: the controller's path ends in a serial port's ACPI node and
// the device's protocol opens. A controller without the protocol is left to the next
// kind; one whose protocol someone holds already is refused, so that a device
// published through two protocols is taken once.
EFI_STATUS SupportedSerialPortDevice(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                     EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, const EFI_GUID* Protocol) {
  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (EFI_ERROR(GetControllerAcpiNode(This, Controller, &Node, EFI_OPEN_PROTOCOL_BY_DRIVER)) ||
      !IsSerialPortAcpiNode(Node)) {
    return NOT_THIS_KIND;
  }
  if (!AcceptsRemainingPath(RemainingDevicePath)) return EFI_UNSUPPORTED;
  VOID* Interface = nullptr;
  const EFI_STATUS Status = OpenByDriver(This, Controller, Protocol, &Interface);
  if (Status == EFI_UNSUPPORTED) return NOT_THIS_KIND;
  if (EFI_ERROR(Status) || EFI_ERROR(CloseByDriver(This, Controller, Protocol))) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SupportedPlatformPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                 [[maybe_unused]] EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  PLATFORM_SERIAL_PORT_PROTOCOL* Platform = nullptr;
  if (EFI_ERROR(OpenByDriver(This, Controller, &gPlatformSerialPortProtocolGuid, reinterpret_cast<VOID**>(&Platform)))) {
    return NOT_THIS_KIND;
  }
  if (EFI_ERROR(CloseByDriver(This, Controller, &gPlatformSerialPortProtocolGuid))) return EFI_UNSUPPORTED;
  BOOLEAN IsPci = FALSE;
  BOOLEAN MemoryMapped = FALSE;
  Platform->GetPortKind(Platform, &IsPci, &MemoryMapped);
  // A PCI port refused here gets EFI_UNSUPPORTED, not NOT_THIS_KIND, because its protocol has
  // already matched this kind.
  return IsPci && !PciPortsTaken() ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

EFI_STATUS SupportedSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return SupportedSerialPortDevice(This, Controller, RemainingDevicePath, &gSuperIoLogicalDeviceProtocolGuid);
}

EFI_STATUS SupportedPiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return SupportedSerialPortDevice(This, Controller, RemainingDevicePath, &gEfiSioProtocolGuid);
}

// The decoding a PCI serial controller needs is enabled here already, on the
// function and the bridges above it.
EFI_STATUS SupportedPciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (!PciPortsTaken()) return NOT_THIS_KIND;
  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  if (EFI_ERROR(GetControllerPath(This, Controller, &ControllerPath))) return EFI_UNSUPPORTED;
  EFI_PCI_IO_PROTOCOL* PciIo = nullptr;
  if (EFI_ERROR(OpenByDriver(This, Controller, &gEfiPciIoProtocolGuid, reinterpret_cast<VOID**>(&PciIo)))) {
    return EFI_UNSUPPORTED;
  }
  BOOLEAN IsSerial = PciFunctionIsSerial(PciIo);
  // The close comes first in the condition, so a function that is not serial is released too.
  if (EFI_ERROR(CloseByDriver(This, Controller, &gEfiPciIoProtocolGuid)) || !IsSerial) return EFI_UNSUPPORTED;

  PCI_REGISTER_BAR Bar = FindPciRegisterBar(PciIo);
  // A function without a register BAR is not refused here. Decoding is enabled before the
  // remaining path is judged, so it stays on even when that path is rejected.
  if (Bar.Found) EnablePciDecoding(PciIo, ControllerPath, Bar);
  return AcceptsRemainingPath(RemainingDevicePath) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
