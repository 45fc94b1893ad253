// The loaded-image protocol that the platform installs on each image's handle, as
// the firmware's image loader does.
#pragma once

#include "include/uefi/system_table.h"

inline constexpr EFI_GUID gEfiLoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr UINT32 EFI_LOADED_IMAGE_PROTOCOL_REVISION = 0x1000;

// Platform hands the address of this structure to image code, so field order and widths form a
// binary interface and must stay as they are.
struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  VOID* Reserved;
  UINT32 LoadOptionsSize;
  VOID* LoadOptions;
  VOID* ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  // Null after each load until the image sets it; UnloadImage then calls it in place of
  // TakeDownImage, and an error from it keeps the image loaded.
  EFI_STATUS(EFIAPI* Unload)(EFI_HANDLE ImageHandle);
};
// The 4-byte Revision is followed by 4 bytes of padding, so ParentHandle sits at 8 and SystemTable
// at 0x10.
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, SystemTable) == 0x10);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 0x30);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 0x40);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageCodeType) == 0x50);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, Unload) == 0x58);
static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 0x60);
