// The firmware's service tables, captured once by the entry and read everywhere.
#pragma once

#include "include/uefi/system_table.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// Takes the image handle and the tables from the entry's arguments; a later call
// leaves the first capture as it is.
VOID CaptureServiceTables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
