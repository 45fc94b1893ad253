// Placeholder registration of the terminal driver until its binding lands.
#include "terminal/terminal_driver.h"

#include "image_state.h"

namespace {
// Refusing here keeps the driver off every controller, as firmware calls Start only after
// Supported has succeeded.
EFI_STATUS EFIAPI StubSupported(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI StubStart(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI StubStop(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, UINTN, EFI_HANDLE*) {
  return EFI_UNSUPPORTED;
}
// DriverName is left unwritten, so a caller has to look at the status before it reads the pointer.
EFI_STATUS EFIAPI StubDriverName(EFI_COMPONENT_NAME_PROTOCOL*, const CHAR8*, const CHAR16**) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI StubControllerName(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*,
                                     const CHAR16**) {
  return EFI_UNSUPPORTED;
}
}  // namespace

// These globals have the same names as those in terminal_driver.cpp, so an image can link only one
// of the two.
IMAGE_STATE EFI_DRIVER_BINDING_PROTOCOL gTerminalDriverBinding = {StubSupported, StubStart, StubStop, 0x10,
                                                                nullptr, nullptr};
IMAGE_STATE EFI_COMPONENT_NAME_PROTOCOL gTerminalComponentName = {StubDriverName, StubControllerName, nullptr};

// No input is buffered here, so the notification has nothing to drop.
VOID EFIAPI FlushTerminalInput(EFI_EVENT, VOID*) {}
