// Names of the UEFI status codes, for the formatter's %r conversion.
#include "core/status_names.h"

namespace {

// Turns a status code into its name by walking two parallel sequences in step. The rows below are
// the source. They are measured first, then packed at compile time into one array of codes and one
// run of NUL-ended names, and the lookup reads only that packed form. Sizing, packing and lookup
// share one rule: name number i belongs to code number i.
struct STATUS_NAME {
  EFI_STATUS Status;
  const CHAR8* Name;
};

// A new code needs only a row here, since the count and the pool size are derived from the rows.
// Order does not affect correctness, but if two rows held the same code, the lookup would return
// the earlier name.
constexpr STATUS_NAME StatusNames[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
    {EFI_WARN_INTERRUPT_SOURCE_PENDING, "EFI_WARN_INTERRUPT_SOURCE_PENDING"},
    {EFI_WARN_INTERRUPT_SOURCE_QUIESCED, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
    {EFI_UNDEFINED_29, "EFI_UNDEFINED_29"},
    {EFI_UNDEFINED_30, "EFI_UNDEFINED_30"},
    {EFI_INTERRUPT_PENDING, "EFI_INTERRUPT_PENDING"},
    {EFI_REQUEST_UNLOAD_IMAGE, "EFI_REQUEST_UNLOAD_IMAGE"},
    {EFI_NOT_AVAILABLE_YET, "EFI_NOT_AVAILABLE_YET"},
    {EFI_DBE_EOF, "EFI_DBE_EOF"},
    {EFI_DBE_BOF, "EFI_DBE_BOF"},
};

constexpr UINTN kStatusCount = sizeof(StatusNames) / sizeof(StatusNames[0]);

constexpr UINTN NameLength(const CHAR8* Name) {
  UINTN Length = 0;
  while (Name[Length] != '\0') Length++;
  return Length;
}

// The extra 1 is room for each NUL: "EFI_SUCCESS" has 11 characters and takes 12 bytes, so the
// second name starts at offset 12.
constexpr UINTN NamePoolSize() {
  UINTN Size = 0;
  for (const STATUS_NAME& Entry : StatusNames) Size += NameLength(Entry.Name) + 1;
  return Size;
}

// The table as the image keeps it: the codes in one array, and the names one after
// the other, each ended by its NUL, in the same order. Built at compile time, so the
// image holds neither pointers nor padding for the names.
struct STATUS_NAME_TABLE {
  EFI_STATUS Codes[kStatusCount];
  CHAR8 Names[NamePoolSize()];
};

constexpr STATUS_NAME_TABLE BuildStatusNameTable() {
  // The braces zero the whole table, because a constant expression may not yield an object with
  // uninitialised elements.
  STATUS_NAME_TABLE Table{};
  // Runs on across all names without a reset and ends equal to NamePoolSize(). A mismatch that
  // wrote past the array would stop the build, as this is evaluated at compile time.
  UINTN At = 0;
  for (UINTN i = 0; i < kStatusCount; i++) {
    Table.Codes[i] = StatusNames[i].Status;
    for (const CHAR8* c = StatusNames[i].Name; *c != '\0'; c++) Table.Names[At++] = *c;
    Table.Names[At++] = '\0';
  }
  return Table;
}

constexpr STATUS_NAME_TABLE StatusNameTable = BuildStatusNameTable();

}  // namespace

const CHAR8* StatusName(EFI_STATUS Status) {
  const CHAR8* Name = StatusNameTable.Names;
  for (UINTN i = 0; i < kStatusCount; i++) {
    // Tested before the skip, while Name still points at the start of name i. The result points
    // into the constant table, so the caller must not free it.
    if (StatusNameTable.Codes[i] == Status) return Name;
    // The increment also applies to the NUL, which leaves Name on the next name's first character.
    // After the last row it is one past the array and is not read again.
    while (*Name++ != '\0') {
    }
  }
  return nullptr;
}
