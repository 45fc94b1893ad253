// The terminal driver's registration, made by the image's entry.
#pragma once

#include "include/uefi/boot_services.h"
#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/driver_binding.h"

extern EFI_DRIVER_BINDING_PROTOCOL gTerminalDriverBinding;
extern EFI_COMPONENT_NAME_PROTOCOL gTerminalComponentName;
extern EFI_COMPONENT_NAME2_PROTOCOL gTerminalComponentName2;

// Installs the driver's binding and both component-name protocols on a handle of their own.
EFI_STATUS RegisterTerminalDriver(EFI_HANDLE ImageHandle);
// Takes them off again, when they were installed.
VOID UnregisterTerminalDriver();

// ReadyToBoot notification: drops terminal input not yet decoded.
VOID EFIAPI FlushTerminalInput(EFI_EVENT Event, VOID* Context);
