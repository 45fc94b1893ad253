// ACPI resource descriptors: the small items a Super I/O device reports as its current
// resources, the large forms of an I/O range and an interrupt that a resource list may
// use instead, and the QWORD address-space item a PCI BAR is described with.
#pragma once

#include "include/uefi/base.h"

// Small items: byte 0 is bit 7 = 0, the item name in bits 6:3, the body length in
// bits 2:0.
inline constexpr UINT8 ACPI_LARGE_ITEM_FLAG = 0x80;
inline constexpr UINT8 ACPI_SMALL_ITEM_NAME_SHIFT = 3;
inline constexpr UINT8 ACPI_SMALL_ITEM_NAME_MASK = 0x0F;
inline constexpr UINT8 ACPI_SMALL_ITEM_LENGTH_MASK = 0x07;

inline constexpr UINT8 ACPI_SMALL_IRQ_DESCRIPTOR_NAME = 0x04;
inline constexpr UINT8 ACPI_SMALL_DMA_DESCRIPTOR_NAME = 0x05;
inline constexpr UINT8 ACPI_SMALL_START_DEPENDENT_DESCRIPTOR_NAME = 0x06;
inline constexpr UINT8 ACPI_SMALL_END_DEPENDENT_DESCRIPTOR_NAME = 0x07;
inline constexpr UINT8 ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME = 0x08;
inline constexpr UINT8 ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME = 0x09;
inline constexpr UINT8 ACPI_SMALL_FIXED_DMA_DESCRIPTOR_NAME = 0x0A;
inline constexpr UINT8 ACPI_SMALL_VENDOR_DEFINED_DESCRIPTOR_NAME = 0x0E;
inline constexpr UINT8 ACPI_SMALL_END_TAG_DESCRIPTOR_NAME = 0x0F;

constexpr UINT8 AcpiSmallItemName(UINT8 Byte0) {
  return static_cast<UINT8>((Byte0 >> ACPI_SMALL_ITEM_NAME_SHIFT) & ACPI_SMALL_ITEM_NAME_MASK);
}
constexpr UINT8 AcpiSmallItemLength(UINT8 Byte0) {
  return static_cast<UINT8>(Byte0 & ACPI_SMALL_ITEM_LENGTH_MASK);
}
constexpr UINT8 AcpiSmallItemTag(UINT8 Name, UINT8 Length) {
  return static_cast<UINT8>((Name << ACPI_SMALL_ITEM_NAME_SHIFT) | Length);
}

// Byte 0 of the usual forms of each small item.
inline constexpr UINT8 ACPI_IRQ_NOFLAG_DESCRIPTOR = 0x22;
inline constexpr UINT8 ACPI_IRQ_DESCRIPTOR = 0x23;
inline constexpr UINT8 ACPI_IO_PORT_DESCRIPTOR = 0x47;
inline constexpr UINT8 ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR = 0x4B;
inline constexpr UINT8 ACPI_END_TAG_DESCRIPTOR = 0x79;
static_assert(AcpiSmallItemTag(ACPI_SMALL_IRQ_DESCRIPTOR_NAME, 2) == ACPI_IRQ_NOFLAG_DESCRIPTOR);
static_assert(AcpiSmallItemTag(ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME, 7) == ACPI_IO_PORT_DESCRIPTOR);
static_assert(AcpiSmallItemTag(ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME, 3) ==
              ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR);
static_assert(AcpiSmallItemTag(ACPI_SMALL_END_TAG_DESCRIPTOR_NAME, 1) == ACPI_END_TAG_DESCRIPTOR);

// Large items: byte 0 is bit 7 = 1 and the item name in bits 6:0, then a 16-bit
// body length.
inline constexpr UINT8 ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR = 0x87;
inline constexpr UINT8 ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR = 0x88;
inline constexpr UINT8 ACPI_EXTENDED_INTERRUPT_DESCRIPTOR = 0x89;
inline constexpr UINT8 ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR = 0x8A;
inline constexpr UINT8 ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR = 0x8B;

// Resource types of an address-space descriptor (byte 3).
inline constexpr UINT8 ACPI_ADDRESS_SPACE_TYPE_MEM = 0x00;
inline constexpr UINT8 ACPI_ADDRESS_SPACE_TYPE_IO = 0x01;
inline constexpr UINT8 ACPI_ADDRESS_SPACE_TYPE_BUS = 0x02;

#pragma pack(push, 1)

// IRQ: bit n of the mask set means IRQ n; the information byte is optional.
struct EFI_ACPI_IRQ_DESCRIPTOR {
  UINT8 Header;
  UINT16 Mask;
  UINT8 Information;
};

struct EFI_ACPI_IO_PORT_DESCRIPTOR {
  UINT8 Header;
  UINT8 Information;  // bit 0: 16-bit decode
  UINT16 BaseAddressMin;
  UINT16 BaseAddressMax;
  UINT8 Alignment;
  UINT8 Length;
};

struct EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR {
  UINT8 Header;
  UINT16 BaseAddress;
  UINT8 Length;
};

struct EFI_ACPI_END_TAG_DESCRIPTOR {
  UINT8 Desc;
  UINT8 Checksum;
};

struct EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR {
  UINT8 Desc;
  UINT16 Len;  // body length: 13
  UINT8 ResType;
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT16 AddrSpaceGranularity;
  UINT16 AddrRangeMin;
  UINT16 AddrRangeMax;
  UINT16 AddrTranslationOffset;
  UINT16 AddrLen;
};

struct EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR {
  UINT8 Desc;
  UINT16 Len;  // body length: 23
  UINT8 ResType;
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT32 AddrSpaceGranularity;
  UINT32 AddrRangeMin;
  UINT32 AddrRangeMax;
  UINT32 AddrTranslationOffset;
  UINT32 AddrLen;
};

struct EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR {
  UINT8 Desc;
  UINT16 Len;  // body length: 53
  UINT8 ResType;
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT8 RevisionId;
  UINT8 Reserved;
  UINT64 AddrSpaceGranularity;
  UINT64 AddrRangeMin;
  UINT64 AddrRangeMax;
  UINT64 AddrTranslationOffset;
  UINT64 AddrLen;
  UINT64 TypeSpecificAttribute;
};

// An interrupt table of InterruptTableLength 32-bit interrupt numbers follows the
// flags; the first is declared here.
struct EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR {
  UINT8 Desc;
  UINT16 Len;  // body length: at least 6
  UINT8 InterruptVectorFlags;
  UINT8 InterruptTableLength;
  UINT32 InterruptNumber;
};

struct EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR {
  UINT8 Desc;
  UINT16 Len;  // body length: 43
  UINT8 ResType;
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT64 AddrSpaceGranularity;
  UINT64 AddrRangeMin;
  UINT64 AddrRangeMax;
  UINT64 AddrTranslationOffset;
  UINT64 AddrLen;
};

#pragma pack(pop)

static_assert(sizeof(EFI_ACPI_IRQ_DESCRIPTOR) == 4);
static_assert(offsetof(EFI_ACPI_IRQ_DESCRIPTOR, Mask) == 1);
static_assert(sizeof(EFI_ACPI_IO_PORT_DESCRIPTOR) == 8);
static_assert(offsetof(EFI_ACPI_IO_PORT_DESCRIPTOR, BaseAddressMin) == 2);
static_assert(offsetof(EFI_ACPI_IO_PORT_DESCRIPTOR, BaseAddressMax) == 4);
static_assert(sizeof(EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR) == 4);
static_assert(offsetof(EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR, BaseAddress) == 1);
static_assert(sizeof(EFI_ACPI_END_TAG_DESCRIPTOR) == 2);
static_assert(sizeof(EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR) == 16);
static_assert(offsetof(EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, ResType) == 3);
static_assert(offsetof(EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin) == 8);
static_assert(offsetof(EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, AddrLen) == 14);
static_assert(sizeof(EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR) == 26);
static_assert(offsetof(EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR, ResType) == 3);
static_assert(offsetof(EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin) == 10);
static_assert(offsetof(EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR, AddrLen) == 22);
static_assert(sizeof(EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR) == 56);
static_assert(offsetof(EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR, ResType) == 3);
static_assert(offsetof(EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin) == 16);
static_assert(offsetof(EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR, AddrLen) == 40);
static_assert(sizeof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR) == 9);
static_assert(offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptTableLength) == 4);
static_assert(offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptNumber) == 5);
static_assert(sizeof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR) == 46);
static_assert(offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, ResType) == 3);
static_assert(offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, AddrSpaceGranularity) == 6);
static_assert(offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin) == 14);
static_assert(offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, AddrLen) == 38);
inline constexpr UINT16 ACPI_QWORD_ADDRESS_SPACE_BODY_LENGTH =
    sizeof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR) - 3;
static_assert(ACPI_QWORD_ADDRESS_SPACE_BODY_LENGTH == 43);
