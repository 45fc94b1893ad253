// The Super I/O protocol of platforms built to the PI specification: the Super I/O
// driver installs one instance on the handle of every device of the chip (a UART, a
// keyboard controller, ...), beside the device's path. Resources are ACPI resource
// descriptors, one after another in memory and ended by an end tag.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gEfiSioProtocolGuid = {
    0x215FDD18, 0xBD50, 0x4FEB, {0x89, 0x0B, 0x58, 0xCA, 0x0B, 0x47, 0x39, 0xE9}};

// Byte 0 of an ACPI small resource descriptor: the body length in bits 2:0, the item
// name in bits 6:3, bit 7 clear.
union ACPI_SMALL_RESOURCE_HEADER {
  UINT8 Byte;
  struct {
    UINT8 Length : 3;
    UINT8 Name : 4;
    UINT8 Type : 1;
  } Bits;
};

#pragma pack(push, 1)
// The three header bytes of an ACPI large resource descriptor: the item name in bits
// 6:0 of byte 0, bit 7 set, then the body length.
struct ACPI_LARGE_RESOURCE_HEADER {
  union {
    ACPI_SMALL_RESOURCE_HEADER Header;
    struct {
      UINT8 Name : 7;
      UINT8 Type : 1;
    } Bits;
  };
  UINT16 Length;
};
#pragma pack(pop)

static_assert(sizeof(ACPI_SMALL_RESOURCE_HEADER) == 1);
static_assert(sizeof(ACPI_LARGE_RESOURCE_HEADER) == 3);
static_assert(offsetof(ACPI_LARGE_RESOURCE_HEADER, Length) == 1);

// The first descriptor of a resource list, seen as bytes or as either header.
union ACPI_RESOURCE_HEADER_PTR {
  UINT8* Byte;
  ACPI_SMALL_RESOURCE_HEADER* SmallHeader;
  ACPI_LARGE_RESOURCE_HEADER* LargeHeader;
};
static_assert(sizeof(ACPI_RESOURCE_HEADER_PTR) == 8);

// One step of Modify: Register = (Register & AndMask) | OrMask.
struct EFI_SIO_REGISTER_MODIFY {
  UINT8 Register;
  UINT8 AndMask;
  UINT8 OrMask;
};
static_assert(sizeof(EFI_SIO_REGISTER_MODIFY) == 3);
static_assert(offsetof(EFI_SIO_REGISTER_MODIFY, AndMask) == 1);
static_assert(offsetof(EFI_SIO_REGISTER_MODIFY, OrMask) == 2);

struct EFI_SIO_PROTOCOL;

// Reads or writes one configuration register of the chip; ExitCfgMode leaves the
// chip's configuration mode afterwards.
typedef EFI_STATUS(EFIAPI* EFI_SIO_REGISTER_ACCESS)(const EFI_SIO_PROTOCOL* This, BOOLEAN Write,
                                                    BOOLEAN ExitCfgMode, UINT8 Register, UINT8* Value);
// The resources the device uses now. The list belongs to the Super I/O driver.
typedef EFI_STATUS(EFIAPI* EFI_SIO_GET_RESOURCES)(const EFI_SIO_PROTOCOL* This,
                                                  ACPI_RESOURCE_HEADER_PTR* ResourceList);
// Programs the device with the given resources.
typedef EFI_STATUS(EFIAPI* EFI_SIO_SET_RESOURCES)(const EFI_SIO_PROTOCOL* This,
                                                  ACPI_RESOURCE_HEADER_PTR ResourceList);
// The combinations of resources the device could be given.
typedef EFI_STATUS(EFIAPI* EFI_SIO_POSSIBLE_RESOURCES)(const EFI_SIO_PROTOCOL* This,
                                                       ACPI_RESOURCE_HEADER_PTR* ResourceCollection);
// Applies NumberOfCommands register changes, in order.
typedef EFI_STATUS(EFIAPI* EFI_SIO_MODIFY)(const EFI_SIO_PROTOCOL* This, const EFI_SIO_REGISTER_MODIFY* Command,
                                           UINTN NumberOfCommands);

struct EFI_SIO_PROTOCOL {
  EFI_SIO_REGISTER_ACCESS RegisterAccess;
  EFI_SIO_GET_RESOURCES GetResources;
  EFI_SIO_SET_RESOURCES SetResources;
  EFI_SIO_POSSIBLE_RESOURCES PossibleResources;
  EFI_SIO_MODIFY Modify;
};
static_assert(offsetof(EFI_SIO_PROTOCOL, RegisterAccess) == 0x00);
static_assert(offsetof(EFI_SIO_PROTOCOL, GetResources) == 0x08);
static_assert(offsetof(EFI_SIO_PROTOCOL, SetResources) == 0x10);
static_assert(offsetof(EFI_SIO_PROTOCOL, PossibleResources) == 0x18);
static_assert(offsetof(EFI_SIO_PROTOCOL, Modify) == 0x20);
static_assert(sizeof(EFI_SIO_PROTOCOL) == 0x28);
