// Building the SPCR table later, when the ACPI support protocol is installed after
// the console port's terminal started.
#pragma once

#include "include/uefi/boot_services.h"

extern EFI_EVENT AcpiSupportNotifyEvent;
extern VOID* AcpiSupportNotifyRegistration;

// Arranges for OnAcpiSupportInstalled to run when the ACPI support protocol is
// installed; an error when the event could not be made or registered.
EFI_STATUS RegisterAcpiSupportNotify();

// Builds the table for the port in Context (an SPCR_PORT_INFO) once the protocol is
// there, then closes its own event so that the table is built once. A table that
// could not be handed over is owed to the port's slot (OweSpcrTable).
VOID EFIAPI OnAcpiSupportInstalled(EFI_EVENT Event, VOID* Context);
