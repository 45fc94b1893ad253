/*
 * Puts a driver's two protocols on one handle and takes them off again, with
 * Binding.DriverBindingHandle recording whether they are installed. Registration comes first,
 * because it also sets the language that the name lookup compares against.
 */
#include "core/driver_registration.h"

#include "core/globals.h"
#include "core/language.h"

namespace {
constexpr CHAR8 kSupportedLanguages[] = "en-US";
}  // namespace

EFI_STATUS RegisterDriver(EFI_HANDLE ImageHandle, EFI_DRIVER_BINDING_PROTOCOL& Binding,
                          EFI_COMPONENT_NAME_PROTOCOL& ComponentName) {
  // Null makes the firmware create a new handle and store it here; with an existing handle the
  // protocols would be added to that one.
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
  // A repeated call then returns at the null test.
  Binding.DriverBindingHandle = nullptr;
}

EFI_STATUS NameInSupportedLanguage(const EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                   const CHAR16* Name, const CHAR16** Result) {
  if (Language == nullptr || Result == nullptr) return EFI_INVALID_PARAMETER;
  // The tag must match as a whole: "EN-us" is accepted, "en" is not. On either error *Result stays
  // untouched.
  if (!LanguageTagsEqual(Language, This->SupportedLanguages)) return EFI_UNSUPPORTED;
  *Result = Name;
  return EFI_SUCCESS;
}
