// Tables the terminal driver shares between its ports. The entry allocates both;
// they live as long as the image.
#pragma once

#include "include/uefi/base.h"

struct TERMINAL_DEVICE;

inline constexpr UINTN TERMINAL_TABLE_ENTRIES = 4;
inline constexpr UINTN PORT_SLOT_LIST_ENTRIES = 4;

// Live terminals: a started terminal takes the lowest null entry.
extern TERMINAL_DEVICE** TerminalTable;
// Port slots whose first start has run the serial console table step; 0xFF marks an empty entry.
extern UINT8* PortSlotList;
