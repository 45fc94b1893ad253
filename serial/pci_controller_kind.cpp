// A PCI serial controller: recognised by its class code, named after its PCI
// location, its UART reached through the first BAR that decodes an I/O or memory
// range.
#include "serial/pci_controller_kind.h"

#include "include/uefi/pci_io.h"
#include "serial/serial_controllers.h"
#include "serial/serial_names.h"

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
  if (EFI_ERROR(CloseByDriver(This, Controller, &gEfiPciIoProtocolGuid)) || !IsSerial) return EFI_UNSUPPORTED;

  PCI_REGISTER_BAR Bar = FindPciRegisterBar(PciIo);
  if (Bar.Found) EnablePciDecoding(PciIo, ControllerPath, Bar);
  return AcceptsRemainingPath(RemainingDevicePath) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// A name from the function's PCI location, and the BAR its registers are reached
// through.
EFI_STATUS DescribePciController([[maybe_unused]] EFI_DRIVER_BINDING_PROTOCOL* This,
                                 [[maybe_unused]] EFI_HANDLE Controller, VOID* Interface, SERIAL_PORT_DEVICE* Device) {
  Device->PciIo = static_cast<EFI_PCI_IO_PROTOCOL*>(Interface);
  UINTN Segment = 0, Bus = 0, PciDevice = 0, Function = 0;
  if (EFI_ERROR(Device->PciIo->GetLocation(Device->PciIo, &Segment, &Bus, &PciDevice, &Function))) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  Device->Name = FormatPciControllerName(PciDevice, Function);
  if (Device->Name == nullptr) return EFI_DEVICE_ERROR;

  PCI_REGISTER_BAR Bar = FindPciRegisterBar(Device->PciIo);
  if (!Bar.Found && !Bar.LastQuerySucceeded) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  // A function whose BARs show no range at all is tried through BAR 0 as I/O.
  Device->BarIndex = Bar.Found ? Bar.BarIndex : 0;
  Device->MemoryMapped = Bar.Found && Bar.MemoryMapped ? TRUE : FALSE;
  return EFI_SUCCESS;
}
