// The serial driver's names for firmware user interfaces: its own, and each port's
// ("COM1", ..., or the formatted name of a PCI port).
#include "core/driver_registration.h"
#include "core/globals.h"
#include "core/language.h"
#include "serial/serial_component_name.h"
#include "serial/serial_driver.h"
#include "serial/serial_port_operations.h"

namespace {

constexpr CHAR16 kDriverName[] = u"ORV Serial I/O Driver";

}  // namespace

EFI_STATUS EFIAPI SerialGetDriverName(EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                      const CHAR16** DriverName) {
  return NameInSupportedLanguage(This, Language, kDriverName, DriverName);
}

// The controller itself has no name of its own; only its port (the child) has one,
// and it is looked up through the child alone.
EFI_STATUS EFIAPI SerialGetControllerName(EFI_COMPONENT_NAME_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                          EFI_HANDLE ChildHandle, const CHAR8* Language,
                                          const CHAR16** ControllerName) {
  if (Language == nullptr || ControllerName == nullptr || ControllerHandle == nullptr) return EFI_INVALID_PARAMETER;
  if (!LanguageTagsEqual(Language, This->SupportedLanguages)) return EFI_UNSUPPORTED;
  if (ChildHandle == nullptr) return EFI_UNSUPPORTED;

  EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ChildHandle, &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID**>(&SerialIo),
                                        gSerialDriverBinding.DriverBindingHandle, ChildHandle,
                                        EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) return Status;
  SERIAL_PORT_DEVICE* Device = SerialPortFromInterface(SerialIo);
  if (Device == nullptr || Device->Name == nullptr) return EFI_UNSUPPORTED;
  *ControllerName = Device->Name;
  return EFI_SUCCESS;
}
