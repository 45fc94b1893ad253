#include "terminal/terminal_component_name.h"

#include "core/driver_registration.h"

namespace {
constexpr CHAR16 kDriverName[] = u"ORV Terminal Driver";
}  // namespace

template <class NAMES>
EFI_STATUS EFIAPI TerminalGetDriverName(NAMES* This, const CHAR8* Language, const CHAR16** DriverName) {
  return NameInSupportedLanguage(This->SupportedLanguages, Language, kDriverName, DriverName);
}

template <class NAMES>
EFI_STATUS EFIAPI TerminalGetControllerName(NAMES*, EFI_HANDLE, EFI_HANDLE, const CHAR8*, const CHAR16**) {
  return EFI_UNSUPPORTED;
}

// The two protocols' members are the same code; the linker keeps one copy of each.
template EFI_STATUS EFIAPI TerminalGetDriverName(EFI_COMPONENT_NAME_PROTOCOL*, const CHAR8*, const CHAR16**);
template EFI_STATUS EFIAPI TerminalGetDriverName(EFI_COMPONENT_NAME2_PROTOCOL*, const CHAR8*, const CHAR16**);
template EFI_STATUS EFIAPI TerminalGetControllerName(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE,
                                                     const CHAR8*, const CHAR16**);
template EFI_STATUS EFIAPI TerminalGetControllerName(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE,
                                                     const CHAR8*, const CHAR16**);
