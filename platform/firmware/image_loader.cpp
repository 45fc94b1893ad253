// Loading the image: what the firmware's image loader and dispatcher do before and
// after calling a driver's entry point, for the host build of the image (an entry
// function linked into the program) and for a PE32+ file mapped by the host.
#include "include/pe/pe_coff.h"
#include "platform/pe_runtime/image_calls.h"
#include "platform/pe_runtime/pe_image_parser.h"
#include "platform/firmware/image_file.h"
#include "platform/firmware/image_state_snapshot.h"
#include "platform/firmware/platform.h"

namespace host {

EFI_STATUS Platform::InstallLoadedImage(VOID* base, UINT64 size, EFI_MEMORY_TYPE code,
                                        EFI_MEMORY_TYPE data) {
  loaded_image_ = EFI_LOADED_IMAGE_PROTOCOL{};
  loaded_image_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded_image_.SystemTable = &system_table_;
  loaded_image_.ImageBase = base;
  loaded_image_.ImageSize = size;
  loaded_image_.ImageCodeType = code;
  loaded_image_.ImageDataType = data;
  EFI_HANDLE handle = nullptr;
  const EFI_STATUS installed =
      InstallProtocolInterface(&handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE,
                               &loaded_image_);
  if (EFI_ERROR(installed)) return installed;
  image_handle_ = handle;
  return EFI_SUCCESS;
}

EFI_STATUS Platform::RunEntry(ImageEntryPoint entry) {
  const EFI_STATUS status = CallImage(entry, image_handle_, &system_table_);
  // What the entry allocated and created stays with the image; leak checks count
  // from here.
  pool_.MarkBaseline();
  events_.MarkBaseline();
  return status;
}

EFI_STATUS Platform::LoadImage(ImageEntryPoint entry) {
  const EFI_STATUS installed = InstallLoadedImage(nullptr, 0, EfiBootServicesCode, EfiBootServicesData);
  if (EFI_ERROR(installed)) return installed;
  RestoreImageState();
  return RunEntry(entry);
}

EFI_STATUS Platform::LoadImageFile(const std::string& path) {
  const ImageFile file = ReadImageFile(path);
  if (EFI_ERROR(file.status)) {
    load_refusal_ = file.refusal;
    return file.status;
  }
  return LoadImageBuffer(file.bytes.data(), file.bytes.size(), ImageFileName(path));
}

EFI_STATUS Platform::LoadImageBuffer(const void* data, size_t size, const std::string& name) {
  if (pe_image_ != nullptr || image_handle_ != nullptr) {
    load_refusal_ = "an image is already loaded on this platform";
    return EFI_ALREADY_STARTED;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  const PeParseResult parsed = ParsePeImage(bytes, size);
  if (!parsed.layout) {
    load_refusal_ = name + ": " + parsed.refusal.message;
    return parsed.refusal.status;
  }
  std::string error;
  pe_image_ = PeMapping::Map(*parsed.layout, bytes, size, name, &error);
  if (pe_image_ == nullptr) {
    load_refusal_ = name + ": " + error;
    return EFI_OUT_OF_RESOURCES;
  }
  const bool application = parsed.layout->subsystem == IMAGE_SUBSYSTEM_EFI_APPLICATION;
  const EFI_STATUS installed = InstallLoadedImage(
      pe_image_->Base(), pe_image_->Size(), application ? EfiLoaderCode : EfiBootServicesCode,
      application ? EfiLoaderData : EfiBootServicesData);
  if (EFI_ERROR(installed)) {
    load_refusal_ = name + ": the loaded-image protocol could not be installed";
    pe_image_.reset();
    return installed;
  }
  load_refusal_.clear();
  const EFI_STATUS status = RunEntry(reinterpret_cast<ImageEntryPoint>(pe_image_->EntryPoint()));
  // A driver whose entry fails is unloaded again, as the firmware's dispatcher does.
  if (EFI_ERROR(status)) ReleaseImage();
  return status;
}

void Platform::ReleaseImage() {
  if (image_handle_ != nullptr) {
    UninstallProtocolInterface(image_handle_, &gEfiLoadedImageProtocolGuid, &loaded_image_);
    image_handle_ = nullptr;
  }
  pe_image_.reset();
}

EFI_STATUS Platform::UnloadImage() {
  if (image_handle_ == nullptr) return EFI_INVALID_PARAMETER;
  if (loaded_image_.Unload != nullptr) {
    const EFI_STATUS status = CallImage(loaded_image_.Unload, image_handle_);
    if (EFI_ERROR(status)) return status;
  } else if (pe_image_ == nullptr) {
    return EFI_UNSUPPORTED;
  } else {
    TakeDownImage();
  }
  ReleaseImage();
  return EFI_SUCCESS;
}

// Nothing may point into the image once it is unmapped: its drivers stop managing
// any controller (which takes down the children they made), then whatever interface
// or event notification of its own is still registered goes.
void Platform::TakeDownImage() {
  const auto begin = reinterpret_cast<uintptr_t>(pe_image_->Base());
  const uintptr_t end = begin + pe_image_->Size();
  const auto inside = [begin, end](const void* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= begin && a < end;
  };
  for (EFI_HANDLE driver : handles_.HandlesWith(gEfiDriverBindingProtocolGuid)) {
    if (!inside(InterfaceOn(driver, gEfiDriverBindingProtocolGuid))) continue;
    for (EFI_HANDLE controller : handles_.LiveHandles()) {
      if (IsHandle(controller) && IsHandle(driver)) DisconnectController(controller, driver, nullptr);
    }
  }
  for (EFI_HANDLE handle : handles_.LiveHandles()) {
    for (const EFI_GUID& guid : ProtocolsOn(handle)) {
      VOID* interface = IsHandle(handle) ? InterfaceOn(handle, guid) : nullptr;
      if (interface != nullptr && inside(interface)) UninstallProtocolInterface(handle, &guid, interface);
    }
  }
  for (EFI_EVENT event : events_.EventsNotifyingWithin(begin, end)) events_.Close(event);
}

}  // namespace host
