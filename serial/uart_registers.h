// The UART's eight byte-wide registers, the bits the driver uses, and the two
// primitives every register access goes through.
#pragma once

#include "include/port_io.h"
#include "serial/serial_port_device.h"

// Register offsets (stride 1). With LCR.DLAB set, offsets 0 and 1 are DLL and DLM.
inline constexpr UINT32 UART_RBR = 0;  // read: received byte
inline constexpr UINT32 UART_THR = 0;  // write: byte to send
inline constexpr UINT32 UART_DLL = 0;
inline constexpr UINT32 UART_IER = 1;
inline constexpr UINT32 UART_DLM = 1;
inline constexpr UINT32 UART_IIR = 2;  // read
inline constexpr UINT32 UART_FCR = 2;  // write
inline constexpr UINT32 UART_LCR = 3;
inline constexpr UINT32 UART_MCR = 4;
inline constexpr UINT32 UART_LSR = 5;
inline constexpr UINT32 UART_MSR = 6;
inline constexpr UINT32 UART_SCR = 7;
// Ports the eight registers take.
inline constexpr UINT16 UART_REGISTER_COUNT = 8;

inline constexpr UINT8 LCR_WORD_LENGTH_MASK = 0x03;
inline constexpr UINT8 LCR_EXTRA_STOP_BIT = 0x04;
inline constexpr UINT8 LCR_PARITY_ENABLE = 0x08;
inline constexpr UINT8 LCR_EVEN_PARITY = 0x10;
inline constexpr UINT8 LCR_STICK_PARITY = 0x20;
inline constexpr UINT8 LCR_PARITY_MASK = LCR_PARITY_ENABLE | LCR_EVEN_PARITY | LCR_STICK_PARITY;
inline constexpr UINT8 LCR_DLAB = 0x80;

inline constexpr UINT8 MCR_DTR = 0x01;
inline constexpr UINT8 MCR_RTS = 0x02;
inline constexpr UINT8 MCR_OUT1 = 0x04;
inline constexpr UINT8 MCR_OUT2 = 0x08;
inline constexpr UINT8 MCR_LOOPBACK = 0x10;

inline constexpr UINT8 LSR_DATA_READY = 0x01;
inline constexpr UINT8 LSR_OVERRUN = 0x02;
inline constexpr UINT8 LSR_THRE = 0x20;
inline constexpr UINT8 LSR_TEMT = 0x40;  // holding register (or FIFO) and shift register empty

inline constexpr UINT8 MSR_CTS = 0x10;
inline constexpr UINT8 MSR_DSR = 0x20;
inline constexpr UINT8 MSR_RI = 0x40;
inline constexpr UINT8 MSR_DCD = 0x80;
inline constexpr UINT8 MSR_MODEM_INPUTS = MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD;

inline constexpr UINT8 FCR_FIFO_ENABLE = 0x01;
inline constexpr UINT8 FCR_CLEAR_RECEIVE = 0x02;
inline constexpr UINT8 FCR_CLEAR_TRANSMIT = 0x04;
// FIFO on with both FIFOs cleared.
inline constexpr UINT8 FCR_ENABLE_AND_CLEAR = FCR_FIFO_ENABLE | FCR_CLEAR_RECEIVE | FCR_CLEAR_TRANSMIT;
// Every bit but FIFO enable: the FIFO stays off.
inline constexpr UINT8 FCR_FIFO_OFF = 0xFE;

inline constexpr UINT8 IIR_FIFO_STATE_SHIFT = 6;

// Values of SERIAL_PORT_DEVICE.UartType.
inline constexpr UINT32 UART_TYPE_UNCLASSIFIED = 0;
inline constexpr UINT32 UART_TYPE_NO_FIFO = 1;        // 16450 class
inline constexpr UINT32 UART_TYPE_FIFO_UNUSABLE = 2;  // FIFO reported but not working
inline constexpr UINT32 UART_TYPE_16550A = 3;         // working 16-byte FIFO

// Depth of a 16550A's transmit and receive FIFOs.
inline constexpr UINT32 UART_FIFO_SIZE = 16;

// What a read yields when nothing drives the bus.
inline constexpr UINT8 UART_FLOATING_BUS = 0xFF;

// How a port's registers are reached (SERIAL_PORT_DEVICE.RegisterPath), decided once
// when Start describes the port from its kind and whether its registers are
// memory-mapped.
enum UART_REGISTER_PATH : UINT8 {
  UartRegistersAtIoPorts,       // processor I/O ports at BaseAddress
  UartRegistersInMemory,        // bytes of memory at BaseAddress
  UartRegistersInPciIoBar,      // EFI_PCI_IO_PROTOCOL I/O accesses to BAR BarIndex
  UartRegistersInPciMemoryBar,  // EFI_PCI_IO_PROTOCOL memory accesses to BAR BarIndex
};

// One register of the port, through whichever path reaches it: a processor I/O
// port, a memory-mapped byte, or the PCI I/O protocol's BAR access.
UINT8 SerialReadRegister(SERIAL_PORT_DEVICE* Device, UINT32 Offset);

// The processor I/O port of the register at Offset of a port whose registers are I/O
// ports at BaseAddress.
[[gnu::always_inline]] inline UINT16 SerialIoPortOf(const SERIAL_PORT_DEVICE* Device, UINT32 Offset) {
  return static_cast<UINT16>(static_cast<UINT32>(Device->BaseAddress) + Offset);
}

// TRUE when the port's registers are processor I/O ports at BaseAddress, the path
// that batched accesses take without choosing again for every register. This and
// the next are forced inline: built for size, the image would otherwise keep both
// as calls on every received byte.
[[gnu::always_inline]] inline BOOLEAN SerialUsesIoPorts(const SERIAL_PORT_DEVICE* Device) {
  return Device->RegisterPath == UartRegistersAtIoPorts;
}

// One register read of a sequence whose access path was chosen once: IoPorts is
// SerialUsesIoPorts(Device).
[[gnu::always_inline]] inline UINT8 SerialReadRegisterOn(SERIAL_PORT_DEVICE* Device, BOOLEAN IoPorts, UINT32 Offset) {
  if (IoPorts) return IoRead8(SerialIoPortOf(Device, Offset));
  return SerialReadRegister(Device, Offset);
}

// Reads the registers at Offsets, in that order, into Values, the access path chosen
// once: on I/O ports one port read per register and nothing else.
template <UINT32... Offsets>
VOID SerialReadRegisters(SERIAL_PORT_DEVICE* Device, UINT8 (&Values)[sizeof...(Offsets)]) {
  UINT8* Value = Values;
  if (SerialUsesIoPorts(Device)) {
    // BaseAddress read once: every port read is a call, after which it would be read again.
    const UINT32 Base = static_cast<UINT32>(Device->BaseAddress);
    ((*Value++ = IoRead8(static_cast<UINT16>(Base + Offsets))), ...);
    return;
  }
  ((*Value++ = SerialReadRegister(Device, Offsets)), ...);
}

VOID SerialWriteRegister(SERIAL_PORT_DEVICE* Device, UINT32 Offset, UINT8 Value);
// Writes Count bytes one after another to one register (a burst into the
// transmitter), choosing the access path once. Forced inline, as the ones above: the
// serial driver's writes run it for every burst.
[[gnu::always_inline]] inline VOID SerialWriteRegisterBytes(SERIAL_PORT_DEVICE* Device, UINT32 Offset, const UINT8* Bytes,
                                                           UINTN Count) {
  if (SerialUsesIoPorts(Device)) {
    const UINT16 Port = SerialIoPortOf(Device, Offset);
    for (UINTN i = 0; i < Count; i++) IoWrite8(Port, Bytes[i]);
    return;
  }
  for (UINTN i = 0; i < Count; i++) SerialWriteRegister(Device, Offset, Bytes[i]);
}
// Writes FCR and records in FifoDepth how many bytes the transmitter now takes.
VOID SerialWriteFifoControl(SERIAL_PORT_DEVICE* Device, UINT8 Value);
// Writes MCR and records the value in ModemControl. Every MCR write of the driver
// goes through here.
VOID SerialWriteModemControl(SERIAL_PORT_DEVICE* Device, UINT8 Value);
// MCR with the Clear bits cleared and the Set bits set, read from the UART first.
VOID SerialUpdateModemControl(SERIAL_PORT_DEVICE* Device, UINT8 Clear, UINT8 Set);

// Start's probes of a new port: whether a UART answers at all (the scratch
// register keeps what is written to it), then what kind of FIFO it has.
BOOLEAN UartIsPresent(SERIAL_PORT_DEVICE* Device);
VOID ClassifyUartFifo(SERIAL_PORT_DEVICE* Device);
