// The serial driver's registration, installed by the image's entry.
#pragma once

#include "uefi/component_name.h"
#include "uefi/driver_binding.h"

extern EFI_DRIVER_BINDING_PROTOCOL gSerialDriverBinding;
extern EFI_COMPONENT_NAME_PROTOCOL gSerialComponentName;
