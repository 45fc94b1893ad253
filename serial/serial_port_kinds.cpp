#include "serial/serial_port_kinds.h"

#include "core/controller_path.h"
#include "core/device_path_util.h"
#include "serial/serial_kind_steps.h"
#include "serial/serial_ports.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/super_io.h"

namespace {

// In SERIAL_PORT_KIND order, which is the order controllers are tried in.
constexpr SERIAL_PORT_KIND_ROW SerialPortKindTable[SerialPortKindCount] = {
    // platform-described port
    {SupportedPlatformPort, DescribePlatformPort, FALSE, &gPlatformSerialPortProtocolGuid,
     RegisterAccessIoPortOrMemory, TRUE, FALSE},
    // platform-described port of a PCI serial card: recognised and described as above
    {nullptr, nullptr, FALSE, &gPlatformSerialPortProtocolGuid, RegisterAccessIoPortOrMemory, TRUE, FALSE},
    // Super I/O UART
    {SupportedSuperIoPort, DescribeSuperIoPort, TRUE, &gSuperIoLogicalDeviceProtocolGuid, RegisterAccessIoPort, TRUE,
     TRUE},
    // PCI serial controller
    {SupportedPciController, DescribePciController, TRUE, &gEfiPciIoProtocolGuid, RegisterAccessPciBar, FALSE, FALSE},
};

// The parent path of a port whose child extends the controller's own path.
EFI_STATUS CopyControllerPath(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  if (EFI_ERROR(GetControllerPath(This, Controller, &ControllerPath))) return EFI_DEVICE_ERROR;
  Device->ParentPath = DuplicateDevicePath(ControllerPath);
  return Device->ParentPath == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

}  // namespace

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device) { return SerialPortKindTable[Device->Kind]; }

EFI_STATUS SupportedByKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  for (const SERIAL_PORT_KIND_ROW& Row : SerialPortKindTable) {
    if (Row.Supported == nullptr) continue;
    const EFI_STATUS Status = Row.Supported(This, Controller, RemainingDevicePath);
    if (Status != NOT_THIS_KIND) return Status;
  }
  return EFI_UNSUPPORTED;
}

// The controller's path is copied once, before the first kind whose child extends
// it is tried, and serves every later such kind.
EFI_STATUS DescribePort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  for (const SERIAL_PORT_KIND_ROW& Row : SerialPortKindTable) {
    if (Row.Describe == nullptr) continue;
    if (Row.ExtendsControllerPath && Device->ParentPath == nullptr) {
      const EFI_STATUS Status = CopyControllerPath(This, Controller, Device);
      if (EFI_ERROR(Status)) return Status;
    }
    const EFI_STATUS Status = Row.Describe(This, Controller, Device);
    if (Status != NOT_THIS_KIND) return Status;
  }
  return EFI_DEVICE_ERROR;
}
