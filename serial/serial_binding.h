// The serial driver's binding and names, and their registration by the image's entry.
#pragma once

#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/driver_binding.h"

extern EFI_DRIVER_BINDING_PROTOCOL gSerialDriverBinding;
extern EFI_COMPONENT_NAME_PROTOCOL gSerialComponentName;
extern EFI_COMPONENT_NAME2_PROTOCOL gSerialComponentName2;

// Installs the driver's binding and both component-name protocols on a handle of their own.
EFI_STATUS RegisterSerialDriver(EFI_HANDLE ImageHandle);
// Takes them off again, when they were installed.
VOID UnregisterSerialDriver();
