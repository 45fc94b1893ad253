#include "platform/image_form.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace host {

ImageBoot BootImage(Platform& platform, ImageForm form, const std::string& file, std::span<const uint8_t> bytes) {
  if (form == ImageForm::HostBuild) return {platform.LoadImage(_ModuleEntryPoint), {}};
  ImageBoot boot;
  if (bytes.empty()) {
    boot.status = platform.LoadImageFile(file);
  } else {
    const size_t slash = file.find_last_of('/');
    boot.status = platform.LoadImageBuffer(bytes.data(), bytes.size(),
                                           slash == std::string::npos ? file : file.substr(slash + 1));
  }
  if (platform.PeImage() == nullptr) boot.refusal = platform.LoadRefusal();
  return boot;
}

}  // namespace host
