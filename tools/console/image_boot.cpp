#include "tools/console/image_boot.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace console {

EFI_STATUS LoadFirmwareImage(host::Platform& platform, const std::string& path) {
  (void)path;
  return platform.LoadImage(_ModuleEntryPoint);
}

}  // namespace console
