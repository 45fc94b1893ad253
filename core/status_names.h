// Names of the UEFI status codes, for the formatter's %r conversion.
#pragma once

#include "include/uefi/base.h"

// The status code's name ("EFI_NOT_FOUND"), or null when the code has none.
const CHAR8* StatusName(EFI_STATUS Status);
