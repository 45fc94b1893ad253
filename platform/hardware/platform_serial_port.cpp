/*
 * Publishes one serial port description as a protocol instance on a UEFI handle. The constructor
 * fills the function table, Install puts it on a handle, and the static entry points find their
 * object again through the owner pointer stored behind the table. They answer from the description
 * held in the object, so it must stay alive while installed.
 */
#include "platform/hardware/platform_serial_port.h"

namespace host {

PlatformSerialPort::PlatformSerialPort(EFI_BOOT_SERVICES* bs,
                                       const PlatformPortDescription& description)
    : bs_(bs), description_(description) {
  interface_.protocol.GetPortBase = GetPortBase;
  interface_.protocol.GetPortKind = GetPortKind;
  interface_.protocol.GetPciPortPosition = GetPciPortPosition;
  interface_.owner = this;
}

EFI_STATUS PlatformSerialPort::Install() {
  // handle_ is null on the first call, which makes the boot services create a new handle and store
  // it here.
  return bs_->InstallProtocolInterface(&handle_, &gPlatformSerialPortProtocolGuid,
                                       EFI_NATIVE_INTERFACE, &interface_.protocol);
}

EFI_STATUS PlatformSerialPort::Uninstall() {
  if (!handle_) return EFI_SUCCESS;
  const EFI_STATUS status =
      bs_->UninstallProtocolInterface(handle_, &gPlatformSerialPortProtocolGuid, &interface_.protocol);
  // The handle is kept on failure, so Uninstall can be tried again; once it is null, further calls
  // succeed without doing anything.
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

PlatformSerialPort& PlatformSerialPort::From(PLATFORM_SERIAL_PORT_PROTOCOL* This) {
  return *reinterpret_cast<Interface*>(This)->owner;
}

EFI_STATUS EFIAPI PlatformSerialPort::GetPortBase(PLATFORM_SERIAL_PORT_PROTOCOL* This,
                                                  UINT64* BaseAddress) {
  if (!BaseAddress) return EFI_INVALID_PARAMETER;
  *BaseAddress = From(This).description_.base;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlatformSerialPort::GetPortKind(PLATFORM_SERIAL_PORT_PROTOCOL* This,
                                                  BOOLEAN* IsPci, BOOLEAN* IsMemoryMapped) {
  if (!IsPci || !IsMemoryMapped) return EFI_INVALID_PARAMETER;
  const PlatformPortDescription& d = From(This).description_;
  *IsPci = d.is_pci ? TRUE : FALSE;
  *IsMemoryMapped = d.memory_mapped ? TRUE : FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlatformSerialPort::GetPciPortPosition(PLATFORM_SERIAL_PORT_PROTOCOL* This,
                                                         UINTN* Bus, UINTN* Device,
                                                         UINTN* Function, UINT8* Port) {
  PlatformSerialPort& self = From(This);
  // Counted before the checks, so rejected calls show up in PciPositionCalls too.
  ++self.position_calls_;
  if (!Bus || !Device || !Function || !Port) return EFI_INVALID_PARAMETER;
  const PlatformPortDescription& d = self.description_;
  // A plain port has no PCI position; the caller's outputs stay untouched.
  if (!d.is_pci) return EFI_UNSUPPORTED;
  *Bus = d.bus;
  *Device = d.device;
  *Function = d.function;
  *Port = d.port;
  return EFI_SUCCESS;
}

}  // namespace host
