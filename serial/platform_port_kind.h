// Ports the platform describes with its serial-port protocol: a port of its own, or
// one port of a PCI serial card (taken only when the build takes PCI ports).
#pragma once

#include "serial/serial_port_kinds.h"

EFI_STATUS SupportedPlatformPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                 EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
// Reads the port's base and kind from the protocol.
SERIAL_PORT_KIND IdentifyPlatformPort(VOID* Interface, SERIAL_PORT_DEVICE* Device);
EFI_STATUS DescribePlatformPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                SERIAL_PORT_DEVICE* Device);
EFI_STATUS DescribePciCardPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                               SERIAL_PORT_DEVICE* Device);
