// A port's child handle in the serial driver's Start and Stop: bringing the UART up,
// publishing the port's Serial I/O and device path on a child, and taking them down
// again.
#pragma once

#include "include/uefi/driver_binding.h"
#include "serial/serial_port_device.h"

// Probes the UART, fills in the port's interface and programs the first line
// settings; a UART node the caller named learns them.
EFI_STATUS BringUpPort(SERIAL_PORT_DEVICE* Device, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Outcome of publishing the child: when its protocols could not be taken down again
// after a failure, the record must outlive the failed Start.
enum class PUBLISH_RESULT { Published, Failed, FailedRecordInUse };
PUBLISH_RESULT PublishPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device);

// Releases a record that no installed interface refers to any more, and everything
// it owns.
VOID FreeSerialPort(SERIAL_PORT_DEVICE* Device);

// Takes one port's child down; EFI_DEVICE_ERROR when it cannot, and the port then
// stays as it was.
EFI_STATUS StopChild(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Child);
