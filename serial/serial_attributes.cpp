// Line settings: baud rate, word format, receive FIFO depth and timeout, and the
// UART node of the port's device path that mirrors them.
#include "core/globals.h"
#include "serial/serial_attributes.h"
#include "serial/serial_port_interface.h"
#include "serial/serial_transfer.h"
#include "serial/uart_registers.h"
#include "include/uefi/device_path.h"

namespace {

// The rates a requested rate is rounded down to, lowest first.
constexpr UINT32 StandardBaudRateTable[] = {50,   75,   110,  134,  150,  300,   600,   1200,  1800,   2000,
                                            2400, 3600, 4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400};
constexpr UINTN kStandardBaudRateCount = sizeof(StandardBaudRateTable) / sizeof(StandardBaudRateTable[0]);

constexpr UINT64 kUartClock = 1843200;
constexpr UINT64 kClocksPerBit = 16;
constexpr UINT64 kLowestBaudRate = 50;
constexpr UINT64 kHighestBaudRate = 115200;

constexpr UINT64 kDefaultBaudRate = 115200;
constexpr UINT32 kDefaultReceiveFifoDepth = 1;
constexpr UINT32 kDefaultTimeout = 1000000;
constexpr UINT8 kDefaultDataBits = 8;

constexpr UINT32 kMaxReceiveFifoDepth = 16;
constexpr UINT32 kMaxTimeout = 100000000;
constexpr UINT8 kMinDataBits = 5;
constexpr UINT8 kMaxDataBits = 8;
// A UART with a working FIFO is not driven with 5 or 6 data bits.
constexpr UINT8 kMinFifoDataBits = 7;

// LCR parity bits (enable, even, stick) for each parity type, NoParity first.
constexpr UINT8 ParityBitsTable[] = {
    0,                                                        // NoParity
    LCR_PARITY_ENABLE | LCR_EVEN_PARITY,                      // EvenParity
    LCR_PARITY_ENABLE,                                        // OddParity
    LCR_PARITY_ENABLE | LCR_STICK_PARITY,                     // MarkParity
    LCR_PARITY_ENABLE | LCR_EVEN_PARITY | LCR_STICK_PARITY,  // SpaceParity
};

struct LINE_SETTINGS {
  UINT64 BaudRate;
  UINT32 ReceiveFifoDepth;
  UINT32 Timeout;
  EFI_PARITY_TYPE Parity;
  UINT8 DataBits;
  EFI_STOP_BITS_TYPE StopBits;
};

VOID ApplyDefaults(LINE_SETTINGS& Settings) {
  if (Settings.BaudRate == 0) Settings.BaudRate = kDefaultBaudRate;
  if (Settings.ReceiveFifoDepth == 0) Settings.ReceiveFifoDepth = kDefaultReceiveFifoDepth;
  if (Settings.Timeout == 0) Settings.Timeout = kDefaultTimeout;
  if (Settings.Parity == DefaultParity) Settings.Parity = NoParity;
  if (Settings.DataBits == 0) Settings.DataBits = kDefaultDataBits;
  if (Settings.StopBits == DefaultStopBits) Settings.StopBits = OneStopBit;
}

// Rounds down to the next table rate; rates from the top entry on are capped at the
// highest rate programmed.
UINT64 RoundBaudRate(UINT64 BaudRate) {
  for (UINTN i = 0; i + 1 < kStandardBaudRateCount; i++) {
    if (BaudRate < StandardBaudRateTable[i + 1]) {
      BaudRate = StandardBaudRateTable[i];
      break;
    }
  }
  return BaudRate >= kHighestBaudRate ? kHighestBaudRate : BaudRate;
}

BOOLEAN SettingsAreValid(const LINE_SETTINGS& Settings) {
  if (Settings.ReceiveFifoDepth < 1 || Settings.ReceiveFifoDepth > kMaxReceiveFifoDepth) return FALSE;
  if (Settings.Timeout < 1 || Settings.Timeout > kMaxTimeout) return FALSE;
  if (Settings.Parity < NoParity || Settings.Parity > SpaceParity) return FALSE;
  if (Settings.DataBits < kMinDataBits || Settings.DataBits > kMaxDataBits) return FALSE;
  if (Settings.StopBits < OneStopBit || Settings.StopBits > TwoStopBits) return FALSE;
  // One and a half stop bits exist only with 5 data bits.
  return Settings.StopBits != OneFiveStopBits || Settings.DataBits == kMinDataBits;
}

BOOLEAN UartNodeHolds(const SERIAL_PORT_DEVICE* Device, UINT64 BaudRate, const LINE_SETTINGS& Settings) {
  const UART_DEVICE_PATH& Node = Device->UartNode;
  return Node.BaudRate == BaudRate && Node.DataBits == Settings.DataBits && Node.Parity == Settings.Parity &&
         Node.StopBits == Settings.StopBits;
}

UINT8 FifoControlFor(const SERIAL_PORT_DEVICE* Device, UINT32 ReceiveFifoDepth) {
  return Device->UartType >= UART_TYPE_16550A && ReceiveFifoDepth != 1 ? FCR_ENABLE_AND_CLEAR : FCR_FIFO_OFF;
}

UINT8 LineControlFor(UINT8 OldLcr, const LINE_SETTINGS& Settings) {
  UINT8 Lcr = OldLcr & static_cast<UINT8>(~(LCR_DLAB | LCR_PARITY_MASK | LCR_EXTRA_STOP_BIT | LCR_WORD_LENGTH_MASK));
  Lcr |= ParityBitsTable[Settings.Parity - NoParity];
  if (Settings.StopBits != OneStopBit) Lcr |= LCR_EXTRA_STOP_BIT;
  return Lcr | static_cast<UINT8>(Settings.DataBits - kMinDataBits);
}

// Half bits of one character for each setting of LCR bits 3:0 (word length, extra
// stop bit, parity): start bit, data bits, parity bit and stop bits, where the extra
// stop bit makes one and a half stop bits of a 5-bit word and two of a longer one.
constexpr UINT8 FrameHalfBitsOf(UINT32 Lcr) {
  const UINT32 DataBits = kMinDataBits + (Lcr & LCR_WORD_LENGTH_MASK);
  const UINT32 StopHalfBits = (Lcr & LCR_EXTRA_STOP_BIT) == 0 ? 2 : DataBits == kMinDataBits ? 3 : 4;
  return static_cast<UINT8>(2 * (1 + DataBits + ((Lcr & LCR_PARITY_ENABLE) != 0 ? 1 : 0)) + StopHalfBits);
}
constexpr UINT8 kFrameFieldsMask = LCR_WORD_LENGTH_MASK | LCR_EXTRA_STOP_BIT | LCR_PARITY_ENABLE;
struct FRAME_HALF_BITS {
  UINT8 Of[kFrameFieldsMask + 1];
};
constexpr FRAME_HALF_BITS FrameHalfBitsTable = [] {
  FRAME_HALF_BITS Table = {};
  for (UINT32 Lcr = 0; Lcr <= kFrameFieldsMask; Lcr++) Table.Of[Lcr] = FrameHalfBitsOf(Lcr);
  return Table;
}();
static_assert(FrameHalfBitsTable.Of[0x03] == 20 && FrameHalfBitsTable.Of[0x04] == 15 &&
              FrameHalfBitsTable.Of[0x0F] == 24);

// One character in 1/16 us, rounded up: half bits x 8 x divisor periods of the
// 1.8432 MHz clock, that is half bits x divisor x 625 / 9.
constexpr UINT32 kCharTimeNumerator = 625;
constexpr UINT32 kCharTimeDenominator = 9;
static_assert(kUartClock * kCharTimeNumerator == 8 * (1000000u << SERIAL_CHAR_TIME_SHIFT) * kCharTimeDenominator);

UINT32 CharTimeOf(UINT8 Lcr, UINT64 Divisor) {
  const UINT32 Scaled = FrameHalfBitsTable.Of[Lcr & kFrameFieldsMask] * static_cast<UINT32>(Divisor) * kCharTimeNumerator;
  return (Scaled + kCharTimeDenominator - 1) / kCharTimeDenominator;
}

// Programs the divisor and the word format, and records the character time they
// give; returns the rate the divisor produces.
UINT64 ProgramLine(SERIAL_PORT_DEVICE* Device, UINT64 BaudRate, const LINE_SETTINGS& Settings) {
  UINT64 BitClock = BaudRate * kClocksPerBit;
  UINT64 Divisor = (kUartClock + BitClock - 1) / BitClock;
  UINT8 Lcr = SerialReadRegister(Device, UART_LCR);
  SerialWriteRegister(Device, UART_LCR, Lcr | LCR_DLAB);
  SerialWriteRegister(Device, UART_DLL, static_cast<UINT8>(Divisor & 0xFF));
  SerialWriteRegister(Device, UART_DLM, static_cast<UINT8>((Divisor >> 8) & 0xFF));
  const UINT8 NewLcr = LineControlFor(Lcr, Settings);
  SerialWriteRegister(Device, UART_LCR, NewLcr);
  Device->CharTime = CharTimeOf(NewLcr, Divisor);
  return (kUartClock / Divisor) / kClocksPerBit;
}

// Records the settings in the UART node and publishes the port's new device path.
EFI_STATUS UpdateDevicePath(SERIAL_PORT_DEVICE* Device, UINT64 BaudRate, const LINE_SETTINGS& Settings) {
  Device->UartNode.BaudRate = BaudRate;
  Device->UartNode.DataBits = Settings.DataBits;
  Device->UartNode.Parity = static_cast<UINT8>(Settings.Parity);
  Device->UartNode.StopBits = static_cast<UINT8>(Settings.StopBits);

  EFI_DEVICE_PATH_PROTOCOL* NewPath = BuildSerialDevicePath(Device);
  if (NewPath == nullptr) return EFI_DEVICE_ERROR;
  if (Device->ChildHandle != nullptr) {
    EFI_STATUS Status = gBS->ReinstallProtocolInterface(Device->ChildHandle, &gEfiDevicePathProtocolGuid,
                                                        Device->DevicePath, NewPath);
    if (EFI_ERROR(Status)) {
      gBS->FreePool(NewPath);
      return Status;
    }
  }
  if (Device->DevicePath != nullptr) gBS->FreePool(Device->DevicePath);
  Device->DevicePath = NewPath;
  return EFI_SUCCESS;
}

// The software loopback ring wraps at the receive depth; like the UART's FIFOs it
// is emptied when the depth changes, so that no index lies beyond the new depth and
// no byte comes back out of order.
VOID EmptyLoopbackRing(SERIAL_PORT_DEVICE* Device) {
  Device->LoopbackHead = 0;
  Device->LoopbackTail = 0;
  Device->LoopbackCount = 0;
}

}  // namespace


EFI_STATUS EFIAPI SerialSetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate, UINT32 ReceiveFifoDepth,
                                      UINT32 Timeout, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                      EFI_STOP_BITS_TYPE StopBits) {
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(This);
  LINE_SETTINGS Settings = {BaudRate, ReceiveFifoDepth, Timeout, Parity, DataBits, StopBits};
  ApplyDefaults(Settings);

  if (Device->UartType == UART_TYPE_16550A && Settings.DataBits < kMinFifoDataBits) return EFI_INVALID_PARAMETER;
  if (Settings.BaudRate < kLowestBaudRate) return EFI_INVALID_PARAMETER;
  UINT64 Rate = RoundBaudRate(Settings.BaudRate);
  if (!SettingsAreValid(Settings)) return EFI_INVALID_PARAMETER;

  if (UartNodeHolds(Device, Rate, Settings) && Device->Mode.ReceiveFifoDepth == Settings.ReceiveFifoDepth &&
      Device->Mode.Timeout == Settings.Timeout) {
    return EFI_SUCCESS;
  }

  SerialDrainTransmitter(Device);
  if (Settings.ReceiveFifoDepth != Device->Mode.ReceiveFifoDepth) {
    SerialWriteFifoControl(Device, FifoControlFor(Device, Settings.ReceiveFifoDepth));
    EmptyLoopbackRing(Device);
  }
  UINT64 Actual = ProgramLine(Device, Rate, Settings);

  Device->Mode.BaudRate = Actual;
  Device->Mode.ReceiveFifoDepth = Settings.ReceiveFifoDepth;
  Device->Mode.Timeout = Settings.Timeout;
  Device->Mode.Parity = Settings.Parity;
  Device->Mode.DataBits = Settings.DataBits;
  Device->Mode.StopBits = Settings.StopBits;

  if (UartNodeHolds(Device, Actual, Settings)) return EFI_SUCCESS;
  return UpdateDevicePath(Device, Actual, Settings);
}
