// The probe the terminal driver runs before it takes a port: a port where nothing
// answers, whose transmitter comes straight back into its receiver, or whose modem
// inputs only follow its own outputs cannot carry a terminal.
#include "core/build_options.h"
#include "core/globals.h"
#include "serial/unusable_probe.h"
#include "serial/serial_port_interface.h"
#include "serial/uart_registers.h"

namespace {

// Sent without waiting; the first of them coming back shows a TX-to-RX wire.
constexpr UINT8 EchoProbeBytes[] = {0x80, 0x08, 0x20, 0x08};

constexpr UINTN kSettleStallUs = 2000;
constexpr UINTN kEchoStallUs = 50000;
constexpr UINTN kDtrStallUs = 5000;

// Modem inputs that a real modem or terminal raises: DCD, DSR and CTS with or
// without RI.
constexpr UINT8 kActiveModemInputs = MSR_DCD | MSR_DSR | MSR_CTS;
constexpr UINT8 kActiveModemInputsWithRing = kActiveModemInputs | MSR_RI;

// Far more reads than the line can bring in while they run, so a receiver that
// empties is always drained, while one whose data-ready bit is stuck cannot hold the
// probe forever.
constexpr UINT32 kMaxDrainReads = 100000;

VOID DrainReceiver(SERIAL_PORT_DEVICE* Device) {
  for (UINT32 Reads = 0; Reads < kMaxDrainReads; Reads++) {
    if ((SerialReadRegister(Device, UART_LSR) & LSR_DATA_READY) == 0) return;
    SerialReadRegister(Device, UART_RBR);
  }
}

BOOLEAN EchoComesBack(SERIAL_PORT_DEVICE* Device) {
  for (UINT8 Byte : EchoProbeBytes) SerialWriteRegister(Device, UART_THR, Byte);
  gBS->Stall(kEchoStallUs);
  if ((SerialReadRegister(Device, UART_LSR) & LSR_DATA_READY) == 0) return FALSE;
  return SerialReadRegister(Device, UART_RBR) == EchoProbeBytes[0];
}

// Toggles DTR and watches for a byte that the toggle alone produces. Leaves the
// FIFO control and MCR as they were found.
BOOLEAN DtrToggleProducesData(SERIAL_PORT_DEVICE* Device, UINT8 SavedFifoControl) {
  SerialWriteFifoControl(Device, FCR_ENABLE_AND_CLEAR);
  gBS->Stall(kDtrStallUs);
  DrainReceiver(Device);
  UINT8 SavedMcr = SerialReadRegister(Device, UART_MCR);
  UINT8 Mcr = SerialReadRegister(Device, UART_MCR);
  gBS->Stall(kSettleStallUs);
  SerialWriteModemControl(Device, Mcr ^ MCR_DTR);
  gBS->Stall(kDtrStallUs);
  UINT8 Lsr = SerialReadRegister(Device, UART_LSR);
  SerialWriteFifoControl(Device, SavedFifoControl);
  SerialWriteModemControl(Device, SavedMcr);
  return (Lsr & LSR_DATA_READY) != 0;
}

// A port whose modem inputs are all raised and drop as soon as its own outputs
// drop is looped back by a plug, not connected to a terminal.
BOOLEAN ModemInputsFollowOutputs(SERIAL_PORT_DEVICE* Device) {
  UINT8 SavedMcr = SerialReadRegister(Device, UART_MCR);
  if ((SavedMcr & MCR_LOOPBACK) != 0) return FALSE;
  UINT8 Inputs = SerialReadRegister(Device, UART_MSR) & MSR_MODEM_INPUTS;
  if (Inputs != kActiveModemInputs && Inputs != kActiveModemInputsWithRing) return FALSE;
  SerialWriteModemControl(Device, 0);
  Inputs = SerialReadRegister(Device, UART_MSR) & MSR_MODEM_INPUTS;
  SerialWriteModemControl(Device, SavedMcr);
  return Inputs == 0;
}

BOOLEAN LatchUnusable(SERIAL_PORT_DEVICE* Device) {
  Device->Unusable = TRUE;
  return TRUE;
}

}  // namespace

BOOLEAN SerialPortIsUnusable(EFI_SERIAL_IO_PROTOCOL* SerialIo) {
  SERIAL_PORT_DEVICE* Device = SerialPortFromInterface(SerialIo);
  if (Device == nullptr) return FALSE;

  // What IIR reads now goes back into FCR when the port is given up.
  UINT8 SavedFifoControl = SerialReadRegister(Device, UART_IIR);
  SerialWriteFifoControl(Device, FCR_ENABLE_AND_CLEAR);
  BOOLEAN Absent = SerialReadRegister(Device, UART_IIR) == UART_FLOATING_BUS;
  if (!Absent) {
    gBS->Stall(kSettleStallUs);
    DrainReceiver(Device);
  }
  if (Absent || EchoComesBack(Device)) {
    SerialWriteFifoControl(Device, SavedFifoControl);
    return LatchUnusable(Device);
  }
  if (SERIAL_DTR_PROBE != 0 && DtrToggleProducesData(Device, SavedFifoControl)) return LatchUnusable(Device);
  if (ModemInputsFollowOutputs(Device)) return LatchUnusable(Device);
  return FALSE;
}
