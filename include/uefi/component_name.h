// The component-name protocol: user-visible names of a driver and its controllers.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gEfiComponentNameProtocolGuid = {
    0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// The language asked for and the names handed out are constant strings: the caller
// passes a tag it owns, and the names belong to the driver and are never freed or
// changed by the caller.
struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_STATUS(EFIAPI* GetDriverName)(EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                    const CHAR16** DriverName);
  EFI_STATUS(EFIAPI* GetControllerName)(EFI_COMPONENT_NAME_PROTOCOL* This,
                                        EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                        const CHAR8* Language, const CHAR16** ControllerName);
  const CHAR8* SupportedLanguages;
};
static_assert(offsetof(EFI_COMPONENT_NAME_PROTOCOL, GetControllerName) == 0x08);
static_assert(offsetof(EFI_COMPONENT_NAME_PROTOCOL, SupportedLanguages) == 0x10);
static_assert(sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 0x18);
