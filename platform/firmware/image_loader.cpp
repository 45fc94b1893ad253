// Loading the image: what the firmware's image loader and dispatcher do before and
// after calling a driver's entry point.
#include "platform/firmware/image_state_snapshot.h"
#include "platform/firmware/platform.h"

namespace host {

EFI_STATUS Platform::LoadImage(ImageEntryPoint entry) {
  loaded_image_ = EFI_LOADED_IMAGE_PROTOCOL{};
  loaded_image_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded_image_.SystemTable = &system_table_;
  loaded_image_.ImageCodeType = EfiBootServicesCode;
  loaded_image_.ImageDataType = EfiBootServicesData;
  EFI_HANDLE handle = nullptr;
  const EFI_STATUS installed =
      InstallProtocolInterface(&handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE,
                               &loaded_image_);
  if (EFI_ERROR(installed)) return installed;
  image_handle_ = handle;

  RestoreImageState();
  const EFI_STATUS status = entry(image_handle_, &system_table_);
  // What the entry allocated and created stays with the image; leak checks count
  // from here.
  pool_.MarkBaseline();
  events_.MarkBaseline();
  return status;
}

}  // namespace host
