// The runtime-services table: time, variables, reset and capsules.
#pragma once

#include "include/uefi/base.h"

// Lays out the table of firmware services that stay available after the operating system takes
// over, and the records passed through it. Callers reach clock, variables and reset through
// function pointers whose order after the header is fixed by the firmware interface; unused
// entries remain as plain pointers so that later ones keep their offsets. The signature reads as
// its text in memory because its low byte, 0x52, is the letter R.
inline constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544E5552ULL;  // "RUNTSERV"

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  // Fills offset 7, so Nanosecond lands on 8.
  UINT8 Pad1;
  UINT32 Nanosecond;
  // Minutes from UTC, -1440 to 1440, or 2047 when the zone is unspecified.
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};
// Nine bytes of fields round up to 12 because of the UINT32 alignment.
static_assert(sizeof(EFI_TIME_CAPABILITIES) == 12);

enum EFI_RESET_TYPE : UINT32 {
  EfiResetCold = 0,
  EfiResetWarm = 1,
  EfiResetShutdown = 2,
  EfiResetPlatformSpecific = 3,
};
static_assert(sizeof(EFI_RESET_TYPE) == 4);

// Variable attributes.
inline constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x00000001;
inline constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
// Valid only together with EFI_VARIABLE_BOOTSERVICE_ACCESS.
inline constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;
inline constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x00000008;
inline constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x00000010;
inline constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x00000020;
inline constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x00000040;
inline constexpr UINT32 EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS = 0x00000080;

// Variable names, vendor GUIDs and the data written are inputs the callee never
// changes; they are const here so that string literals, constant GUIDs and constant
// buffers can be passed directly.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;

  // Time.
  EFI_STATUS(EFIAPI* GetTime)(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
  EFI_STATUS(EFIAPI* SetTime)(EFI_TIME* Time);
  EFI_STATUS(EFIAPI* GetWakeupTime)(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time);
  EFI_STATUS(EFIAPI* SetWakeupTime)(BOOLEAN Enable, EFI_TIME* Time);

  // Virtual memory (not used by boot-service drivers).
  VOID* SetVirtualAddressMap;
  EFI_STATUS(EFIAPI* ConvertPointer)(UINTN DebugDisposition, VOID** Address);

  // Variables.
  EFI_STATUS(EFIAPI* GetVariable)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                  UINT32* Attributes, UINTN* DataSize, VOID* Data);
  // Walks the store: start with an empty name, then pass back each name and GUID received until
  // EFI_NOT_FOUND. VariableNameSize counts bytes and returns the needed size when the buffer is
  // too small.
  EFI_STATUS(EFIAPI* GetNextVariableName)(UINTN* VariableNameSize, CHAR16* VariableName,
                                          EFI_GUID* VendorGuid);
  // A DataSize of zero deletes the variable, unless an append is requested.
  EFI_STATUS(EFIAPI* SetVariable)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                  UINT32 Attributes, UINTN DataSize, const VOID* Data);

  // Miscellaneous.
  EFI_STATUS(EFIAPI* GetNextHighMonotonicCount)(UINT32* HighCount);
  // Has no status to return, since a reset does not come back to the caller.
  VOID(EFIAPI* ResetSystem)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                            VOID* ResetData);

  // Capsules (not used here).
  VOID* UpdateCapsule;
  VOID* QueryCapsuleCapabilities;

  // Variable store information.
  EFI_STATUS(EFIAPI* QueryVariableInfo)(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                        UINT64* RemainingVariableStorageSize,
                                        UINT64* MaximumVariableSize);
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 0x18);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 0x38);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x48);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetNextVariableName) == 0x50);
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x58);
static_assert(offsetof(EFI_RUNTIME_SERVICES, ResetSystem) == 0x68);
// The two capsule slots at 0x70 and 0x78 keep this entry at 0x80.
static_assert(offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 0x80);
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x88);
