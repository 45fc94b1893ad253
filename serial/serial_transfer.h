// Bytes in and out of a port: the Write and Read members of every port's Serial I/O
// protocol, with their polling waits and error latches, and the wait for the
// transmitter to empty.
#pragma once

#include "core/build_options.h"
#include "include/uefi/serial_io.h"
#include "serial/serial_port_device.h"

EFI_STATUS EFIAPI SerialWrite(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI SerialRead(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);

// Waits until the transmitter has sent everything it holds (LSR TEMT): as long as
// a full FIFO and the shift register take at the current rate and frame, and one
// wait budget more. A write returns while up to a FIFO's worth of bytes is still
// leaving; whatever reprograms or releases the UART waits here first, so that no
// queued byte is cut off or sent in the new settings.
VOID SerialDrainTransmitter(SERIAL_PORT_DEVICE* Device);

// One wait's budget, in microseconds: how long a transmitter wait goes on looking
// once the line should have sent what it was handed, and how many 1 us stalls make
// one round of the clear-to-send wait (far fewer in fuzzing builds).
inline constexpr UINT32 SERIAL_WAIT_BUDGET = SHORT_SERIAL_WAITS ? 100 : 100000;
// Consecutive transmit timeouts after which the port stops trying.
inline constexpr UINT32 SERIAL_TX_TIMEOUT_LATCH = 10;
