#include "terminal/terminal_driver.h"

#include "core/driver_registration.h"
#include "include/image_state.h"
#include "terminal/terminal_binding.h"
#include "terminal/terminal_component_name.h"

namespace {
constexpr UINT32 kTerminalDriverVersion = 0x10;

constexpr DRIVER_MEMBERS TerminalDriverMembers = {
    TerminalDriverSupported, TerminalDriverStart,   TerminalDriverStop,        kTerminalDriverVersion,
    TerminalGetDriverName,   TerminalGetControllerName, TerminalGetDriverName, TerminalGetControllerName};
}  // namespace

// RegisterTerminalDriver fills them in.
IMAGE_STATE EFI_DRIVER_BINDING_PROTOCOL gTerminalDriverBinding;
IMAGE_STATE EFI_COMPONENT_NAME_PROTOCOL gTerminalComponentName;
IMAGE_STATE EFI_COMPONENT_NAME2_PROTOCOL gTerminalComponentName2;

EFI_STATUS RegisterTerminalDriver(EFI_HANDLE ImageHandle) {
  return RegisterDriver(ImageHandle, gTerminalDriverBinding, {gTerminalComponentName, gTerminalComponentName2},
                        TerminalDriverMembers);
}

VOID UnregisterTerminalDriver() {
  UnregisterDriver(gTerminalDriverBinding, {gTerminalComponentName, gTerminalComponentName2});
}
