// Installing a driver's binding and component-name protocols on a handle of their
// own, for the driver that owns them.
#pragma once

#include "include/uefi/component_name.h"
#include "include/uefi/driver_binding.h"

// Names the image in Binding and the languages ("en-US") in ComponentName, and
// installs both protocols on a new handle, which Binding then holds.
EFI_STATUS RegisterDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding,
                          EFI_COMPONENT_NAME_PROTOCOL& ComponentName);

// Takes both protocols off Binding's handle again; nothing when they were never installed.
VOID UnregisterDriver(EFI_DRIVER_BINDING_PROTOCOL& Binding, EFI_COMPONENT_NAME_PROTOCOL& ComponentName);
