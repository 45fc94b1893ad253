/*
 * Holds the two protocol instances through which firmware reaches the terminal driver, and hands
 * them as a pair to the shared registration code. Neither instance is complete until
 * RegisterTerminalDriver has run.
 */
#include "terminal/terminal_driver.h"

#include "core/driver_registration.h"
#include "include/image_state.h"
#include "terminal/terminal_binding.h"
#include "terminal/terminal_component_name.h"

namespace {
constexpr UINT32 kTerminalDriverVersion = 0x10;
}  // namespace

// RegisterTerminalDriver fills in the image handle, the handle it installs both on, and the
// supported languages.
IMAGE_STATE EFI_DRIVER_BINDING_PROTOCOL gTerminalDriverBinding = {
    TerminalDriverSupported, TerminalDriverStart, TerminalDriverStop, kTerminalDriverVersion, nullptr, nullptr};

IMAGE_STATE EFI_COMPONENT_NAME_PROTOCOL gTerminalComponentName = {TerminalGetDriverName, TerminalGetControllerName,
                                                                  nullptr};

EFI_STATUS RegisterTerminalDriver(EFI_HANDLE ImageHandle) {
  return RegisterDriver(ImageHandle, gTerminalDriverBinding, gTerminalComponentName);
}

// Names the same two instances as registration did, since UEFI takes a protocol off a handle only
// for the interface pointer it was installed with.
VOID UnregisterTerminalDriver() { UnregisterDriver(gTerminalDriverBinding, gTerminalComponentName); }
