/*
 * Boots the driver image from its linked-in entry point or through the platform's PE32+ loader,
 * and reports status and refusal together.
 */
#include "platform/image_form.h"

#include "platform/firmware/image_file.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace host {

ImageBoot BootImage(Platform& platform, ImageForm form, const std::string& file, std::span<const uint8_t> bytes) {
  if (form == ImageForm::HostBuild) return {platform.LoadImage(_ModuleEntryPoint), {}};
  ImageBoot boot;
  boot.status = bytes.empty() ? platform.LoadImageFile(file)
                              : platform.LoadImageBuffer(bytes.data(), bytes.size(), ImageFileName(file));
  // The status alone cannot tell a refusal from an error the entry returned.
  if (platform.PeImage() == nullptr) boot.refusal = platform.LoadRefusal();
  return boot;
}

}  // namespace host
