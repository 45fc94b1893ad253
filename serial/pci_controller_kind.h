// PCI serial controllers, taken only when the build takes PCI ports: a function of
// the simple-communication class whose UART sits behind one of its BARs.
#pragma once

#include "serial/serial_port_kinds.h"

// The decoding the controller needs is enabled here already, on the function and the
// bridges above it.
EFI_STATUS SupportedPciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
EFI_STATUS DescribePciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                 SERIAL_PORT_DEVICE* Device);
