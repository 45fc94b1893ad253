// The second component-name protocol: the same names as EFI_COMPONENT_NAME_PROTOCOL,
// asked for by RFC 4646 language tags ("en-US"); SupportedLanguages lists the tags
// a driver answers for, separated by semicolons. Tools that list drivers and their
// controllers ask for this one first.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gEfiComponentName2ProtocolGuid = {
    0x6A7A5CFF, 0xE8D9, 0x4F70, {0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14}};

// As with the first protocol, the language asked for and the names handed out are
// constant strings: the names belong to the driver and the caller never frees them.
struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_STATUS(EFIAPI* GetDriverName)(EFI_COMPONENT_NAME2_PROTOCOL* This, const CHAR8* Language,
                                    const CHAR16** DriverName);
  EFI_STATUS(EFIAPI* GetControllerName)(EFI_COMPONENT_NAME2_PROTOCOL* This,
                                        EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                        const CHAR8* Language, const CHAR16** ControllerName);
  const CHAR8* SupportedLanguages;
};
static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, GetControllerName) == 0x08);
static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, SupportedLanguages) == 0x10);
static_assert(sizeof(EFI_COMPONENT_NAME2_PROTOCOL) == 0x18);
