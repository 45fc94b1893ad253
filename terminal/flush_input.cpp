// Dropping terminal input that was received but not yet decoded, when the boot
// manager is about to start a boot option, so that keys typed at the firmware's
// menus do not reach the operating system's loader.
#include "core/globals.h"
#include "core/memory.h"
#include "terminal/input/input_polling.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_driver.h"
#include "terminal/terminal_table.h"

namespace {

// Runs at the terminal's input level, so that its 50 ms polls cannot see the rings
// half emptied.
VOID DropUndecodedInput(TERMINAL_DEVICE* Terminal) {
  TPL_GUARD Guard(TPL_NOTIFY);
  FillBytes(Terminal->RawRing, 0, sizeof(Terminal->RawRing));
  FillBytes(Terminal->CharRing, 0, sizeof(Terminal->CharRing));
  Terminal->RawHead = Terminal->RawTail;
  Terminal->CharHead = Terminal->CharTail;
}

}  // namespace

// Keys already decoded stay queued. The flush happens once: the notification
// closes its own event.
VOID EFIAPI FlushTerminalInput(EFI_EVENT Event, VOID*) {
  for (UINTN i = 0; i < TERMINAL_TABLE_ENTRIES; i++) {
    if (TerminalTable[i] != nullptr) DropUndecodedInput(TerminalTable[i]);
  }
  gBS->CloseEvent(Event);
}
