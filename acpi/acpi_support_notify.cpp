#include "acpi/acpi_support_notify.h"

#include "acpi/spcr_port.h"
#include "acpi/spcr_table.h"
#include "core/globals.h"
#include "include/image_state.h"
#include "include/uefi/acpi_support.h"

IMAGE_STATE EFI_EVENT AcpiSupportNotifyEvent = nullptr;
IMAGE_STATE VOID* AcpiSupportNotifyRegistration = nullptr;

VOID RegisterAcpiSupportNotify() {
  EFI_STATUS Status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnAcpiSupportInstalled, &SpcrPortInfo, &AcpiSupportNotifyEvent);
  if (EFI_ERROR(Status)) return;
  gBS->RegisterProtocolNotify(&gEfiAcpiSupportProtocolGuid, AcpiSupportNotifyEvent, &AcpiSupportNotifyRegistration);
}

VOID EFIAPI OnAcpiSupportInstalled(EFI_EVENT Event, VOID* Context) {
  EFI_ACPI_SUPPORT_PROTOCOL* AcpiSupport = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiAcpiSupportProtocolGuid, nullptr, reinterpret_cast<VOID**>(&AcpiSupport));
  if (EFI_ERROR(Status) || AcpiSupport == nullptr) return;
  InstallSpcrTable(AcpiSupport, static_cast<const SPCR_PORT_INFO*>(Context));
  gBS->CloseEvent(Event);
}
