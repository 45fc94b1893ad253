// Reset of a port, and its control signals and modes: DTR, RTS, the two loopbacks
// and hardware flow control, read back together with the modem and buffer state.
#include "core/memory.h"
#include "serial/serial_control.h"
#include "serial/serial_transfer.h"
#include "serial/uart_registers.h"

namespace {

// The control bits SetControl accepts; every other bit is refused.
constexpr UINT32 kSettableControlBits = EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND |
                                        EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE |
                                        EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE |
                                        EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE;

// FCR: clear both FIFOs, with FIFO enable left off.
constexpr UINT8 kFcrClearBoth = FCR_CLEAR_RECEIVE | FCR_CLEAR_TRANSMIT;
// IER bits 3:0, the four UART interrupt sources.
constexpr UINT8 kIerInterruptBits = 0x0F;

struct BIT_MAP {
  UINT8 Register;
  UINT32 Control;
};

// The modem inputs as GetControl reports them.
constexpr BIT_MAP ModemStatusBitTable[] = {
    {MSR_CTS, EFI_SERIAL_CLEAR_TO_SEND},
    {MSR_DSR, EFI_SERIAL_DATA_SET_READY},
    {MSR_RI, EFI_SERIAL_RING_INDICATE},
    {MSR_DCD, EFI_SERIAL_CARRIER_DETECT},
};

// The modem control outputs, and the loopback bit, as SetControl writes them and
// GetControl reads them back.
constexpr BIT_MAP ModemControlBitTable[] = {
    {MCR_DTR, EFI_SERIAL_DATA_TERMINAL_READY},
    {MCR_RTS, EFI_SERIAL_REQUEST_TO_SEND},
    {MCR_LOOPBACK, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE},
};

template <UINTN Count>
constexpr UINT32 ControlBitsOf(UINT8 Register, const BIT_MAP (&Map)[Count]) {
  UINT32 Control = 0;
  for (const BIT_MAP& Bit : Map) {
    if ((Register & Bit.Register) != 0) Control |= Bit.Control;
  }
  return Control;
}

// MSR's modem inputs sit at the very bit positions of their control bits, so
// GetControl reads them with a mask instead of walking the table.
template <UINTN Count>
constexpr BOOLEAN MapsBitForBit(const BIT_MAP (&Map)[Count]) {
  for (const BIT_MAP& Bit : Map) {
    if (Bit.Register != Bit.Control) return FALSE;
  }
  return TRUE;
}
template <UINTN Count>
constexpr UINT8 RegisterMaskOf(const BIT_MAP (&Map)[Count]) {
  UINT8 Mask = 0;
  for (const BIT_MAP& Bit : Map) Mask |= Bit.Register;
  return Mask;
}
static_assert(MapsBitForBit(ModemStatusBitTable));
constexpr UINT8 kModemStatusMask = RegisterMaskOf(ModemStatusBitTable);

// MCR's DTR and RTS sit at their control bits too, and its loopback bit a byte
// lower, so GetControl reads the outputs with two masks and a shift.
constexpr UINT8 kMcrSameBits = MCR_DTR | MCR_RTS;
constexpr UINT32 kMcrLoopbackShift = 8;
constexpr UINT32 ModemControlBitsOf(UINT8 Mcr) {
  return (Mcr & kMcrSameBits) | (static_cast<UINT32>(Mcr & MCR_LOOPBACK) << kMcrLoopbackShift);
}
constexpr BOOLEAN ShiftMatchesTable() {
  for (UINT32 Mcr = 0; Mcr <= 0xFF; Mcr++) {
    if (ModemControlBitsOf(static_cast<UINT8>(Mcr)) != ControlBitsOf(static_cast<UINT8>(Mcr), ModemControlBitTable)) {
      return FALSE;
    }
  }
  return TRUE;
}
static_assert(ShiftMatchesTable());

// The modes of ControlMask that GetControl reports back.
constexpr UINT32 kReportedModeBits = EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE | EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE;

// The registers GetControl reads, in this order: MSR, MCR, LSR.
enum CONTROL_REGISTER : UINTN { kControlMsr, kControlMcr, kControlLsr, kControlRegisterCount };

template <UINTN Count>
UINT8 RegisterBitsOf(UINT32 Control, const BIT_MAP (&Map)[Count]) {
  UINT8 Register = 0;
  for (const BIT_MAP& Bit : Map) {
    if ((Control & Bit.Control) != 0) Register |= Bit.Register;
  }
  return Register;
}

VOID UpdateRegister(SERIAL_PORT_DEVICE* Device, UINT32 Offset, UINT8 Clear, UINT8 Set) {
  UINT8 Value = SerialReadRegister(Device, Offset);
  SerialWriteRegister(Device, Offset, static_cast<UINT8>((Value & ~Clear) | Set));
}

}  // namespace

EFI_STATUS EFIAPI SerialReset(EFI_SERIAL_IO_PROTOCOL* This) {
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(This);

  SerialDrainTransmitter(Device);
  UpdateRegister(Device, UART_LCR, LCR_DLAB, 0);
  UpdateRegister(Device, UART_IER, kIerInterruptBits, 0);
  SerialWriteFifoControl(Device, kFcrClearBoth);
  SerialWriteFifoControl(Device, Device->UartType >= UART_TYPE_16550A ? FCR_ENABLE_AND_CLEAR : FCR_FIFO_OFF);
  SerialUpdateModemControl(Device, MCR_OUT1 | MCR_OUT2 | MCR_LOOPBACK, 0);
  SerialWriteRegister(Device, UART_SCR, 0);

  // The settings pass back through SetAttributes' rounding, so a rate the divisor
  // could not produce exactly comes back one table step lower.
  const EFI_SERIAL_IO_MODE& Mode = Device->Mode;
  EFI_STATUS Status = This->SetAttributes(This, Mode.BaudRate, Mode.ReceiveFifoDepth, Mode.Timeout,
                                          static_cast<EFI_PARITY_TYPE>(Mode.Parity),
                                          static_cast<UINT8>(Mode.DataBits),
                                          static_cast<EFI_STOP_BITS_TYPE>(Mode.StopBits));
  if (EFI_ERROR(Status)) return EFI_DEVICE_ERROR;
  // ControlMask never holds DTR or RTS, so this drops both.
  Status = This->SetControl(This, Device->Mode.ControlMask);
  if (EFI_ERROR(Status)) return EFI_DEVICE_ERROR;

  Device->CtsWaitRounds = 0;
  Device->LoopbackHead = 0;
  Device->LoopbackTail = 0;
  Device->LoopbackCount = 0;
  FillBytes(Device->LoopbackRing, 0, sizeof(Device->LoopbackRing));

  SerialUpdateModemControl(Device, 0, MCR_DTR);
  SerialReadRegister(Device, UART_RBR);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialSetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control) {
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(This);
  if ((Control & ~kSettableControlBits) != 0) return EFI_UNSUPPORTED;

  // Entering or leaving loopback cuts the transmitter from the line or joins it
  // again: what it still holds leaves first.
  const UINT8 Mcr = SerialReadRegister(Device, UART_MCR);
  const UINT8 NewMcr = static_cast<UINT8>((Mcr & ~(MCR_DTR | MCR_RTS | MCR_LOOPBACK)) |
                                          RegisterBitsOf(Control, ModemControlBitTable));
  if (((Mcr ^ NewMcr) & MCR_LOOPBACK) != 0) SerialDrainTransmitter(Device);
  SerialWriteModemControl(Device, NewMcr);

  // Hardware loopback wins over software loopback when both are asked for.
  UINT32 Mask = Control & EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE;
  if ((Control & EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE) != 0) {
    Mask |= EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE;
  } else if ((Control & EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE) != 0) {
    Mask |= EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE;
  }
  Device->Mode.ControlMask = Mask;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialGetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control) {
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(This);

  UINT8 Registers[kControlRegisterCount];
  SerialReadRegisters<UART_MSR, UART_MCR, UART_LSR>(Device, Registers);
  UINT32 Value = Registers[kControlMsr] & kModemStatusMask;
  Value |= ModemControlBitsOf(Registers[kControlMcr]);
  Value |= Device->Mode.ControlMask & kReportedModeBits;

  const UINT8 Lsr = Registers[kControlLsr];
  if ((Lsr & LSR_THRE) != 0) Value |= EFI_SERIAL_OUTPUT_BUFFER_EMPTY;
  if ((Lsr & LSR_OVERRUN) != 0) Device->OverrunSeen = TRUE;
  if ((Lsr & LSR_DATA_READY) == 0) Value |= EFI_SERIAL_INPUT_BUFFER_EMPTY;
  *Control = Value;
  return EFI_SUCCESS;
}
