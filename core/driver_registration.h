// Installing a driver's binding and component-name protocols on a handle of their
// own, for the driver that owns them, and the driver's name in its one language.
#pragma once

#include "include/uefi/component_name.h"
#include "include/uefi/driver_binding.h"

// Names the image in Binding and the languages ("en-US") in ComponentName, and
// installs both protocols on a new handle, which Binding then holds.
EFI_STATUS RegisterDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding,
                          EFI_COMPONENT_NAME_PROTOCOL& ComponentName);

// Takes both protocols off Binding's handle again; nothing when they were never installed.
VOID UnregisterDriver(EFI_DRIVER_BINDING_PROTOCOL& Binding, EFI_COMPONENT_NAME_PROTOCOL& ComponentName);

// Gives Name for a Language tag equal to the supported one (ignoring case):
// EFI_INVALID_PARAMETER without a tag or a place for the name, EFI_UNSUPPORTED for
// any other language.
EFI_STATUS NameInSupportedLanguage(const EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                   const CHAR16* Name, const CHAR16** Result);
