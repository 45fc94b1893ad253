// A port's child handle: bringing the UART up, publishing its Serial I/O and device
// path, and taking them down again. The record is only ever freed once no protocol
// on the child refers to it.
#include "core/globals.h"
#include "serial/serial_controllers.h"
#include "serial/serial_port_kinds.h"
#include "serial/serial_names.h"
#include "serial/serial_attributes.h"
#include "serial/serial_port_interface.h"
#include "serial/serial_recovery.h"
#include "serial/serial_transfer.h"
#include "serial/serial_child.h"
#include "serial/uart_registers.h"

namespace {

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
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &ProtocolOf(Device).Guid, &Interface,
                                        This->DriverBindingHandle, Device->ChildHandle,
                                        EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (!EFI_ERROR(Status) && ProtocolOf(Device).KeepsInterface) {
    Device->SioInterface = static_cast<SUPER_IO_LOGICAL_DEVICE_PROTOCOL*>(Interface);
  }
  return Status;
}

}  // namespace

// The UART is not reset: its FIFO and line settings are those written here, and MCR,
// IER and SCR keep what the probes and earlier firmware left.
EFI_STATUS BringUpPort(SERIAL_PORT_DEVICE* Device, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (KindOf(Device).Registers != RegisterAccessPciBar && Device->BaseAddress == 0) return EFI_DEVICE_ERROR;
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

PUBLISH_RESULT PublishPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  if (EFI_ERROR(InstallChild(Device))) return PUBLISH_RESULT::Failed;
  if (EFI_ERROR(OpenForChild(This, Controller, Device))) {
    if (EFI_ERROR(UninstallChild(Device))) return PUBLISH_RESULT::FailedRecordInUse;
    Device->ChildHandle = nullptr;
    return PUBLISH_RESULT::Failed;
  }
  gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, SerialRecoveryNotify, Device, &Device->RecoveryTimer);
  Device->RecoveryTimerArmed = FALSE;
  Device->OverrunSeen = FALSE;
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
  SerialDrainTransmitter(Device);
  if (EFI_ERROR(gBS->CloseProtocol(Controller, &ProtocolOf(Device).Guid, This->DriverBindingHandle, Child))) {
    return EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(UninstallChild(Device))) {
    OpenForChild(This, Controller, Device);
    return EFI_DEVICE_ERROR;
  }
  FreeSerialPort(Device);
  return EFI_SUCCESS;
}

