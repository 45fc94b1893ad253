// Installing a driver's binding and component-name protocols on a handle of their
// own, for the driver that owns them, and the driver's name in its one language.
#pragma once

#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/driver_binding.h"

// A driver's two component-name protocols: the first, which firmware user
// interfaces of the platform ask, and the second, which tools that list drivers
// ask. Both give the same names for the same tag ("en-US").
struct DRIVER_NAMES {
  EFI_COMPONENT_NAME_PROTOCOL& ComponentName;
  EFI_COMPONENT_NAME2_PROTOCOL& ComponentName2;
};

// The members a driver's three protocols carry. Registration stores them into the
// protocols, which start out zero and so take no space in the image file; it is
// inline so that each driver's members are stored by code that takes their
// addresses relative to itself, and the image keeps no table of addresses that
// loading it at another base would have to relocate.
struct DRIVER_MEMBERS {
  decltype(EFI_DRIVER_BINDING_PROTOCOL::Supported) Supported;
  decltype(EFI_DRIVER_BINDING_PROTOCOL::Start) Start;
  decltype(EFI_DRIVER_BINDING_PROTOCOL::Stop) Stop;
  UINT32 Version;
  decltype(EFI_COMPONENT_NAME_PROTOCOL::GetDriverName) GetDriverName;
  decltype(EFI_COMPONENT_NAME_PROTOCOL::GetControllerName) GetControllerName;
  decltype(EFI_COMPONENT_NAME2_PROTOCOL::GetDriverName) GetDriverName2;
  decltype(EFI_COMPONENT_NAME2_PROTOCOL::GetControllerName) GetControllerName2;
};

// Fills in the image and the languages ("en-US") of Binding and both component-name
// protocols, whose other members are set, and installs the three protocols on a new
// handle, which Binding then holds.
EFI_STATUS InstallDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding, DRIVER_NAMES Names);

// Fills Binding and both component-name protocols with Members and installs them
// (InstallDriver).
[[gnu::always_inline]] inline EFI_STATUS RegisterDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding,
                                                      DRIVER_NAMES Names, const DRIVER_MEMBERS& Members) {
  Binding.Supported = Members.Supported;
  Binding.Start = Members.Start;
  Binding.Stop = Members.Stop;
  Binding.Version = Members.Version;
  Names.ComponentName.GetDriverName = Members.GetDriverName;
  Names.ComponentName.GetControllerName = Members.GetControllerName;
  Names.ComponentName2.GetDriverName = Members.GetDriverName2;
  Names.ComponentName2.GetControllerName = Members.GetControllerName2;
  return InstallDriver(ImageHandle, Binding, Names);
}

// Takes the three protocols off Binding's handle again; nothing when they were never
// installed.
VOID UnregisterDriver(EFI_DRIVER_BINDING_PROTOCOL& Binding, DRIVER_NAMES Names);

// Gives Name for a Language tag equal to the supported one (ignoring case):
// EFI_INVALID_PARAMETER without a tag or a place for the name, EFI_UNSUPPORTED for
// any other language.
EFI_STATUS NameInSupportedLanguage(const CHAR8* SupportedLanguages, const CHAR8* Language, const CHAR16* Name,
                                   const CHAR16** Result);
