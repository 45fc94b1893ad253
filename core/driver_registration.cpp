#include "core/driver_registration.h"

#include "core/globals.h"

namespace {
constexpr CHAR8 kSupportedLanguages[] = "en-US";
}  // namespace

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
