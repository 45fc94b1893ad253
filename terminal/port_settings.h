// Per-port redirection options and line settings, read from the platform's Setup
// variable. Up to four Super I/O ports have settings, each under its port slot; the
// debugger's port (slot 0xFF) takes fixed defaults.
#pragma once

#include "acpi/spcr_port.h"
#include "include/uefi/base.h"
#include "include/uefi/serial_io.h"

// The Setup variable is read whole into this buffer; a larger variable cannot be read.
inline constexpr UINTN SETUP_COPY_SIZE = 520;
// Port slots that have a column in every per-port array of the Setup variable.
inline constexpr UINTN SETUP_PORT_SLOTS = 4;

// Offsets of the fields of the Setup variable that the terminal driver uses. A
// per-port field is four bytes, byte n belonging to port slot n.
inline constexpr UINTN SETUP_PORT_BAUD_RATE = 0x16;
inline constexpr UINTN SETUP_PORT_DATA_BITS = 0x1A;
inline constexpr UINTN SETUP_PORT_PARITY = 0x1E;
inline constexpr UINTN SETUP_PORT_STOP_BITS = 0x22;
inline constexpr UINTN SETUP_PORT_FLOW_CONTROL = 0x26;
inline constexpr UINTN SETUP_PORT_REDIRECTION = 0x2A;
inline constexpr UINTN SETUP_PORT_TERMINAL_TYPE = 0x2E;
inline constexpr UINTN SETUP_PORT_ESCAPE_KEYS = 0x32;
inline constexpr UINTN SETUP_PORT_PLAIN_TEXT = 0x36;
inline constexpr UINTN SETUP_PORT_WIDE_MODE = 0x3A;
inline constexpr UINTN SETUP_PORT_KEY_SET = 0x42;
inline constexpr UINTN SETUP_SPCR_ENABLE = 0x4A;
inline constexpr UINTN SETUP_SPCR_PORT = 0x4B;
inline constexpr UINTN SETUP_SPCR_TERMINAL_TYPE = 0x4C;
inline constexpr UINTN SETUP_SPCR_BAUD_RATE = 0x4D;
inline constexpr UINTN SETUP_SPCR_FLOW_CONTROL = 0x4E;

// PortFlowControl values.
inline constexpr UINT8 PORT_FLOW_HARDWARE = 1;
inline constexpr UINT8 PORT_FLOW_CONTROL_BIT = 2;
// The control bit that PortFlowControl 2 asks for; no serial I/O control bit has this value.
inline constexpr UINT32 PORT_FLOW_CONTROL_BIT_VALUE = 0x8000;

// Rates of the PortBaudRate codes; 0 asks the serial device for its default rate.
inline constexpr UINTN BAUD_RATE_CODES = 8;
inline constexpr UINT64 BaudRateTable[BAUD_RATE_CODES] = {0, 0, 0, 9600, 19200, 38400, 57600, 115200};

// Line settings of a port, as SetAttributes and SetControl take them.
struct TERMINAL_PORT_SETTINGS {
  UINT32 Control;
  UINT64 BaudRate;
  UINT8 DataBits;
  UINT32 Parity;
  UINT32 StopBits;
};

// What a terminal on a port is started with.
struct TERMINAL_PORT_OPTIONS {
  UINT32 TerminalType;
  BOOLEAN EscapeKeys;  // the single-character escape keys are recognised
  UINT8 PlainTextOutput;
  BOOLEAN WideMode;  // three text modes instead of one
  UINT8 KeySet;
};

// The Setup variable as the last successful read brought it.
extern UINT8 SetupCopy[SETUP_COPY_SIZE];

// Reads the whole Setup variable into SetupCopy. Bytes beyond a short variable read as
// 0; a failed read leaves SetupCopy as the last successful one left it.
EFI_STATUS ReadSetupVariable();

// Reads Setup and gives its console-table options; the read's error when Setup cannot
// be read, and Request is then not touched.
EFI_STATUS GetSpcrRequest(SPCR_REQUEST* Request);

// Reads Setup and gives the options of the port in this slot. Slot 0xFF (no
// settings) always gets the defaults; a slot 0 to 3 is refused when Setup cannot be
// read (EFI_NOT_FOUND) or its redirection option is off (EFI_UNSUPPORTED).
EFI_STATUS GetPortOptions(UINT8 PortSlot, TERMINAL_PORT_OPTIONS* Options);

// Reads Setup and gives the line settings of the port in slot 0 to 3; without a
// readable Setup, 115200 baud, 8 data bits, no parity, one stop bit, no flow control.
VOID GetPortSerialSettings(UINT8 PortSlot, TERMINAL_PORT_SETTINGS* Settings);
