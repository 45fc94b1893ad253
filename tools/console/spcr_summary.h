// The SPCR table as the operating system would get it, put into words: its fields
// decoded, its bytes in hex, and whether its checksum holds. Read through the ACPI
// support protocol, as any firmware component could.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "include/uefi/boot_services.h"

namespace console {

struct SpcrField {
  std::string label;
  std::string value;
};

// The table with this signature among those the ACPI support protocol holds.
std::optional<std::vector<uint8_t>> FindAcpiTable(EFI_BOOT_SERVICES* bs, const char signature[4]);

// All bytes sum to 0 modulo 256, and the length field matches.
bool ChecksumHolds(const std::vector<uint8_t>& table);
// The fields of an SPCR table, header first; nothing for a table too short to be one.
std::vector<SpcrField> DescribeSpcr(const std::vector<uint8_t>& table);
// Lines of up to `per_line` bytes: "0000  53 50 43 52 ...".
std::vector<std::string> HexLines(const std::vector<uint8_t>& bytes, size_t per_line);
// The whole summary, as `spcr` and the boot report print it.
std::string SpcrSummary(const std::vector<uint8_t>& table);

}  // namespace console
