// The Serial I/O interface of a port record: filling it in, recognising it, and the
// device path that describes the port's line settings.
#include "serial/serial_port_interface.h"
#include "serial/serial_attributes.h"
#include "serial/serial_control.h"
#include "serial/serial_transfer.h"

#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/memory.h"

namespace {

constexpr UART_DEVICE_PATH kUartNodeTemplate = {
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 0, 0, 0, 0};

constexpr UART_FLOW_CONTROL_DEVICE_PATH kFlowControlNodeTemplate = {
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(UART_FLOW_CONTROL_DEVICE_PATH), 0}},
    DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL,
    UART_FLOW_CONTROL_HARDWARE};

}  // namespace

SERIAL_PORT_DEVICE* SerialPortFromInterface(EFI_SERIAL_IO_PROTOCOL* SerialIo) {
  // Another producer's interface may end right after the protocol, so nothing behind
  // it is read before its own Mode member shows that it is laid out as this driver's
  // record: Mode then points inside the same structure, past the signature. Unlike
  // an operation, Mode is never replaced by a consumer that wraps the members.
  if (SerialIo == nullptr) return nullptr;
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(SerialIo);
  if (SerialIo->Mode != &Device->Mode) return nullptr;
  return Device->Signature == SERIAL_PORT_DEVICE_SIGNATURE ? Device : nullptr;
}

VOID InitializeSerialPortInterface(SERIAL_PORT_DEVICE* Device) {
  Device->SerialIo.Revision = EFI_SERIAL_IO_PROTOCOL_REVISION;
  Device->SerialIo.Reset = SerialReset;
  Device->SerialIo.SetAttributes = SerialSetAttributes;
  Device->SerialIo.SetControl = SerialSetControl;
  Device->SerialIo.GetControl = SerialGetControl;
  Device->SerialIo.Write = SerialWrite;
  Device->SerialIo.Read = SerialRead;
  Device->SerialIo.Mode = &Device->Mode;
  Device->Signature = SERIAL_PORT_DEVICE_SIGNATURE;
  CopyBytes(&Device->UartNode, &kUartNodeTemplate, sizeof(Device->UartNode));
  CopyBytes(&Device->FlowControlNode, &kFlowControlNodeTemplate, sizeof(Device->FlowControlNode));
}

EFI_DEVICE_PATH_PROTOCOL* BuildSerialDevicePath(const SERIAL_PORT_DEVICE* Device) {
  EFI_DEVICE_PATH_PROTOCOL* WithUart = AppendDevicePathNode(
      Device->ParentPath, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(&Device->UartNode));
  if (WithUart == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Path = AppendDevicePathNode(
      WithUart, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(&Device->FlowControlNode));
  gBS->FreePool(WithUart);
  return Path;
}
