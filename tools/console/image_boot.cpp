/*
 * Boots the entry linked into the tool or a file given to the platform's loader. A refusal text is
 * fetched only when no PE image results.
 */
#include "tools/console/image_boot.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace console {

ImageLoad LoadFirmwareImage(host::Platform& platform, const std::string& path) {
  if (path.empty()) return {platform.LoadImage(_ModuleEntryPoint), {}};
  ImageLoad load{platform.LoadImageFile(path), {}};
  if (platform.PeImage() == nullptr) load.refusal = platform.LoadRefusal();
  return load;
}

}  // namespace console
