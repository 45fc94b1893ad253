// The platform's ACPI support driver as far as drivers see it: the protocol through
// which they add ACPI tables. It keeps its own copy of every table added, computes a
// table's checksum when asked to, and hands out a handle per table; tests read the
// tables it holds. It can be installed at any time, also after the terminals started.
// It must go before its Platform.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "include/uefi/acpi_support.h"
#include "include/uefi/boot_services.h"

namespace host {

class AcpiSupport {
 public:
  struct Table {
    UINTN handle;
    EFI_ACPI_TABLE_VERSION version;
    bool checksum_asked;
    std::vector<uint8_t> bytes;  // as the protocol keeps it, checksum included
    uint8_t checksum_given;      // the checksum byte as the caller handed the table over
  };

  // The ACPI description header every table starts with.
  static constexpr size_t kHeaderLength = 36;
  static constexpr size_t kLengthOffset = 4;
  static constexpr size_t kChecksumOffset = 9;

  explicit AcpiSupport(EFI_BOOT_SERVICES* bs);
  ~AcpiSupport();
  AcpiSupport(const AcpiSupport&) = delete;
  AcpiSupport& operator=(const AcpiSupport&) = delete;

  EFI_STATUS Install();
  EFI_STATUS Uninstall();
  EFI_HANDLE Handle() const { return handle_; }
  EFI_ACPI_SUPPORT_PROTOCOL* Protocol() { return &interface_.protocol; }

  // Makes every SetAcpiTable call fail with this status (EFI_SUCCESS: none fails).
  void FailSetAcpiTable(EFI_STATUS status) { set_failure_ = status; }

  const std::vector<Table>& Tables() const { return tables_; }
  // The table with this four-character signature, or null.
  const Table* Find(std::string_view signature) const;
  size_t SetAcpiTableCalls() const { return set_calls_; }
  size_t PublishTablesCalls() const { return publish_calls_; }

 private:
  struct Interface {
    EFI_ACPI_SUPPORT_PROTOCOL protocol;  // first: the interface pointer is the record
    AcpiSupport* owner;
  };
  static AcpiSupport& From(EFI_ACPI_SUPPORT_PROTOCOL* This);
  static EFI_STATUS EFIAPI GetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL* This, INTN Index, VOID** Table,
                                        EFI_ACPI_TABLE_VERSION* Version, UINTN* Handle);
  static EFI_STATUS EFIAPI SetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL* This, VOID* Table, BOOLEAN Checksum,
                                        EFI_ACPI_TABLE_VERSION Version, UINTN* Handle);
  static EFI_STATUS EFIAPI PublishTables(EFI_ACPI_SUPPORT_PROTOCOL* This, EFI_ACPI_TABLE_VERSION Version);

  EFI_STATUS Set(const VOID* table, bool checksum, EFI_ACPI_TABLE_VERSION version, UINTN* handle);
  std::vector<Table>::iterator FindHandle(UINTN handle);

  EFI_BOOT_SERVICES* bs_;
  Interface interface_;
  EFI_HANDLE handle_ = nullptr;
  std::vector<Table> tables_;
  UINTN next_handle_ = 1;
  EFI_STATUS set_failure_ = EFI_SUCCESS;
  size_t set_calls_ = 0;
  size_t publish_calls_ = 0;
};

}  // namespace host
