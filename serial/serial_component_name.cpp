// The serial driver's names for firmware user interfaces: its own, and each port's
// ("COM1", ..., or the formatted name of a PCI port).
#include "core/driver_registration.h"
#include "core/globals.h"
#include "core/language.h"
#include "serial/serial_component_name.h"
#include "serial/serial_binding.h"
#include "serial/serial_port_interface.h"

namespace {

constexpr CHAR16 kDriverName[] = u"ORV Serial I/O Driver";

}  // namespace

template <class NAMES>
EFI_STATUS EFIAPI SerialGetDriverName(NAMES* This, const CHAR8* Language, const CHAR16** DriverName) {
  return NameInSupportedLanguage(This->SupportedLanguages, Language, kDriverName, DriverName);
}

// The controller itself has no name of its own; only its port (the child) has one,
// and it is looked up through the child alone.
template <class NAMES>
EFI_STATUS EFIAPI SerialGetControllerName(NAMES* This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                          const CHAR8* Language, const CHAR16** ControllerName) {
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

// The two protocols' members are the same code; the linker keeps one copy of each.
template EFI_STATUS EFIAPI SerialGetDriverName(EFI_COMPONENT_NAME_PROTOCOL*, const CHAR8*, const CHAR16**);
template EFI_STATUS EFIAPI SerialGetDriverName(EFI_COMPONENT_NAME2_PROTOCOL*, const CHAR8*, const CHAR16**);
template EFI_STATUS EFIAPI SerialGetControllerName(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*,
                                                   const CHAR16**);
template EFI_STATUS EFIAPI SerialGetControllerName(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE,
                                                   const CHAR8*, const CHAR16**);
