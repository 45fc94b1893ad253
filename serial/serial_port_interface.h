// The Serial I/O interface of a port record: filling it in, telling this driver's
// ports from the Serial I/O interfaces of other producers, and the device path that
// describes the port's line settings.
#pragma once

#include "include/uefi/serial_io.h"
#include "serial/serial_port_device.h"

// The record behind a Serial I/O interface when this driver produced it, else null.
// Only the protocol itself is read until its Mode member shows the record's layout;
// the signature behind it is then checked as well.
SERIAL_PORT_DEVICE* SerialPortFromInterface(EFI_SERIAL_IO_PROTOCOL* SerialIo);

// Fills in the protocol, the signature and the device-path node templates of a new
// record.
VOID InitializeSerialPortInterface(SERIAL_PORT_DEVICE* Device);

// ParentPath, then UartNode, then FlowControlNode, then the end node; null when the
// pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL* BuildSerialDevicePath(const SERIAL_PORT_DEVICE* Device);
