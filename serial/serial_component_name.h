// The serial driver's names for firmware user interfaces and for tools that list
// drivers: the same members serve EFI_COMPONENT_NAME_PROTOCOL and
// EFI_COMPONENT_NAME2_PROTOCOL (NAMES), which have one layout.
#pragma once

#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"

// "ORV Serial I/O Driver" for a language tag equal to the supported one, ignoring case.
template <class NAMES>
EFI_STATUS EFIAPI SerialGetDriverName(NAMES* This, const CHAR8* Language, const CHAR16** DriverName);

// The name of the port on ChildHandle, a serial I/O child of this driver.
template <class NAMES>
EFI_STATUS EFIAPI SerialGetControllerName(NAMES* This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                          const CHAR8* Language, const CHAR16** ControllerName);
