/*
 * Answers the driver-name query by handing the one name kept here to NameInSupportedLanguage,
 * which checks the caller's language; the controller-name query fails without writing the caller's
 * pointer.
 */
#include "terminal/terminal_component_name.h"

#include "core/driver_registration.h"

namespace {
constexpr CHAR16 kDriverName[] = u"ORV Terminal Driver";
}  // namespace

EFI_STATUS EFIAPI TerminalGetDriverName(EFI_COMPONENT_NAME_PROTOCOL* This, const CHAR8* Language,
                                        const CHAR16** DriverName) {
  return NameInSupportedLanguage(This, Language, kDriverName, DriverName);
}

EFI_STATUS EFIAPI TerminalGetControllerName(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*,
                                            const CHAR16**) {
  return EFI_UNSUPPORTED;
}
