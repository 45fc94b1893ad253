// The ACPI Serial Port Console Redirection table, built for the console port and
// handed to the platform's ACPI support protocol.
#pragma once

#include "acpi/spcr_port.h"
#include "include/uefi/acpi_support.h"

// The handle under which the ACPI support protocol keeps the table; 0 until added.
extern UINTN SpcrTableHandle;

// Builds the 80-byte table for the port that Info describes and adds it through
// AcpiSupport, which keeps its own copy and computes the checksum. EFI_OUT_OF_RESOURCES
// without pool for the table, otherwise what SetAcpiTable returned.
EFI_STATUS InstallSpcrTable(EFI_ACPI_SUPPORT_PROTOCOL* AcpiSupport, const SPCR_PORT_INFO* Info);
