// A firmware volume: its header with the block map behind it, the attribute bits and
// the GUID of the file system it is formatted with.
#pragma once

#include "include/uefi/base.h"

// The firmware file system, version 2 (files below 16 MiB).
inline constexpr EFI_GUID EFI_FIRMWARE_FILE_SYSTEM2_GUID = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};

typedef UINT32 EFI_FVB_ATTRIBUTES_2;

inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_DISABLED_CAP = 0x00000001;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_ENABLED_CAP = 0x00000002;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_STATUS = 0x00000004;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_DISABLED_CAP = 0x00000008;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_ENABLED_CAP = 0x00000010;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_STATUS = 0x00000020;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_LOCK_CAP = 0x00000040;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_LOCK_STATUS = 0x00000080;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_STICKY_WRITE = 0x00000200;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_MEMORY_MAPPED = 0x00000400;
// Erased bits read 1; the state bits of files are then stored complemented.
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ERASE_POLARITY = 0x00000800;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_LOCK_CAP = 0x00001000;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_LOCK_STATUS = 0x00002000;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_LOCK_CAP = 0x00004000;
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_LOCK_STATUS = 0x00008000;
// Bits 20:16: the volume's alignment as a power of two.
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT = 0x001F0000;
inline constexpr UINT32 EFI_FVB2_ALIGNMENT_SHIFT = 16;
constexpr EFI_FVB_ATTRIBUTES_2 EfiFvb2Alignment(UINT32 Log2) { return Log2 << EFI_FVB2_ALIGNMENT_SHIFT; }
inline constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WEAK_ALIGNMENT = 0x80000000;

// "_FVH", read as a little-endian 32-bit value.
inline constexpr UINT32 EFI_FVH_SIGNATURE = 0x4856465F;
inline constexpr UINT8 EFI_FVH_REVISION = 0x02;

struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};
static_assert(sizeof(EFI_FV_BLOCK_MAP_ENTRY) == 8);

// The fixed part of the header. The block map follows at offset 0x38: runs of
// equal blocks, ended by an entry of two zeros. HeaderLength counts both, and the
// 16-bit words of those HeaderLength bytes sum to 0 through Checksum.
struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  EFI_FVB_ATTRIBUTES_2 Attributes;
  UINT16 HeaderLength;
  UINT16 Checksum;
  UINT16 ExtHeaderOffset;  // 0: no extended header
  UINT8 Reserved[1];
  UINT8 Revision;
};
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 0x38);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid) == 0x10);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 0x20);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 0x28);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes) == 0x2C);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 0x30);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum) == 0x32);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset) == 0x34);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision) == 0x37);
