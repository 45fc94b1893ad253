#include "acpi/acpi_support_notify.h"

#include "acpi/spcr_port.h"
#include "acpi/spcr_table.h"
#include "core/globals.h"
#include "include/image_state.h"
#include "include/uefi/acpi_support.h"

IMAGE_STATE EFI_EVENT AcpiSupportNotifyEvent = nullptr;
IMAGE_STATE VOID* AcpiSupportNotifyRegistration = nullptr;

EFI_STATUS RegisterAcpiSupportNotify() {
  // One wait serves every request: its notification builds the table from
  // SpcrPortInfo as that stands when the protocol comes. A second event would lose
  // the first one's handle, and both would build the table.
  if (AcpiSupportNotifyEvent != nullptr) return EFI_SUCCESS;
  EFI_STATUS Status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnAcpiSupportInstalled, &SpcrPortInfo, &AcpiSupportNotifyEvent);
  if (EFI_ERROR(Status)) return Status;
  Status =
      gBS->RegisterProtocolNotify(&gEfiAcpiSupportProtocolGuid, AcpiSupportNotifyEvent, &AcpiSupportNotifyRegistration);
  if (EFI_ERROR(Status)) {
    gBS->CloseEvent(AcpiSupportNotifyEvent);
    AcpiSupportNotifyEvent = nullptr;
  }
  return Status;
}

VOID EFIAPI OnAcpiSupportInstalled(EFI_EVENT Event, VOID* Context) {
  EFI_ACPI_SUPPORT_PROTOCOL* AcpiSupport = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiAcpiSupportProtocolGuid, nullptr, reinterpret_cast<VOID**>(&AcpiSupport));
  if (EFI_ERROR(Status) || AcpiSupport == nullptr) return;
  const SPCR_PORT_INFO* Info = static_cast<const SPCR_PORT_INFO*>(Context);
  if (EFI_ERROR(InstallSpcrTable(AcpiSupport, Info))) OweSpcrTable(Info->PortSlot);
  gBS->CloseEvent(Event);
  AcpiSupportNotifyEvent = nullptr;
}
