// The platform setup program's "Setup" variable as the terminal driver reads it: the
// redirection options of four serial ports and the serial console table's options,
// each field at its place in the variable. Every other byte holds a filler value, so
// that a reader that takes a field from a wrong offset sees something else. The
// offsets and codes are written down here apart from the driver's own
// (terminal/port_settings.h) on purpose: as the platform's side of the variable, they
// catch a driver that reads a field from the wrong place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "include/uefi/serial_io.h"
#include "platform/firmware/variable_store.h"

namespace host {

// Offsets of the fields in the variable's data; a per-port field has one byte per
// port slot, slot n at offset + n.
namespace setup_offset {
inline constexpr size_t kPortBaudRate = 0x16;
inline constexpr size_t kPortDataBits = 0x1A;
inline constexpr size_t kPortParity = 0x1E;
inline constexpr size_t kPortStopBits = 0x22;
inline constexpr size_t kPortFlowControl = 0x26;
inline constexpr size_t kPortRedirection = 0x2A;
inline constexpr size_t kPortTerminalType = 0x2E;
inline constexpr size_t kPortEscapeKeys = 0x32;
inline constexpr size_t kPortPlainText = 0x36;
inline constexpr size_t kPortWideMode = 0x3A;
inline constexpr size_t kPortKeySet = 0x42;
inline constexpr size_t kSpcrEnable = 0x4A;
inline constexpr size_t kSpcrPort = 0x4B;
inline constexpr size_t kSpcrTerminalType = 0x4C;
inline constexpr size_t kSpcrBaudRate = 0x4D;
inline constexpr size_t kSpcrFlowControl = 0x4E;
}  // namespace setup_offset

// Baud-rate codes of the variable (also those of the SPCR table). Codes 1 and 2 name
// no rate either: like 0 they ask for the serial device's default rate.
namespace setup_baud {
inline constexpr uint8_t kDefault = 0;
inline constexpr uint8_t kDefault1 = 1;
inline constexpr uint8_t kDefault2 = 2;
inline constexpr uint8_t k9600 = 3;
inline constexpr uint8_t k19200 = 4;
inline constexpr uint8_t k38400 = 5;
inline constexpr uint8_t k57600 = 6;
inline constexpr uint8_t k115200 = 7;
}  // namespace setup_baud

// Terminal-type codes of the variable (also those of the SPCR table's options).
namespace setup_terminal {
inline constexpr uint8_t kVt100 = 0;
inline constexpr uint8_t kVt100Plus = 1;
inline constexpr uint8_t kVtUtf8 = 2;
inline constexpr uint8_t kPcAnsi = 3;
}  // namespace setup_terminal

// A port's parity and stop-bit fields hold EFI_PARITY_TYPE and EFI_STOP_BITS_TYPE
// values (NoParity, OneStopBit, ...) as they are; its data-bit field, a number of bits.

// A port's flow-control codes; a value not named here is no flow control too.
namespace setup_flow {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kHardware = 1;
// Asks for the control bit 0x8000, which no serial I/O control bit is.
inline constexpr uint8_t kControlBit = 2;
}  // namespace setup_flow

// Flow-control codes of the SPCR table's options: the table's own flow-control bits.
namespace setup_spcr_flow {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kDcd = 0x01;
inline constexpr uint8_t kRtsCts = 0x02;
inline constexpr uint8_t kXonXoff = 0x04;
}  // namespace setup_spcr_flow

// One port's options; the defaults are those of a port redirected as a VT100+
// terminal at 115200 baud, 8 data bits, no parity, one stop bit, no flow control.
struct SetupPort {
  uint8_t baud_rate = setup_baud::k115200;
  uint8_t data_bits = 8;
  uint8_t parity = NoParity;
  uint8_t stop_bits = OneStopBit;
  uint8_t flow_control = setup_flow::kNone;
  uint8_t redirection = 1;
  uint8_t terminal_type = setup_terminal::kVt100Plus;
  uint8_t escape_keys = 1;
  uint8_t plain_text = 0;
  uint8_t wide_mode = 0;
  uint8_t key_set = 1;
};

struct SetupSpcr {
  uint8_t enable = 0;
  uint8_t port = 0;
  uint8_t terminal_type = setup_terminal::kVt100;
  uint8_t baud_rate = setup_baud::k115200;
  uint8_t flow_control = setup_spcr_flow::kNone;
};

struct SetupVariable {
  static constexpr char16_t kName[] = u"Setup";
  static constexpr uint8_t kFiller = 0xEE;
  // Large enough for every field; a real Setup variable holds many more options.
  static constexpr size_t kDefaultSize = 0x100;
  static constexpr uint32_t kAttributes = 0x7;  // non-volatile, boot-service and runtime access

  std::array<SetupPort, 4> ports{};
  SetupSpcr spcr{};
  size_t size = kDefaultSize;

  // The variable's data: size bytes, the fields that fit at their offsets.
  std::vector<uint8_t> Bytes() const;
  // Stores the variable under its name and vendor GUID.
  void Store(VariableStore& store) const;
  static void Remove(VariableStore& store);
};

}  // namespace host
