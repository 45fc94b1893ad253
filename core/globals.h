// The firmware's service tables, captured once by the entry and read everywhere.
#pragma once

#include "include/uefi/system_table.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;
