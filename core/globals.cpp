/*
 * Holds the firmware's table pointers; the capture must run before anything uses gBS or gRT.
 */
#include "core/globals.h"

#include "include/image_state.h"

IMAGE_STATE EFI_HANDLE gImageHandle = nullptr;
IMAGE_STATE EFI_SYSTEM_TABLE* gST = nullptr;
IMAGE_STATE EFI_BOOT_SERVICES* gBS = nullptr;
IMAGE_STATE EFI_RUNTIME_SERVICES* gRT = nullptr;

VOID CaptureServiceTables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  // A non-null gST marks the capture as done.
  if (gST != nullptr) return;
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
}
