/*
 * Keeps a short list of pointers to terminal records and a list of port slots. Allocation leaves
 * both zeroed, but 0 is itself a slot number, so ClearTerminalTables must write the empty mark
 * before PortSlotListed is asked. The terminal records themselves are neither allocated nor freed
 * here.
 */
#include "terminal/terminal_table.h"

#include "core/globals.h"
#include "core/inventory.h"
#include "core/memory.h"
#include "include/image_state.h"

IMAGE_STATE TERMINAL_DEVICE** TerminalTable = nullptr;
IMAGE_STATE UINT8* PortSlotList = nullptr;
IMAGE_STATE UINT8 PortSlotCount = 0;

BOOLEAN AllocateTerminalTables() {
  TerminalTable = static_cast<TERMINAL_DEVICE**>(AllocateZeroBuffer(TERMINAL_TABLE_ENTRIES * sizeof(VOID*)));
  PortSlotList = static_cast<UINT8*>(AllocateZeroBuffer(PORT_SLOT_LIST_ENTRIES));
  if (TerminalTable != nullptr && PortSlotList != nullptr) return TRUE;
  // One of the two allocations may have succeeded; the null one is skipped.
  FreeTerminalTables();
  return FALSE;
}

VOID FreeTerminalTables() {
  if (TerminalTable != nullptr) gBS->FreePool(TerminalTable);
  if (PortSlotList != nullptr) gBS->FreePool(PortSlotList);
  // Cleared so that a second call does not free the same buffers again.
  TerminalTable = nullptr;
  PortSlotList = nullptr;
}

VOID ClearTerminalTables() {
  for (UINTN i = 0; i < TERMINAL_TABLE_ENTRIES; i++) TerminalTable[i] = nullptr;
  for (UINTN i = 0; i < PORT_SLOT_LIST_ENTRIES; i++) PortSlotList[i] = NO_PORT_SLOT;
}

UINTN TerminalTableIndex(const TERMINAL_DEVICE* Terminal) {
  UINTN i = 0;
  while (i < TERMINAL_TABLE_ENTRIES && TerminalTable[i] != Terminal) i++;
  return i;
}

VOID EnterTerminalTable(TERMINAL_DEVICE* Terminal) {
  // Looking up null finds the lowest empty entry: with 0 and 2 taken, Free is 1.
  const UINTN Free = TerminalTableIndex(nullptr);
  if (Free < TERMINAL_TABLE_ENTRIES) TerminalTable[Free] = Terminal;
}

VOID SetTerminalTableEntry(UINTN Entry, TERMINAL_DEVICE* Terminal) { TerminalTable[Entry] = Terminal; }

BOOLEAN PortSlotListed(UINT8 PortSlot) {
  for (UINTN i = 0; i < PORT_SLOT_LIST_ENTRIES; i++) {
    if (PortSlotList[i] == PortSlot) return TRUE;
  }
  return FALSE;
}

VOID ListPortSlot(UINT8 PortSlot) {
  if (PortSlotCount < PORT_SLOT_LIST_ENTRIES) PortSlotList[PortSlotCount++] = PortSlot;
}
