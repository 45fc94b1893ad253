// The Serial I/O operations every port of this driver publishes, the recovery timer
// that lifts its error latches, and the test that tells this driver's ports apart
// from the Serial I/O interfaces of other producers.
#pragma once

#include "core/build_options.h"
#include "include/records/serial_port_device.h"
#include "include/uefi/serial_io.h"

EFI_STATUS EFIAPI SerialReset(EFI_SERIAL_IO_PROTOCOL* This);
EFI_STATUS EFIAPI SerialSetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate,
                                      UINT32 ReceiveFifoDepth, UINT32 Timeout,
                                      EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                      EFI_STOP_BITS_TYPE StopBits);
EFI_STATUS EFIAPI SerialSetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control);
EFI_STATUS EFIAPI SerialGetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control);
EFI_STATUS EFIAPI SerialWrite(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI SerialRead(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);

// Waits until the transmitter has sent everything it holds (LSR TEMT): as long as
// a full FIFO and the shift register take at the current rate and frame, and one
// wait budget more. A write returns while up to a FIFO's worth of bytes is still
// leaving; whatever reprograms or releases the UART waits here first, so that no
// queued byte is cut off or sent in the new settings.
VOID SerialDrainTransmitter(SERIAL_PORT_DEVICE* Device);

// Notification of RecoveryTimer (periodic, TPL_NOTIFY, context = the record).
VOID EFIAPI SerialRecoveryNotify(EFI_EVENT Event, VOID* Context);
// Starts RecoveryTimer unless it is already running.
VOID ArmRecoveryTimer(SERIAL_PORT_DEVICE* Device);

// Polling waits: this many 1 us stalls make one wait (far fewer in fuzzing builds).
inline constexpr UINT32 SERIAL_WAIT_BUDGET = SHORT_SERIAL_WAITS ? 100 : 100000;
// Consecutive transmit timeouts after which the port stops trying.
inline constexpr UINT32 SERIAL_TX_TIMEOUT_LATCH = 10;
// One second in timer units of 100 ns.
inline constexpr UINT64 SERIAL_RECOVERY_PERIOD = 10000000;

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
