#include "terminal/terminal_driver.h"

#include "core/driver_registration.h"
#include "include/image_state.h"
#include "terminal/terminal_binding.h"
#include "terminal/terminal_component_name.h"

namespace {
constexpr UINT32 kTerminalDriverVersion = 0x10;
}  // namespace

// RegisterTerminalDriver fills in the image handle, the handle it installs all three on,
// and the supported languages.
IMAGE_STATE EFI_DRIVER_BINDING_PROTOCOL gTerminalDriverBinding = {
    TerminalDriverSupported, TerminalDriverStart, TerminalDriverStop, kTerminalDriverVersion, nullptr, nullptr};

IMAGE_STATE EFI_COMPONENT_NAME_PROTOCOL gTerminalComponentName = {TerminalGetDriverName, TerminalGetControllerName,
                                                                  nullptr};
IMAGE_STATE EFI_COMPONENT_NAME2_PROTOCOL gTerminalComponentName2 = {TerminalGetDriverName,
                                                                    TerminalGetControllerName, nullptr};

EFI_STATUS RegisterTerminalDriver(EFI_HANDLE ImageHandle) {
  return RegisterDriver(ImageHandle, gTerminalDriverBinding, {gTerminalComponentName, gTerminalComponentName2});
}

VOID UnregisterTerminalDriver() {
  UnregisterDriver(gTerminalDriverBinding, {gTerminalComponentName, gTerminalComponentName2});
}
