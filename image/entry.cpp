// The image's entry: captures the firmware's tables, registers the serial and the
// terminal driver, allocates the tables the terminal driver shares between its ports,
// and puts the serial port inventory into its state for this boot.
#include "core/build_options.h"
#include "core/globals.h"
#include "acpi/spcr_port.h"
#include "core/inventory.h"
#include "serial/serial_binding.h"
#include "terminal/terminal_driver.h"
#include "terminal/terminal_table.h"

namespace {

// The terminal driver cannot work without its shared tables. Without them the image
// takes both drivers down again and reports the failure, so that the firmware can
// unload it with nothing of it left registered.
EFI_STATUS AbandonLoad() {
  UnregisterTerminalDriver();
  UnregisterSerialDriver();
  return EFI_OUT_OF_RESOURCES;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  CaptureServiceTables(ImageHandle, SystemTable);
  // The image's state starts out zero; the one value that does not is set here.
  OweSpcrTable(NO_PORT_SLOT);

  // A failed registration of the serial driver goes unnoticed; the entry reports the
  // terminal driver's registration.
  RegisterSerialDriver(ImageHandle);
  EFI_STATUS Status = RegisterTerminalDriver(ImageHandle);

  if (!AllocateTerminalTables()) return AbandonLoad();

  if (FLUSH_INPUT_ON_READY_TO_BOOT != 0) {
    EFI_EVENT ReadyToBoot;
    gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, FlushTerminalInput, nullptr,
                       &EFI_EVENT_GROUP_READY_TO_BOOT, &ReadyToBoot);
  }

  ClearTerminalTables();

  ResetInventoryVariables();
  return Status;
}
