// The image's entry: captures the firmware's tables, registers the serial and the
// terminal driver, allocates the tables the terminal driver shares between its ports,
// and puts the serial port inventory into its state for this boot.
#include "core/build_options.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "serial/serial_driver.h"
#include "terminal/terminal_driver.h"
#include "terminal/terminal_table.h"
#include "include/uefi/component_name.h"
#include "include/uefi/driver_binding.h"

namespace {

constexpr CHAR8 kSupportedLanguages[] = "en-US";

VOID CaptureServiceTables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (gST != nullptr) return;
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
}

EFI_STATUS RegisterDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding,
                          EFI_COMPONENT_NAME_PROTOCOL& ComponentName) {
  Binding.DriverBindingHandle = nullptr;
  Binding.ImageHandle = ImageHandle;
  ComponentName.SupportedLanguages = kSupportedLanguages;
  return gBS->InstallMultipleProtocolInterfaces(&Binding.DriverBindingHandle,
                                                &gEfiDriverBindingProtocolGuid, &Binding,
                                                &gEfiComponentNameProtocolGuid, &ComponentName, nullptr);
}

VOID UnregisterDriver(EFI_DRIVER_BINDING_PROTOCOL& Binding, EFI_COMPONENT_NAME_PROTOCOL& ComponentName) {
  if (Binding.DriverBindingHandle == nullptr) return;
  gBS->UninstallMultipleProtocolInterfaces(Binding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                           &Binding, &gEfiComponentNameProtocolGuid, &ComponentName, nullptr);
  Binding.DriverBindingHandle = nullptr;
}

// The terminal driver cannot work without its shared tables. Without them the image
// takes both drivers down again and reports the failure, so that the firmware can
// unload it with nothing of it left registered.
EFI_STATUS AbandonLoad() {
  UnregisterDriver(gTerminalDriverBinding, gTerminalComponentName);
  UnregisterDriver(gSerialDriverBinding, gSerialComponentName);
  return EFI_OUT_OF_RESOURCES;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  CaptureServiceTables(ImageHandle, SystemTable);

  // A failed registration of the serial driver goes unnoticed; the entry reports the
  // terminal driver's registration.
  RegisterDriver(ImageHandle, gSerialDriverBinding, gSerialComponentName);
  EFI_STATUS Status = RegisterDriver(ImageHandle, gTerminalDriverBinding, gTerminalComponentName);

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
