// The driver-binding protocol through which the connect logic offers controllers.
#pragma once

#include "include/uefi/base.h"

// Lays out the table through which the firmware asks a driver whether it handles a controller,
// binds it and releases it again. Supported runs first and must leave the controller unchanged;
// Start then takes it over, and Stop undoes Start.
struct EFI_DEVICE_PATH_PROTOCOL;

inline constexpr EFI_GUID gEfiDriverBindingProtocolGuid = {
    0x18A031AB, 0xB443, 0x4D1A, {0xA5, 0xC0, 0x0C, 0x09, 0x26, 0x1E, 0x9F, 0x71}};

struct EFI_DRIVER_BINDING_PROTOCOL {
  EFI_STATUS(EFIAPI* Supported)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  EFI_STATUS(EFIAPI* Start)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                            EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  // A count of zero stops the controller itself; otherwise just the listed children are destroyed.
  EFI_STATUS(EFIAPI* Stop)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                           UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer);
  UINT32 Version;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, Stop) == 0x10);
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, Version) == 0x18);
// Version ends at 0x1C; four padding bytes align this handle.
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, ImageHandle) == 0x20);
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, DriverBindingHandle) == 0x28);
static_assert(sizeof(EFI_DRIVER_BINDING_PROTOCOL) == 0x30);
