// The serial driver's binding: which controllers it takes (platform-described ports,
// Super I/O UARTs and, when the build allows, PCI serial controllers), bringing a
// port up on a child handle, and taking it down again.
#include "core/build_options.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/memory.h"
#include "image_state.h"
#include "serial/serial_controllers.h"
#include "serial/serial_driver.h"
#include "serial/serial_names.h"
#include "serial/serial_port_operations.h"
#include "serial/uart_registers.h"
#include "uefi/pci_serial_port_node.h"
#include "uefi/platform_serial_port.h"

namespace {

constexpr UINT8 kFirstPlatformPortUid = 10;
constexpr UINT32 kSerialPortHid = EISA_PNP_ID(0x0501);

// The next ACPI UID for a platform-described port that is not on a PCI card.
IMAGE_STATE UINT8 PlatformPortUid = kFirstPlatformPortUid;

BOOLEAN PciPortsTaken() { return PCI_SERIAL_PORT_SUPPORT == 1; }

EFI_STATUS OpenByDriver(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, const EFI_GUID* Protocol,
                        VOID** Interface) {
  return gBS->OpenProtocol(Controller, Protocol, Interface, This->DriverBindingHandle, Controller,
                           EFI_OPEN_PROTOCOL_BY_DRIVER);
}

EFI_STATUS CloseByDriver(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, const EFI_GUID* Protocol) {
  return gBS->CloseProtocol(Controller, Protocol, This->DriverBindingHandle, Controller);
}

EFI_STATUS GetControllerPath(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                             EFI_DEVICE_PATH_PROTOCOL** Path) {
  return gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID**>(Path),
                           This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

// The controller protocol that a port's child holds open.
const EFI_GUID* KindProtocolOf(const SERIAL_PORT_DEVICE* Device) {
  if (Device->PlatformDescribed) return &gPlatformSerialPortProtocolGuid;
  if (Device->PciIo == nullptr) return &gSuperIoLogicalDeviceProtocolGuid;
  return &gEfiPciIoProtocolGuid;
}

// ---- Supported ----

EFI_STATUS SupportedPlatformPort(PLATFORM_SERIAL_PORT_PROTOCOL* Platform) {
  BOOLEAN IsPci = FALSE;
  BOOLEAN MemoryMapped = FALSE;
  Platform->GetPortKind(Platform, &IsPci, &MemoryMapped);
  return IsPci && !PciPortsTaken() ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

EFI_STATUS SupportedSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (!AcceptsRemainingPath(RemainingDevicePath)) return EFI_UNSUPPORTED;
  VOID* SuperIo = nullptr;
  if (EFI_ERROR(OpenByDriver(This, Controller, &gSuperIoLogicalDeviceProtocolGuid, &SuperIo))) return EFI_UNSUPPORTED;
  if (EFI_ERROR(CloseByDriver(This, Controller, &gSuperIoLogicalDeviceProtocolGuid))) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

// The decoding a PCI serial controller needs is enabled here already, on the
// function and the bridges above it.
EFI_STATUS SupportedPciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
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

// ---- Start: where the port's registers are, its name and its parent path ----

EFI_STATUS DescribePlatformPort(SERIAL_PORT_DEVICE* Device, PLATFORM_SERIAL_PORT_PROTOCOL* Platform) {
  BOOLEAN IsPci = FALSE;
  BOOLEAN MemoryMapped = FALSE;
  Platform->GetPortBase(Platform, &Device->BaseAddress);
  Platform->GetPortKind(Platform, &IsPci, &MemoryMapped);
  Device->MemoryMapped = MemoryMapped ? 1 : 0;
  Device->PlatformDescribed = 1;

  if (IsPci) {
    UINTN Bus = 0, PciDevice = 0, Function = 0;
    UINT8 Port = 0;
    Platform->GetPciPortPosition(Platform, &Bus, &PciDevice, &Function, &Port);
    Device->Name = FormatPciCardPortName(PciDevice, Function, Port);
    PCI_SERIAL_PORT_DEVICE_PATH Node = {
        {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(PCI_SERIAL_PORT_DEVICE_PATH), 0}}, PCI_SERIAL_PORT_NODE_GUID},
        static_cast<UINT8>(Bus),
        static_cast<UINT8>(PciDevice),
        static_cast<UINT8>(Function),
        Port};
    Device->ParentPath = AppendDevicePathNode(nullptr, &Node.Vendor.Header);
  } else {
    Device->Name = NextComName();
    ACPI_HID_DEVICE_PATH Node = {
        {ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, kSerialPortHid, PlatformPortUid++};
    Device->ParentPath = AppendDevicePathNode(nullptr, &Node.Header);
  }
  return Device->Name == nullptr || Device->ParentPath == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS DescribeSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device,
                               SUPER_IO_LOGICAL_DEVICE_PROTOCOL* SuperIo) {
  RESOURCE_LIST* Resources = nullptr;
  if (EFI_ERROR(SuperIo->GetCurrentResources(SuperIo, FALSE, &Resources))) return EFI_DEVICE_ERROR;
  if (Resources != nullptr) Device->BaseAddress = SuperIoBaseAddress(Resources);

  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (!EFI_ERROR(GetControllerAcpiNode(This, Controller, &Node, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      IsSerialPortAcpiNode(Node)) {
    Device->Name = NextComName();
    if (Device->Name == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS DescribePciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                 SERIAL_PORT_DEVICE* Device) {
  if (EFI_ERROR(OpenByDriver(This, Controller, &gEfiPciIoProtocolGuid, reinterpret_cast<VOID**>(&Device->PciIo)))) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  UINTN Segment = 0, Bus = 0, PciDevice = 0, Function = 0;
  if (EFI_ERROR(Device->PciIo->GetLocation(Device->PciIo, &Segment, &Bus, &PciDevice, &Function))) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  Device->Name = FormatPciControllerName(PciDevice, Function);
  if (Device->Name == nullptr) return EFI_OUT_OF_RESOURCES;

  PCI_REGISTER_BAR Bar = FindPciRegisterBar(Device->PciIo);
  if (!Bar.Found && !Bar.LastQuerySucceeded) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  // A function whose BARs show no range at all is tried through BAR 0 as I/O.
  Device->BarIndex = Bar.Found ? Bar.BarIndex : 0;
  Device->MemoryMapped = Bar.Found && Bar.MemoryMapped ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS DescribePort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  PLATFORM_SERIAL_PORT_PROTOCOL* Platform = nullptr;
  if (!EFI_ERROR(OpenByDriver(This, Controller, &gPlatformSerialPortProtocolGuid, reinterpret_cast<VOID**>(&Platform)))) {
    return DescribePlatformPort(Device, Platform);
  }
  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  if (EFI_ERROR(GetControllerPath(This, Controller, &ControllerPath))) return EFI_DEVICE_ERROR;
  Device->ParentPath = DuplicateDevicePath(ControllerPath);
  if (Device->ParentPath == nullptr) return EFI_OUT_OF_RESOURCES;

  SUPER_IO_LOGICAL_DEVICE_PROTOCOL* SuperIo = nullptr;
  if (!EFI_ERROR(OpenByDriver(This, Controller, &gSuperIoLogicalDeviceProtocolGuid, reinterpret_cast<VOID**>(&SuperIo)))) {
    return DescribeSuperIoPort(This, Controller, Device, SuperIo);
  }
  return DescribePciController(This, Controller, Device);
}

// ---- Start: bringing the UART up and publishing it ----

// A caller that named the UART node it wants learns the settings the port got.
VOID ReportSettings(const SERIAL_PORT_DEVICE* Device, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (RemainingDevicePath == nullptr || RemainingDevicePath->Type != MESSAGING_DEVICE_PATH ||
      RemainingDevicePath->SubType != MSG_UART_DP || NodeLength(RemainingDevicePath) < sizeof(UART_DEVICE_PATH)) {
    return;
  }
  UART_DEVICE_PATH* Node = reinterpret_cast<UART_DEVICE_PATH*>(RemainingDevicePath);
  Node->BaudRate = Device->Mode.BaudRate;
  Node->DataBits = static_cast<UINT8>(Device->Mode.DataBits);
  Node->Parity = static_cast<UINT8>(Device->Mode.Parity);
  Node->StopBits = static_cast<UINT8>(Device->Mode.StopBits);
}

// The UART is not reset: its FIFO and line settings are those written here, and MCR,
// IER and SCR keep what the probes and earlier firmware left.
EFI_STATUS BringUpPort(SERIAL_PORT_DEVICE* Device, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (Device->PciIo == nullptr && Device->BaseAddress == 0) return EFI_DEVICE_ERROR;
  if (!UartIsPresent(Device)) return EFI_DEVICE_ERROR;
  ClassifyUartFifo(Device);
  // Both device-path nodes are complete before the first settings are programmed,
  // so the path built with them is already the child's path.
  InitializeSerialPortInterface(Device);
  if (EFI_ERROR(SerialSetAttributes(&Device->SerialIo, 0, 0, 0, DefaultParity, 0, DefaultStopBits))) {
    return EFI_DEVICE_ERROR;
  }
  ReportSettings(Device, RemainingDevicePath);
  return EFI_SUCCESS;
}

EFI_STATUS InstallChild(SERIAL_PORT_DEVICE* Device) {
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&Device->ChildHandle, &gEfiSerialIoProtocolGuid,
                                                             &Device->SerialIo, &gEfiDevicePathProtocolGuid,
                                                             Device->DevicePath, nullptr);
  if (EFI_ERROR(Status)) Device->ChildHandle = nullptr;
  return Status;
}

EFI_STATUS UninstallChild(SERIAL_PORT_DEVICE* Device) {
  return gBS->UninstallMultipleProtocolInterfaces(Device->ChildHandle, &gEfiSerialIoProtocolGuid, &Device->SerialIo,
                                                  &gEfiDevicePathProtocolGuid, Device->DevicePath, nullptr);
}

EFI_STATUS OpenForChild(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  VOID* Interface = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, KindProtocolOf(Device), &Interface, This->DriverBindingHandle,
                                        Device->ChildHandle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (!EFI_ERROR(Status) && Device->PciIo == nullptr && !Device->PlatformDescribed) {
    Device->SioInterface = static_cast<SUPER_IO_LOGICAL_DEVICE_PROTOCOL*>(Interface);
  }
  return Status;
}

// Outcome of publishing the child: when its protocols could not be taken down again
// after a failure, the record must outlive the failed Start.
enum class PUBLISH_RESULT { Published, Failed, FailedRecordInUse };

PUBLISH_RESULT PublishPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  if (EFI_ERROR(InstallChild(Device))) return PUBLISH_RESULT::Failed;
  if (EFI_ERROR(OpenForChild(This, Controller, Device))) {
    if (EFI_ERROR(UninstallChild(Device))) return PUBLISH_RESULT::FailedRecordInUse;
    Device->ChildHandle = nullptr;
    return PUBLISH_RESULT::Failed;
  }
  gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, SerialRecoveryNotify, Device, &Device->RecoveryTimer);
  Device->RecoveryTimerArmed = 0;
  Device->OverrunSeen = 0;
  return PUBLISH_RESULT::Published;
}

// Releases a record that no installed interface refers to any more, and everything
// it owns. The recovery timer is closed first, so its notification cannot run on
// freed memory.
VOID FreeSerialPort(SERIAL_PORT_DEVICE* Device) {
  if (Device->RecoveryTimer != nullptr) gBS->CloseEvent(Device->RecoveryTimer);
  FreeSerialPortName(Device->Name);
  if (Device->ParentPath != nullptr) gBS->FreePool(Device->ParentPath);
  if (Device->DevicePath != nullptr) gBS->FreePool(Device->DevicePath);
  gBS->FreePool(Device);
}

VOID CloseControllerProtocols(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  CloseByDriver(This, Controller, &gSuperIoLogicalDeviceProtocolGuid);
  CloseByDriver(This, Controller, &gEfiPciIoProtocolGuid);
  CloseByDriver(This, Controller, &gPlatformSerialPortProtocolGuid);
}

// ---- Stop ----

EFI_STATUS ReleaseController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  if (!EFI_ERROR(CloseByDriver(This, Controller, &gSuperIoLogicalDeviceProtocolGuid))) return EFI_SUCCESS;
  if (!EFI_ERROR(CloseByDriver(This, Controller, &gEfiPciIoProtocolGuid))) return EFI_SUCCESS;
  if (!EFI_ERROR(CloseByDriver(This, Controller, &gPlatformSerialPortProtocolGuid))) return EFI_SUCCESS;
  return EFI_DEVICE_ERROR;
}

// Takes one port's child down. The record is only freed once no protocol on the
// child refers to it; when the child cannot be taken down it stays as it was, held
// open by the child again, so that a later Stop can retry.
EFI_STATUS StopChild(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Child) {
  EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Child, &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID**>(&SerialIo),
                                  This->DriverBindingHandle, Child, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_DEVICE_ERROR;
  }
  SERIAL_PORT_DEVICE* Device = SerialPortFromInterface(SerialIo);
  if (Device == nullptr) return EFI_DEVICE_ERROR;
  if (EFI_ERROR(gBS->CloseProtocol(Controller, KindProtocolOf(Device), This->DriverBindingHandle, Child))) {
    return EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(UninstallChild(Device))) {
    OpenForChild(This, Controller, Device);
    return EFI_DEVICE_ERROR;
  }
  FreeSerialPort(Device);
  return EFI_SUCCESS;
}

// ---- The binding's members ----

EFI_STATUS EFIAPI SerialDriverSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                        EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  PLATFORM_SERIAL_PORT_PROTOCOL* Platform = nullptr;
  if (!EFI_ERROR(OpenByDriver(This, ControllerHandle, &gPlatformSerialPortProtocolGuid,
                              reinterpret_cast<VOID**>(&Platform)))) {
    if (EFI_ERROR(CloseByDriver(This, ControllerHandle, &gPlatformSerialPortProtocolGuid))) return EFI_UNSUPPORTED;
    return SupportedPlatformPort(Platform);
  }
  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (!EFI_ERROR(GetControllerAcpiNode(This, ControllerHandle, &Node, EFI_OPEN_PROTOCOL_BY_DRIVER)) &&
      IsSerialPortAcpiNode(Node)) {
    return SupportedSuperIoPort(This, ControllerHandle, RemainingDevicePath);
  }
  if (!PciPortsTaken()) return EFI_UNSUPPORTED;
  return SupportedPciController(This, ControllerHandle, RemainingDevicePath);
}

EFI_STATUS EFIAPI SerialDriverStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                    EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  SERIAL_PORT_DEVICE* Device = static_cast<SERIAL_PORT_DEVICE*>(AllocateZeroBuffer(sizeof(SERIAL_PORT_DEVICE)));
  if (Device == nullptr) return EFI_OUT_OF_RESOURCES;

  EFI_STATUS Status = DescribePort(This, ControllerHandle, Device);
  if (!EFI_ERROR(Status)) Status = BringUpPort(Device, RemainingDevicePath);
  PUBLISH_RESULT Result = PUBLISH_RESULT::Failed;
  if (!EFI_ERROR(Status)) Result = PublishPort(This, ControllerHandle, Device);
  if (Result == PUBLISH_RESULT::Published) return EFI_SUCCESS;

  CloseControllerProtocols(This, ControllerHandle);
  if (Result != PUBLISH_RESULT::FailedRecordInUse) FreeSerialPort(Device);
  return Status == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI SerialDriverStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                   UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer) {
  if (NumberOfChildren == 0) return ReleaseController(This, ControllerHandle);
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN i = 0; i < NumberOfChildren; i++) {
    if (EFI_ERROR(StopChild(This, ControllerHandle, ChildHandleBuffer[i]))) Result = EFI_DEVICE_ERROR;
  }
  return Result;
}

}  // namespace

IMAGE_STATE EFI_DRIVER_BINDING_PROTOCOL gSerialDriverBinding = {
    SerialDriverSupported, SerialDriverStart, SerialDriverStop, 0x10, nullptr, nullptr};
