// Each kind's own recognition and description of a controller, as the rows of
// SerialPortKindTable name them. Each Supported answers NOT_THIS_KIND for a
// controller of another protocol.
#pragma once

#include "include/records/serial_port_device.h"
#include "include/uefi/driver_binding.h"

// A controller with the platform's serial-port protocol: a port of its own or one
// port of a PCI serial card (taken only when the build takes PCI ports). Identify
// reads the port's base and kind from the protocol.
EFI_STATUS SupportedPlatformPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                 EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
SERIAL_PORT_KIND IdentifyPlatformPort(VOID* Interface, SERIAL_PORT_DEVICE* Device);
EFI_STATUS DescribePlatformPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                SERIAL_PORT_DEVICE* Device);
EFI_STATUS DescribePciCardPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                               SERIAL_PORT_DEVICE* Device);

// A controller whose path ends in a serial port's ACPI node, with a Super I/O device.
EFI_STATUS SupportedSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
EFI_STATUS DescribeSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                               SERIAL_PORT_DEVICE* Device);

// The same, with the device published through the PI Super I/O protocol. Describe
// answers EFI_UNSUPPORTED when the device's resources hold no I/O range for the UART
// (or are malformed).
EFI_STATUS SupportedPiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
EFI_STATUS DescribePiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                 SERIAL_PORT_DEVICE* Device);

// Any other controller, when the build takes PCI ports: a PCI serial function.
EFI_STATUS SupportedPciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
EFI_STATUS DescribePciController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                 SERIAL_PORT_DEVICE* Device);
