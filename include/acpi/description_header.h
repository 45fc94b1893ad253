// The header every ACPI system description table starts with.
#pragma once

#include "include/uefi/base.h"

#pragma pack(push, 1)

struct EFI_ACPI_DESCRIPTION_HEADER {
  UINT32 Signature;
  UINT32 Length;  // whole table, header included
  UINT8 Revision;
  UINT8 Checksum;  // makes all bytes of the table sum to 0 modulo 256
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
};

#pragma pack(pop)

static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, Checksum) == 9);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemId) == 10);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemTableId) == 16);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemRevision) == 24);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, CreatorId) == 28);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, CreatorRevision) == 32);

// A four-character table signature or creator ID as it lies in memory.
constexpr UINT32 AcpiSignature32(char A, char B, char C, char D) {
  return static_cast<UINT32>(static_cast<UINT8>(A)) |
         (static_cast<UINT32>(static_cast<UINT8>(B)) << 8) |
         (static_cast<UINT32>(static_cast<UINT8>(C)) << 16) |
         (static_cast<UINT32>(static_cast<UINT8>(D)) << 24);
}
