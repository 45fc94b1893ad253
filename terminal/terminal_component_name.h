// The terminal driver's names for firmware user interfaces.
#pragma once

#include "include/uefi/component_name.h"

// "ORV Terminal Driver" for a language tag equal to the supported one, ignoring case.
EFI_STATUS EFIAPI TerminalGetDriverName(EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                        const CHAR16** DriverName);

// Terminals have no names of their own: always EFI_UNSUPPORTED.
EFI_STATUS EFIAPI TerminalGetControllerName(EFI_COMPONENT_NAME_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                            EFI_HANDLE ChildHandle, const CHAR8* Language,
                                            const CHAR16** ControllerName);
