#include "core/driver_registration.h"

#include "core/globals.h"
#include "core/language.h"

namespace {
constexpr CHAR8 kSupportedLanguages[] = "en-US";
}  // namespace

EFI_STATUS InstallDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding, DRIVER_NAMES Names) {
  Binding.DriverBindingHandle = nullptr;
  Binding.ImageHandle = ImageHandle;
  Names.ComponentName.SupportedLanguages = kSupportedLanguages;
  Names.ComponentName2.SupportedLanguages = kSupportedLanguages;
  return gBS->InstallMultipleProtocolInterfaces(&Binding.DriverBindingHandle,
                                                &gEfiDriverBindingProtocolGuid, &Binding,
                                                &gEfiComponentNameProtocolGuid, &Names.ComponentName,
                                                &gEfiComponentName2ProtocolGuid, &Names.ComponentName2, nullptr);
}

VOID UnregisterDriver(EFI_DRIVER_BINDING_PROTOCOL& Binding, DRIVER_NAMES Names) {
  if (Binding.DriverBindingHandle == nullptr) return;
  gBS->UninstallMultipleProtocolInterfaces(Binding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                           &Binding, &gEfiComponentNameProtocolGuid, &Names.ComponentName,
                                           &gEfiComponentName2ProtocolGuid, &Names.ComponentName2, nullptr);
  Binding.DriverBindingHandle = nullptr;
}

EFI_STATUS NameInSupportedLanguage(const CHAR8* SupportedLanguages, const CHAR8* Language, const CHAR16* Name,
                                   const CHAR16** Result) {
  if (Language == nullptr || Result == nullptr) return EFI_INVALID_PARAMETER;
  if (!LanguageTagsEqual(Language, SupportedLanguages)) return EFI_UNSUPPORTED;
  *Result = Name;
  return EFI_SUCCESS;
}
