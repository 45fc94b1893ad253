// Tables the terminal driver shares between its ports, and the functions that change
// them: the entry allocates both, they live as long as the image, and only the
// binding enters terminals and port slots. The repaint, the input flush and the
// key-notification polling read TerminalTable.
#pragma once

#include "include/uefi/base.h"

struct TERMINAL_DEVICE;

inline constexpr UINTN TERMINAL_TABLE_ENTRIES = 4;
inline constexpr UINTN PORT_SLOT_LIST_ENTRIES = 4;

// Live terminals: a started terminal takes the lowest null entry.
extern TERMINAL_DEVICE** TerminalTable;
// Port slots whose first start has run the serial console table step; 0xFF marks an empty entry.
extern UINT8* PortSlotList;
// Entries of PortSlotList in use.
extern UINT8 PortSlotCount;

// Allocates both tables (each is tried); FALSE when either could not be, and then
// neither is kept.
BOOLEAN AllocateTerminalTables();
// Frees whichever of the tables exists.
VOID FreeTerminalTables();
// Empties both tables: no terminal, no port slot.
VOID ClearTerminalTables();

// The TerminalTable entry that holds the record, or TERMINAL_TABLE_ENTRIES.
UINTN TerminalTableIndex(const TERMINAL_DEVICE* Terminal);
// A started terminal takes the lowest null entry; a fifth is not listed, and works
// all the same.
VOID EnterTerminalTable(TERMINAL_DEVICE* Terminal);
// Sets one entry (below TERMINAL_TABLE_ENTRIES) to Terminal or to null.
VOID SetTerminalTableEntry(UINTN Entry, TERMINAL_DEVICE* Terminal);

// The slot's first start has been listed.
BOOLEAN PortSlotListed(UINT8 PortSlot);
// Lists the slot while PortSlotList has room.
VOID ListPortSlot(UINT8 PortSlot);
