// The serial driver's names for firmware user interfaces.
#pragma once

#include "include/uefi/component_name.h"

// "ORV Serial I/O Driver" for a language tag equal to the supported one, ignoring case.
EFI_STATUS EFIAPI SerialGetDriverName(EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                      const CHAR16** DriverName);

// The name of the port on ChildHandle, a serial I/O child of this driver.
EFI_STATUS EFIAPI SerialGetControllerName(EFI_COMPONENT_NAME_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                          EFI_HANDLE ChildHandle, const CHAR8* Language,
                                          const CHAR16** ControllerName);
