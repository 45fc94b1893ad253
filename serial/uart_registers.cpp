// Register access for every kind of port, and the presence and FIFO probes that
// Start runs on a new UART.
#include "serial/uart_registers.h"

#include "include/port_io.h"
#include "include/uefi/pci_io.h"

namespace {

constexpr UINT8 kScratchPattern = 0xAA;

// IIR bits 7:6 after FCR = FIFO enable: 00 no FIFO, 01 not a known pattern,
// 10 a FIFO that does not work, 11 a working FIFO.
constexpr UINT32 UartTypeByFifoState[4] = {
    UART_TYPE_NO_FIFO,
    UART_TYPE_UNCLASSIFIED,
    UART_TYPE_FIFO_UNUSABLE,
    UART_TYPE_16550A,
};

EFI_PCI_IO_PROTOCOL_ACCESS& PciAccessOf(SERIAL_PORT_DEVICE* Device) {
  return Device->RegisterPath == UartRegistersInPciMemoryBar ? Device->PciIo->Mem : Device->PciIo->Io;
}

// A failed BAR read reads as a floating bus, so that every poll loop sees an answer
// it can act on rather than whatever was in the buffer. Kept out of line: only this
// path needs a stack frame, and the direct paths run on every poll.
[[gnu::noinline]] UINT8 ReadBarRegister(SERIAL_PORT_DEVICE* Device, UINT32 Offset) {
  UINT8 Value = UART_FLOATING_BUS;
  EFI_STATUS Status =
      PciAccessOf(Device).Read(Device->PciIo, EfiPciIoWidthUint8, Device->BarIndex, Offset, 1, &Value);
  return EFI_ERROR(Status) ? UART_FLOATING_BUS : Value;
}

// Only a working FIFO, and only while it is enabled, holds more than one byte.
UINT32 TransmitFifoDepth(UINT32 UartType, UINT8 FifoControl) {
  return UartType >= UART_TYPE_16550A && (FifoControl & FCR_FIFO_ENABLE) != 0 ? UART_FIFO_SIZE : 1;
}

}  // namespace

UINT8 SerialReadRegister(SERIAL_PORT_DEVICE* Device, UINT32 Offset) {
  if (Device->RegisterPath == UartRegistersAtIoPorts) return IoRead8(SerialIoPortOf(Device, Offset));
  if (Device->RegisterPath == UartRegistersInMemory) return MmioRead8(Device->BaseAddress + Offset);
  return ReadBarRegister(Device, Offset);
}

VOID SerialWriteRegister(SERIAL_PORT_DEVICE* Device, UINT32 Offset, UINT8 Value) {
  if (Device->RegisterPath == UartRegistersAtIoPorts) {
    IoWrite8(SerialIoPortOf(Device, Offset), Value);
  } else if (Device->RegisterPath == UartRegistersInMemory) {
    MmioWrite8(Device->BaseAddress + Offset, Value);
  } else {
    PciAccessOf(Device).Write(Device->PciIo, EfiPciIoWidthUint8, Device->BarIndex, Offset, 1, &Value);
  }
}

VOID SerialWriteFifoControl(SERIAL_PORT_DEVICE* Device, UINT8 Value) {
  SerialWriteRegister(Device, UART_FCR, Value);
  Device->FifoDepth = TransmitFifoDepth(Device->UartType, Value);
}

VOID SerialWriteModemControl(SERIAL_PORT_DEVICE* Device, UINT8 Value) {
  SerialWriteRegister(Device, UART_MCR, Value);
  Device->ModemControl = Value;
}

VOID SerialUpdateModemControl(SERIAL_PORT_DEVICE* Device, UINT8 Clear, UINT8 Set) {
  SerialWriteModemControl(Device, static_cast<UINT8>((SerialReadRegister(Device, UART_MCR) & ~Clear) | Set));
}

BOOLEAN UartIsPresent(SERIAL_PORT_DEVICE* Device) {
  SerialWriteRegister(Device, UART_SCR, kScratchPattern);
  return SerialReadRegister(Device, UART_SCR) == kScratchPattern;
}

// The FCR is left with the FIFO enabled; the first SetAttributes rewrites it.
VOID ClassifyUartFifo(SERIAL_PORT_DEVICE* Device) {
  SerialWriteRegister(Device, UART_FCR, FCR_FIFO_ENABLE);
  UINT8 FifoState = SerialReadRegister(Device, UART_IIR) >> IIR_FIFO_STATE_SHIFT;
  Device->UartType = UartTypeByFifoState[FifoState];
  Device->FifoDepth = TransmitFifoDepth(Device->UartType, FCR_FIFO_ENABLE);
}
