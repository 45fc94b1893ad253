// Sections inside a firmware file: the common 4-byte header and the leaf section
// types a driver file holds.
#pragma once

#include "include/uefi/base.h"

typedef UINT8 EFI_SECTION_TYPE;

inline constexpr EFI_SECTION_TYPE EFI_SECTION_COMPRESSION = 0x01;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_GUID_DEFINED = 0x02;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_PE32 = 0x10;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_PIC = 0x11;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_TE = 0x12;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_DXE_DEPEX = 0x13;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_VERSION = 0x14;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_USER_INTERFACE = 0x15;
inline constexpr EFI_SECTION_TYPE EFI_SECTION_RAW = 0x19;

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];  // the whole section, header included, little-endian
  EFI_SECTION_TYPE Type;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4);
static_assert(offsetof(EFI_COMMON_SECTION_HEADER, Type) == 3);

// A version section: the header, then this, then the NUL-terminated UCS-2 version text.
struct EFI_VERSION_SECTION_FIELDS {
  UINT16 BuildNumber;
};
static_assert(sizeof(EFI_VERSION_SECTION_FIELDS) == 2);

// A user-interface section is the header followed by the NUL-terminated UCS-2 name.

// Sections start on 4-byte boundaries counted from the start of the file.
inline constexpr UINTN SECTION_ALIGNMENT = 4;
inline constexpr UINTN SECTION_MAX_SIZE = 0xFFFFFF;
