// Super I/O serial ports: a controller whose path ends in a serial port's ACPI node,
// with the Super I/O driver's logical-device protocol or the PI Super I/O protocol.
#pragma once

#include "serial/serial_port_kinds.h"

EFI_STATUS SupportedSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
EFI_STATUS DescribeSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                               SERIAL_PORT_DEVICE* Device);

// Describe answers EFI_UNSUPPORTED when the device's resources hold no I/O range for
// the UART (or are malformed).
EFI_STATUS SupportedPiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
EFI_STATUS DescribePiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                 SERIAL_PORT_DEVICE* Device);
