// The serial I/O protocol: one UART line, its settings and its control signals.
#pragma once

#include "include/uefi/base.h"

// Lays out the table for one serial line, with its settings in a separate mode record. A caller
// sets the line up through SetAttributes and SetControl, then moves bytes with Write and Read, and
// looks up the current settings through Mode instead of a call. GetControl reports the modem
// inputs and whether the buffers are empty, so a reader can check for data before it waits.
inline constexpr EFI_GUID gEfiSerialIoProtocolGuid = {
    0xBB25CF6F, 0xF1D4, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0xFD}};

inline constexpr UINT32 EFI_SERIAL_IO_PROTOCOL_REVISION = 0x00010000;
// This revision adds a device-type GUID pointer behind Mode. The table below ends at Mode, so an
// instance that reported this value would have the field behind it read as that pointer.
inline constexpr UINT32 EFI_SERIAL_IO_PROTOCOL_REVISION1p1 = 0x00010001;

enum EFI_PARITY_TYPE : UINT32 {
  DefaultParity = 0,
  NoParity = 1,
  EvenParity = 2,
  OddParity = 3,
  MarkParity = 4,
  SpaceParity = 5,
};
static_assert(sizeof(EFI_PARITY_TYPE) == 4);

enum EFI_STOP_BITS_TYPE : UINT32 {
  DefaultStopBits = 0,
  OneStopBit = 1,
  OneFiveStopBits = 2,
  TwoStopBits = 3,
};
static_assert(sizeof(EFI_STOP_BITS_TYPE) == 4);

// Control bits. The first two are written by SetControl and read back by GetControl;
// the modem inputs and buffer states are read only; the last three enable modes.
inline constexpr UINT32 EFI_SERIAL_DATA_TERMINAL_READY = 0x00000001;
inline constexpr UINT32 EFI_SERIAL_REQUEST_TO_SEND = 0x00000002;
inline constexpr UINT32 EFI_SERIAL_CLEAR_TO_SEND = 0x00000010;
inline constexpr UINT32 EFI_SERIAL_DATA_SET_READY = 0x00000020;
inline constexpr UINT32 EFI_SERIAL_RING_INDICATE = 0x00000040;
inline constexpr UINT32 EFI_SERIAL_CARRIER_DETECT = 0x00000080;
inline constexpr UINT32 EFI_SERIAL_INPUT_BUFFER_EMPTY = 0x00000100;
inline constexpr UINT32 EFI_SERIAL_OUTPUT_BUFFER_EMPTY = 0x00000200;
inline constexpr UINT32 EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE = 0x00001000;
inline constexpr UINT32 EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE = 0x00002000;
inline constexpr UINT32 EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE = 0x00004000;

struct EFI_SERIAL_IO_MODE {
  UINT32 ControlMask;
  UINT32 Timeout;  // microseconds
  UINT64 BaudRate;
  UINT32 ReceiveFifoDepth;
  UINT32 DataBits;
  UINT32 Parity;    // EFI_PARITY_TYPE
  UINT32 StopBits;  // EFI_STOP_BITS_TYPE
};
static_assert(offsetof(EFI_SERIAL_IO_MODE, BaudRate) == 8);
static_assert(offsetof(EFI_SERIAL_IO_MODE, StopBits) == 28);
static_assert(sizeof(EFI_SERIAL_IO_MODE) == 32);

// Revision 1.0 layout: the record that embeds it keeps its own fields right behind.
struct EFI_SERIAL_IO_PROTOCOL {
  // Four padding bytes follow, so Reset starts at 0x08.
  UINT32 Revision;
  EFI_STATUS(EFIAPI* Reset)(EFI_SERIAL_IO_PROTOCOL* This);
  // Zero for the baud rate, FIFO depth, timeout or data bits, and the Default enum values, select
  // the device's defaults.
  EFI_STATUS(EFIAPI* SetAttributes)(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate,
                                    UINT32 ReceiveFifoDepth, UINT32 Timeout,
                                    EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                    EFI_STOP_BITS_TYPE StopBits);
  EFI_STATUS(EFIAPI* SetControl)(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control);
  EFI_STATUS(EFIAPI* GetControl)(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control);
  // BufferSize holds the bytes wanted on entry and the bytes moved on return; after a timeout it
  // can be smaller, so the caller advances by the returned count.
  EFI_STATUS(EFIAPI* Write)(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
  EFI_STATUS(EFIAPI* Read)(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
  // Points to the current settings; callers read them here and change them through SetAttributes.
  EFI_SERIAL_IO_MODE* Mode;
};
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, Reset) == 0x08);
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, SetAttributes) == 0x10);
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, SetControl) == 0x18);
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, GetControl) == 0x20);
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, Write) == 0x28);
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, Read) == 0x30);
static_assert(offsetof(EFI_SERIAL_IO_PROTOCOL, Mode) == 0x38);
static_assert(sizeof(EFI_SERIAL_IO_PROTOCOL) == 0x40);
