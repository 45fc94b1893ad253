// The platform's ACPI support protocol, through which drivers add ACPI tables.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gEfiAcpiSupportProtocolGuid = {
    0xDBFF9D55, 0x89B7, 0x46DA, {0xBD, 0xDF, 0x67, 0x7D, 0x3D, 0xC0, 0x24, 0x1D}};

// The ACPI versions whose table sets a table is added to (bit mask).
typedef UINT32 EFI_ACPI_TABLE_VERSION;
inline constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_NONE = 0x01;
inline constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_1_0B = 0x02;
inline constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_2_0 = 0x04;
inline constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_3_0 = 0x08;
inline constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_4_0 = 0x10;
inline constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_5_0 = 0x20;

struct EFI_ACPI_SUPPORT_PROTOCOL {
  EFI_STATUS(EFIAPI* GetAcpiTable)(EFI_ACPI_SUPPORT_PROTOCOL* This, INTN Index, VOID** Table,
                                   EFI_ACPI_TABLE_VERSION* Version, UINTN* Handle);
  // Adds (with *Handle 0), replaces or (with a null Table) removes a table. The
  // protocol keeps its own copy; with Checksum TRUE it computes the table's checksum.
  EFI_STATUS(EFIAPI* SetAcpiTable)(EFI_ACPI_SUPPORT_PROTOCOL* This, VOID* Table,
                                   BOOLEAN Checksum, EFI_ACPI_TABLE_VERSION Version,
                                   UINTN* Handle);
  EFI_STATUS(EFIAPI* PublishTables)(EFI_ACPI_SUPPORT_PROTOCOL* This,
                                    EFI_ACPI_TABLE_VERSION Version);
};
static_assert(offsetof(EFI_ACPI_SUPPORT_PROTOCOL, SetAcpiTable) == 0x08);
static_assert(offsetof(EFI_ACPI_SUPPORT_PROTOCOL, PublishTables) == 0x10);
static_assert(sizeof(EFI_ACPI_SUPPORT_PROTOCOL) == 0x18);
