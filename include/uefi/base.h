// Base types, status codes and calling convention shared by every UEFI declaration.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every firmware-facing function uses the Microsoft x64 calling convention, in the
// PE32+ image and in the host build alike, so host and image share one ABI.
#define EFIAPI __attribute__((ms_abi))

typedef uint8_t UINT8;
typedef int8_t INT8;
typedef uint16_t UINT16;
typedef int16_t INT16;
typedef uint32_t UINT32;
typedef int32_t INT32;
typedef uint64_t UINT64;
typedef int64_t INT64;
// Fixed at 64 bits rather than following the compiler's own size type, so an EFI_STATUS can carry
// flags in bits 61 to 63 and the table layouts have one size.
typedef uint64_t UINTN;
typedef int64_t INTN;
typedef char CHAR8;
// A distinct C++ type, not an alias of UINT16: u"" literals convert to const CHAR16* directly,
// while a UINT16 pointer needs a cast.
typedef char16_t CHAR16;
// One byte, not a C++ bool, so storing a wider value truncates it: 0x100 becomes FALSE. Test for
// nonzero rather than for equality with TRUE, which matches only 1.
typedef UINT8 BOOLEAN;
typedef void VOID;

typedef UINTN EFI_STATUS;
// Handles and events are both plain VOID*, so the compiler accepts one where the other is meant.
typedef VOID* EFI_HANDLE;
typedef VOID* EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

static_assert(sizeof(UINTN) == 8, "x86-64 only");
static_assert(sizeof(CHAR16) == 2);
static_assert(sizeof(BOOLEAN) == 1);

inline constexpr BOOLEAN TRUE = 1;
inline constexpr BOOLEAN FALSE = 0;

// The first three fields are little-endian integers and Data4 is a byte array in written order. A
// Data1 of 0x7CE88FB3 therefore lies in memory as B3 8F E8 7C, while Data4 is stored exactly as
// listed.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// Status codes. Errors have bit 63 set; warnings do not.
inline constexpr EFI_STATUS EFI_ERROR_BIT = 0x8000000000000000ULL;
// Sets the error bit over a small code: EfiErrorCode(14) gives 0x800000000000000E, which is
// EFI_NOT_FOUND.
constexpr EFI_STATUS EfiErrorCode(UINTN Code) { return EFI_ERROR_BIT | Code; }
// Looks at bit 63 alone, so a warning counts as no error: EFI_WARN_BUFFER_TOO_SMALL (4) yields
// false. Code that must tell a warning from full success has to compare with EFI_SUCCESS.
constexpr bool EFI_ERROR(EFI_STATUS Status) { return (Status & EFI_ERROR_BIT) != 0; }

inline constexpr EFI_STATUS EFI_SUCCESS = 0;

// Warnings and errors number independently: 4 is EFI_WARN_BUFFER_TOO_SMALL, but 4 with the error
// bit is EFI_BAD_BUFFER_SIZE. Compare whole status values, never the low bits alone.
inline constexpr EFI_STATUS EFI_WARN_UNKNOWN_GLYPH = 1;
inline constexpr EFI_STATUS EFI_WARN_DELETE_FAILURE = 2;
inline constexpr EFI_STATUS EFI_WARN_WRITE_FAILURE = 3;
inline constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = 4;
inline constexpr EFI_STATUS EFI_WARN_STALE_DATA = 5;
// Bit 61 is set but bit 63 is clear, so EFI_ERROR still treats these two as warnings.
inline constexpr EFI_STATUS EFI_WARN_INTERRUPT_SOURCE_PENDING = 0x2000000000000000ULL;
inline constexpr EFI_STATUS EFI_WARN_INTERRUPT_SOURCE_QUIESCED = 0x2000000000000001ULL;

inline constexpr EFI_STATUS EFI_LOAD_ERROR = EfiErrorCode(1);
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = EfiErrorCode(2);
inline constexpr EFI_STATUS EFI_UNSUPPORTED = EfiErrorCode(3);
inline constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EfiErrorCode(4);
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EfiErrorCode(5);
inline constexpr EFI_STATUS EFI_NOT_READY = EfiErrorCode(6);
inline constexpr EFI_STATUS EFI_DEVICE_ERROR = EfiErrorCode(7);
inline constexpr EFI_STATUS EFI_WRITE_PROTECTED = EfiErrorCode(8);
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EfiErrorCode(9);
inline constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EfiErrorCode(10);
inline constexpr EFI_STATUS EFI_VOLUME_FULL = EfiErrorCode(11);
inline constexpr EFI_STATUS EFI_NO_MEDIA = EfiErrorCode(12);
inline constexpr EFI_STATUS EFI_MEDIA_CHANGED = EfiErrorCode(13);
inline constexpr EFI_STATUS EFI_NOT_FOUND = EfiErrorCode(14);
inline constexpr EFI_STATUS EFI_ACCESS_DENIED = EfiErrorCode(15);
inline constexpr EFI_STATUS EFI_NO_RESPONSE = EfiErrorCode(16);
inline constexpr EFI_STATUS EFI_NO_MAPPING = EfiErrorCode(17);
inline constexpr EFI_STATUS EFI_TIMEOUT = EfiErrorCode(18);
inline constexpr EFI_STATUS EFI_NOT_STARTED = EfiErrorCode(19);
inline constexpr EFI_STATUS EFI_ALREADY_STARTED = EfiErrorCode(20);
inline constexpr EFI_STATUS EFI_ABORTED = EfiErrorCode(21);
inline constexpr EFI_STATUS EFI_ICMP_ERROR = EfiErrorCode(22);
inline constexpr EFI_STATUS EFI_TFTP_ERROR = EfiErrorCode(23);
inline constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EfiErrorCode(24);
inline constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EfiErrorCode(25);
inline constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EfiErrorCode(26);
inline constexpr EFI_STATUS EFI_CRC_ERROR = EfiErrorCode(27);
inline constexpr EFI_STATUS EFI_END_OF_MEDIA = EfiErrorCode(28);
// Codes 29 and 30 are unassigned; the %r conversion still gives them a name.
inline constexpr EFI_STATUS EFI_UNDEFINED_29 = EfiErrorCode(29);
inline constexpr EFI_STATUS EFI_UNDEFINED_30 = EfiErrorCode(30);
inline constexpr EFI_STATUS EFI_END_OF_FILE = EfiErrorCode(31);
inline constexpr EFI_STATUS EFI_INVALID_LANGUAGE = EfiErrorCode(32);
inline constexpr EFI_STATUS EFI_COMPROMISED_DATA = EfiErrorCode(33);
// Codes with bit 61 set as well (PI-defined).
inline constexpr EFI_STATUS EFI_INTERRUPT_PENDING = 0xA000000000000000ULL;
// The leading 0xA is bits 63 and 61, so EFI_ERROR is true. The low part repeats that of
// EFI_LOAD_ERROR, and only bit 61 tells the two apart.
inline constexpr EFI_STATUS EFI_REQUEST_UNLOAD_IMAGE = 0xA000000000000001ULL;
inline constexpr EFI_STATUS EFI_NOT_AVAILABLE_YET = 0xA000000000000002ULL;
// Codes with bit 62 set as well (database-engine codes).
inline constexpr EFI_STATUS EFI_DBE_EOF = 0xC000000000000001ULL;
inline constexpr EFI_STATUS EFI_DBE_BOF = 0xC000000000000002ULL;

// Task priority levels.
inline constexpr EFI_TPL TPL_APPLICATION = 4;
// A larger number is a higher priority. An event's notification runs only once the current level
// has dropped below the event's own level.
inline constexpr EFI_TPL TPL_CALLBACK = 8;
inline constexpr EFI_TPL TPL_NOTIFY = 16;
inline constexpr EFI_TPL TPL_HIGH_LEVEL = 31;
