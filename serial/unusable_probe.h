// The probe the terminal driver runs on a port before it takes it.
#pragma once

#include "include/uefi/serial_io.h"

// TRUE when the port must not carry a terminal: nothing answers at its registers,
// its transmitter is wired to its receiver, or its modem inputs merely follow its
// outputs. Such a port is latched unusable, and its Write refuses to send from then
// on. A Serial I/O interface of another producer is never reported unusable and its
// UART is not touched.
BOOLEAN SerialPortIsUnusable(EFI_SERIAL_IO_PROTOCOL* SerialIo);
