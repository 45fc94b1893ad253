/*
 * Fetches an ACPI table from the firmware's ACPI support protocol and turns an SPCR table into
 * readable text. FindAcpiTable returns a copy of the bytes; SpcrSummary gives such bytes to
 * DescribeSpcr for the labelled fields and to HexLines for the raw dump. DescribeSpcr takes the
 * checksum verdict from ChecksumHolds and the rate from BaudRateOf. No state is kept between
 * calls, and only FindAcpiTable needs the firmware.
 */
#include "tools/console/spcr_summary.h"

#include <cstdio>
#include <cstring>

#include "include/acpi/spcr.h"
#include "include/uefi/acpi_support.h"
#include "tools/console/options.h"

namespace console {

namespace {

// The value arrives as unsigned long long, so the format must hold exactly one conversion with the
// ll length, even for a byte. Results over 63 characters are cut.
std::string Format(const char* format, unsigned long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Reads a fixed-width field that need not end in a zero byte: it stops at the first zero or after
// n bytes. Unprintable bytes become dots, so 41 42 01 00 gives "AB.".
std::string Text(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && bytes[i] != 0; ++i) out += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '.';
  return out;
}

std::string Named(uint8_t value, std::initializer_list<std::pair<uint8_t, const char*>> names) {
  for (const auto& [v, name] : names) {
    if (v == value) return name;
  }
  // A value without a name stays visible as a number: 7 gives "0x07".
  return Format("0x%02llX", value);
}

std::string AddressSpace(uint8_t id) {
  return Named(id, {{EFI_ACPI_SYSTEM_MEMORY, "memory"}, {EFI_ACPI_SYSTEM_IO, "I/O"},
                    {EFI_ACPI_PCI_CONFIGURATION_SPACE, "PCI configuration"}});
}

// The names of the bits that are set, or "none".
std::string BitNames(uint8_t bits, std::initializer_list<std::pair<uint8_t, const char*>> names) {
  std::string out;
  for (const auto& [bit, name] : names) {
    if (bits & bit) out += std::string(out.empty() ? "" : " ") + name;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::optional<std::vector<uint8_t>> FindAcpiTable(EFI_BOOT_SERVICES* bs, const char signature[4]) {
  VOID* interface = nullptr;
  // A missing protocol gives the same empty result as a missing table.
  if (EFI_ERROR(bs->LocateProtocol(&gEfiAcpiSupportProtocolGuid, nullptr, &interface))) return std::nullopt;
  auto* acpi = static_cast<EFI_ACPI_SUPPORT_PROTOCOL*>(interface);
  // The number of tables is not known beforehand; the first index GetAcpiTable refuses ends the
  // search. The first table with a matching signature wins.
  for (INTN index = 0;; ++index) {
    VOID* table = nullptr;
    EFI_ACPI_TABLE_VERSION version = 0;
    UINTN handle = 0;
    if (EFI_ERROR(acpi->GetAcpiTable(acpi, index, &table, &version, &handle))) return std::nullopt;
    const auto* header = static_cast<const EFI_ACPI_DESCRIPTION_HEADER*>(table);
    if (std::memcmp(&header->Signature, signature, 4) != 0) continue;
    const auto* bytes = static_cast<const uint8_t*>(table);
    // Length counts the header too, so this copies the whole table. The copy does not depend on
    // the firmware's memory afterwards.
    return std::vector<uint8_t>(bytes, bytes + header->Length);
  }
}

// True when the header's Length equals the bytes at hand and all bytes, the checksum included, add
// up to 0 modulo 256. A sum of 0x300 holds, 0x301 leaves 1 and does not.
bool ChecksumHolds(const std::vector<uint8_t>& table) {
  if (table.size() < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) return false;
  EFI_ACPI_DESCRIPTION_HEADER header;
  std::memcpy(&header, table.data(), sizeof header);
  if (header.Length != table.size()) return false;
  uint8_t sum = 0;
  for (uint8_t b : table) sum = static_cast<uint8_t>(sum + b);
  return sum == 0;
}

std::vector<SpcrField> DescribeSpcr(const std::vector<uint8_t>& table) {
  EFI_ACPI_SPCR_TABLE t;
  // A table too short for the structure gives no fields, and SpcrSummary then shows just its
  // heading and the hex lines. Bytes beyond the structure are ignored here.
  if (table.size() < sizeof t) return {};
  // Copied into a local structure because the byte vector promises no alignment for it.
  std::memcpy(&t, table.data(), sizeof t);
  const EFI_ACPI_DESCRIPTION_HEADER& h = t.Header;
  // Code 0 stands for the port's default rate, for which BaudRateOf returns 0; the field then
  // reads "as is (code 0)".
  const uint32_t baud = BaudRateOf(t.BaudRate);
  // The order here is the order of the printed lines. A PCI device is written in hex as
  // bus:device.function, so bus 0, device 31, function 3 reads "00:1F.3".
  return {
      {"Signature", Text(reinterpret_cast<const uint8_t*>(&h.Signature), 4)},
      {"Length", std::to_string(h.Length)},
      {"Revision", std::to_string(h.Revision)},
      {"Checksum", Format("0x%02llX", h.Checksum) + (ChecksumHolds(table) ? " (holds)" : " (WRONG)")},
      {"OEM", Text(h.OemId, sizeof h.OemId) + " / " + Text(reinterpret_cast<const uint8_t*>(&h.OemTableId), 8)},
      {"Interface type", Named(t.InterfaceType, {{EFI_ACPI_SPCR_INTERFACE_TYPE_16550, "16550"},
                                                  {EFI_ACPI_SPCR_INTERFACE_TYPE_16450, "16450"}})},
      {"Base address", AddressSpace(t.BaseAddress.AddressSpaceId) + Format(" 0x%llX", t.BaseAddress.Address) +
                           Format(", %llu-bit", t.BaseAddress.RegisterBitWidth)},
      {"Interrupt type", BitNames(t.InterruptType, {{EFI_ACPI_SPCR_INTERRUPT_TYPE_8259, "8259"},
                                                     {EFI_ACPI_SPCR_INTERRUPT_TYPE_APIC, "APIC"},
                                                     {EFI_ACPI_SPCR_INTERRUPT_TYPE_SAPIC, "SAPIC"}})},
      {"IRQ", std::to_string(t.Irq)},
      {"Global system interrupt", std::to_string(t.GlobalSystemInterrupt)},
      {"Baud rate", (baud ? std::to_string(baud) : std::string("as is")) + Format(" (code %llu)", t.BaudRate)},
      {"Parity", t.Parity == EFI_ACPI_SPCR_PARITY_NO_PARITY ? "none" : Format("%llu", t.Parity)},
      {"Stop bits", std::to_string(t.StopBits)},
      {"Flow control", BitNames(t.FlowControl, {{EFI_ACPI_SPCR_FLOW_CONTROL_DCD, "DCD"},
                                                {EFI_ACPI_SPCR_FLOW_CONTROL_RTS_CTS, "RTS/CTS"},
                                                {EFI_ACPI_SPCR_FLOW_CONTROL_XON_XOFF, "XON/XOFF"}})},
      {"Terminal type", Named(t.TerminalType, {{EFI_ACPI_SPCR_TERMINAL_TYPE_VT100, "VT100"},
                                               {EFI_ACPI_SPCR_TERMINAL_TYPE_VT100_PLUS, "VT100+"},
                                               {EFI_ACPI_SPCR_TERMINAL_TYPE_VT_UTF8, "VT-UTF8"},
                                               {EFI_ACPI_SPCR_TERMINAL_TYPE_ANSI, "PC-ANSI"}})},
      {"PCI device", t.PciDeviceId == EFI_ACPI_SPCR_NO_PCI_ID
                         ? std::string("none")
                         : Format("%02llX:", t.PciBusNumber) + Format("%02llX.", t.PciDeviceNumber) +
                               Format("%llu", t.PciFunctionNumber)},
  };
}

// per_line must not be 0, or the offset would never advance. With 40 bytes and 16 per line the
// offsets are 0000, 0010 and 0020, and the last line holds 8 bytes.
std::vector<std::string> HexLines(const std::vector<uint8_t>& bytes, size_t per_line) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size(); at += per_line) {
    std::string line = Format("%04llX ", at);
    for (size_t i = at; i < at + per_line && i < bytes.size(); ++i) line += Format(" %02llX", bytes[i]);
    lines.push_back(line);
  }
  return lines;
}

std::string SpcrSummary(const std::vector<uint8_t>& table) {
  std::string out = "SPCR table handed to the ACPI support protocol, " + std::to_string(table.size()) + " bytes:\n";
  for (const SpcrField& f : DescribeSpcr(table)) out += "  " + f.label + ": " + f.value + "\n";
  for (const std::string& line : HexLines(table, 16)) out += "  " + line + "\n";
  return out;
}

}  // namespace console
