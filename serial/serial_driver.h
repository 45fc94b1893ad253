// The serial driver's registration, made by the image's entry, and the one probe
// that the terminal driver runs on a port before it takes it.
#pragma once

#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/serial_io.h"

extern EFI_DRIVER_BINDING_PROTOCOL gSerialDriverBinding;
extern EFI_COMPONENT_NAME_PROTOCOL gSerialComponentName;
extern EFI_COMPONENT_NAME2_PROTOCOL gSerialComponentName2;

// Installs the driver's binding and both component-name protocols on a handle of their own.
EFI_STATUS RegisterSerialDriver(EFI_HANDLE ImageHandle);
// Takes them off again, when they were installed.
VOID UnregisterSerialDriver();

// TRUE when the port must not carry a terminal: nothing answers at its registers,
// its transmitter is wired to its receiver, or its modem inputs merely follow its
// outputs. Such a port is latched unusable, and its Write refuses to send from then
// on. A Serial I/O interface of another producer is never reported unusable and its
// UART is not touched.
BOOLEAN SerialPortIsUnusable(EFI_SERIAL_IO_PROTOCOL* SerialIo);
