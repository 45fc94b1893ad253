// The Super I/O driver's protocol on each logical device (a UART, a keyboard
// controller, ...): the device's ISA resources.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gSuperIoLogicalDeviceProtocolGuid = {
    0x51E9B4F9, 0x555D, 0x476C, {0x8B, 0xB5, 0xBD, 0x18, 0xD9, 0xA6, 0x88, 0x78}};

// A logical device's resources: ItemCount pointers, each to one ACPI small resource
// descriptor (IRQ, I/O port, fixed I/O port, ...). The list belongs to the Super I/O
// driver; callers only read it.
struct RESOURCE_LIST {
  UINTN Count;  // not used by this image
  UINTN ItemCount;
  VOID** Items;
};
static_assert(offsetof(RESOURCE_LIST, ItemCount) == 0x08);
static_assert(offsetof(RESOURCE_LIST, Items) == 0x10);
static_assert(sizeof(RESOURCE_LIST) == 0x18);

struct SUPER_IO_LOGICAL_DEVICE_PROTOCOL {
  // Programs the logical device with the given resources.
  EFI_STATUS(EFIAPI* SetResources)(SUPER_IO_LOGICAL_DEVICE_PROTOCOL* This,
                                   RESOURCE_LIST* Resources);
  // Yields the resources the device decodes now. Set is FALSE for a plain query.
  EFI_STATUS(EFIAPI* GetCurrentResources)(SUPER_IO_LOGICAL_DEVICE_PROTOCOL* This, BOOLEAN Set,
                                          RESOURCE_LIST** Resources);
};
static_assert(offsetof(SUPER_IO_LOGICAL_DEVICE_PROTOCOL, GetCurrentResources) == 0x08);
static_assert(sizeof(SUPER_IO_LOGICAL_DEVICE_PROTOCOL) == 0x10);
