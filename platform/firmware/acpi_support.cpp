#include "platform/firmware/acpi_support.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace host {

namespace {

// Copies the field out because a table need not be aligned for a 32-bit read. The first 8 bytes
// must be readable.
uint32_t TableLength(const VOID* table) {
  uint32_t length;
  std::memcpy(&length, static_cast<const uint8_t*>(table) + AcpiSupport::kLengthOffset, sizeof(length));
  return length;
}

// Sets the checksum byte so that all bytes of the table sum to 0 modulo 256.
void ApplyChecksum(std::vector<uint8_t>& bytes) {
  // Cleared first so that a checksum already in the table does not count in the sum.
  bytes[AcpiSupport::kChecksumOffset] = 0;
  const uint8_t sum = std::accumulate(bytes.begin(), bytes.end(), uint8_t{0},
                                      [](uint8_t total, uint8_t byte) { return static_cast<uint8_t>(total + byte); });
  // A sum of 0x30 stores 0xD0; a sum of 0 gives 0x100, which narrows to 0.
  bytes[AcpiSupport::kChecksumOffset] = static_cast<uint8_t>(0x100 - sum);
}

}  // namespace

AcpiSupport::AcpiSupport(EFI_BOOT_SERVICES* bs) : bs_(bs) {
  interface_.protocol.GetAcpiTable = GetAcpiTable;
  interface_.protocol.SetAcpiTable = SetAcpiTable;
  interface_.protocol.PublishTables = PublishTables;
  interface_.owner = this;
}

// The installed interface lies inside this object, so it has to leave the handle database first,
// while bs_ still works.
AcpiSupport::~AcpiSupport() { Uninstall(); }

EFI_STATUS AcpiSupport::Install() {
  return bs_->InstallMultipleProtocolInterfaces(&handle_, &gEfiAcpiSupportProtocolGuid, &interface_.protocol, nullptr);
}

EFI_STATUS AcpiSupport::Uninstall() {
  if (handle_ == nullptr) return EFI_SUCCESS;
  const EFI_STATUS status =
      bs_->UninstallMultipleProtocolInterfaces(handle_, &gEfiAcpiSupportProtocolGuid, &interface_.protocol, nullptr);
  // The handle is kept on failure, so a later call can try again.
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

// The first match in list order wins. The pointer is good until the list next changes.
const AcpiSupport::Table* AcpiSupport::Find(std::string_view signature) const {
  for (const Table& table : tables_) {
    if (table.bytes.size() >= signature.size() &&
        std::equal(signature.begin(), signature.end(), table.bytes.begin())) {
      return &table;
    }
  }
  return nullptr;
}

std::vector<AcpiSupport::Table>::iterator AcpiSupport::FindHandle(UINTN handle) {
  return std::find_if(tables_.begin(), tables_.end(), [handle](const Table& t) { return t.handle == handle; });
}

// Works because protocol is the first member of Interface, so both have the same address.
AcpiSupport& AcpiSupport::From(EFI_ACPI_SUPPORT_PROTOCOL* This) { return *reinterpret_cast<Interface*>(This)->owner; }

EFI_STATUS EFIAPI AcpiSupport::GetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL* This, INTN Index, VOID** Table,
                                            EFI_ACPI_TABLE_VERSION* Version, UINTN* Handle) {
  AcpiSupport& self = From(This);
  if (Table == nullptr || Version == nullptr || Handle == nullptr || Index < 0) return EFI_INVALID_PARAMETER;
  if (static_cast<size_t>(Index) >= self.tables_.size()) return EFI_NOT_FOUND;
  // The caller gets a pointer into the stored bytes, which ends when this table is replaced or
  // removed.
  AcpiSupport::Table& entry = self.tables_[static_cast<size_t>(Index)];
  *Table = entry.bytes.data();
  *Version = entry.version;
  *Handle = entry.handle;
  return EFI_SUCCESS;
}

// With *Handle 0 a table is added and its new handle returned; with a known handle
// the table is replaced, or removed when Table is null.
EFI_STATUS EFIAPI AcpiSupport::SetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL* This, VOID* Table, BOOLEAN Checksum,
                                            EFI_ACPI_TABLE_VERSION Version, UINTN* Handle) {
  AcpiSupport& self = From(This);
  ++self.set_calls_;
  if (EFI_ERROR(self.set_failure_)) return self.set_failure_;
  return self.Set(Table, Checksum != FALSE, Version, Handle);
}

EFI_STATUS AcpiSupport::Set(const VOID* table, bool checksum, EFI_ACPI_TABLE_VERSION version, UINTN* handle) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  if (table == nullptr) {
    auto found = FindHandle(*handle);
    if (*handle == 0 || found == tables_.end()) return EFI_INVALID_PARAMETER;
    tables_.erase(found);
    return EFI_SUCCESS;
  }
  const uint32_t length = TableLength(table);
  if (length < kHeaderLength) return EFI_INVALID_PARAMETER;
  const auto* bytes = static_cast<const uint8_t*>(table);
  Table copy{0, version, checksum, std::vector<uint8_t>(bytes, bytes + length), bytes[kChecksumOffset]};
  if (checksum) ApplyChecksum(copy.bytes);

  if (*handle == 0) {
    copy.handle = next_handle_++;
    *handle = copy.handle;
    tables_.push_back(std::move(copy));
    return EFI_SUCCESS;
  }
  auto found = FindHandle(*handle);
  if (found == tables_.end()) return EFI_INVALID_PARAMETER;
  copy.handle = *handle;
  *found = std::move(copy);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AcpiSupport::PublishTables(EFI_ACPI_SUPPORT_PROTOCOL* This, EFI_ACPI_TABLE_VERSION) {
  ++From(This).publish_calls_;
  return EFI_SUCCESS;
}

}  // namespace host
