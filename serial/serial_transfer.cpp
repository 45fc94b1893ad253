// Sending and receiving bytes: the polling waits on the transmitter, the receiver
// and clear-to-send, the software loopback ring, and the guard that turns away a
// transfer started while another one runs on the same port.
#include "core/globals.h"
#include "serial/serial_port_operations.h"
#include "serial/uart_registers.h"

namespace {

// A hardware-loopback write sends at most what the receiver can hold.
constexpr UINTN kHardwareLoopbackLimit = 16;
// Rounds of the wait budget a write waits for clear-to-send.
constexpr UINT32 kCtsWaitRounds = 5;

BOOLEAN ControlEnabled(const SERIAL_PORT_DEVICE* Device, UINT32 Bit) {
  return (Device->Mode.ControlMask & Bit) != 0;
}

// A latched port (too many write timeouts, or clear-to-send lost) transfers
// nothing: *BufferSize becomes 0 and the recovery timer is started to try the port
// again.
BOOLEAN Latched(const SERIAL_PORT_DEVICE* Device) {
  return Device->TxTimeouts >= SERIAL_TX_TIMEOUT_LATCH || Device->CtsLost;
}
EFI_STATUS RefuseWhileLatched(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize) {
  *BufferSize = 0;
  ArmRecoveryTimer(Device);
  return EFI_DEVICE_ERROR;
}

VOID SetModemControl(SERIAL_PORT_DEVICE* Device, UINT8 Clear, UINT8 Set) {
  UINT8 Mcr = SerialReadRegister(Device, UART_MCR);
  SerialWriteRegister(Device, UART_MCR, static_cast<UINT8>((Mcr & ~Clear) | Set));
}

// Stalls 1 us, then reads LSR, until LSR shows Bit. FALSE when the wait budget runs
// out first. An overrun seen on the way is latched for the next Read.
BOOLEAN WaitForLineStatus(SERIAL_PORT_DEVICE* Device, UINT8 Bit, UINT32& Count) {
  for (;;) {
    gBS->Stall(1);
    if (++Count >= SERIAL_WAIT_BUDGET) return FALSE;
    UINT8 Lsr = SerialReadRegister(Device, UART_LSR);
    if ((Lsr & LSR_OVERRUN) != 0) Device->OverrunSeen = TRUE;
    if ((Lsr & Bit) != 0) return TRUE;
  }
}

// Waits for the far end's CTS, before each burst of a write. FALSE (and CtsLost
// latched) when CTS stays off for all rounds; RTS then stays on.
BOOLEAN WaitForClearToSend(SERIAL_PORT_DEVICE* Device, UINT32& Count) {
  Device->CtsWaitRounds = 0;
  while ((SerialReadRegister(Device, UART_MSR) & MSR_CTS) == 0) {
    gBS->Stall(1);
    if (++Count < SERIAL_WAIT_BUDGET) continue;
    Count = 0;
    if (++Device->CtsWaitRounds >= kCtsWaitRounds) {
      Device->CtsLost = TRUE;
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS WriteToLoopbackRing(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, const UINT8* Bytes) {
  for (UINTN i = 0; i < *BufferSize; i++) {
    if (Device->LoopbackCount >= Device->Mode.ReceiveFifoDepth) {
      *BufferSize = i;
      return EFI_OUT_OF_RESOURCES;
    }
    Device->LoopbackRing[Device->LoopbackTail] = Bytes[i];
    Device->LoopbackCount++;
    if (++Device->LoopbackTail >= Device->Mode.ReceiveFifoDepth) Device->LoopbackTail = 0;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadFromLoopbackRing(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, UINT8* Bytes) {
  for (UINTN i = 0; i < *BufferSize; i++) {
    if (Device->LoopbackCount == 0) {
      *BufferSize = i;
      return EFI_TIMEOUT;
    }
    Bytes[i] = Device->LoopbackRing[Device->LoopbackHead];
    Device->LoopbackCount--;
    if (++Device->LoopbackHead >= Device->Mode.ReceiveFifoDepth) Device->LoopbackHead = 0;
  }
  return EFI_SUCCESS;
}

// How many bytes go to the transmitter each time it is empty: as many as its FIFO
// holds, except in hardware loopback, where each byte must come back before the
// next one goes.
UINTN BurstLength(const SERIAL_PORT_DEVICE* Device, BOOLEAN HardwareLoopback) {
  return HardwareLoopback || Device->FifoDepth == 0 ? 1 : Device->FifoDepth;
}

// The length of the burst that starts at byte Sent. The short remainder goes
// first, so that every later burst fills the FIFO and the write returns with a
// full FIFO still leaving: the caller's next work overlaps the most sending.
UINTN BurstAt(UINTN Sent, UINTN Requested, UINTN Burst) {
  if (Sent != 0) return Burst;
  const UINTN Remainder = Requested % Burst;
  return Remainder != 0 ? Remainder : Burst;
}

// Sends the bytes in bursts as the transmitter empties; with hardware flow control
// no burst starts before CTS is on. A transmitter that never empties ends the write
// early with EFI_TIMEOUT and the count of the bytes sent so far (the caller can go
// on from there; the tenth such write in a row latches the port); in hardware
// loopback a byte that does not come back ends it the same way.
EFI_STATUS SendToUart(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, const UINT8* Bytes, EFI_STATUS FinalStatus) {
  const BOOLEAN HardwareLoopback = ControlEnabled(Device, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE);
  const BOOLEAN FlowControl = ControlEnabled(Device, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE);
  const UINTN Requested = *BufferSize;
  const UINTN Burst = BurstLength(Device, HardwareLoopback);
  UINT32 Count = 0;

  if (FlowControl) SetModemControl(Device, 0, MCR_RTS);
  for (UINTN Sent = 0; Sent < Requested;) {
    if (!WaitForLineStatus(Device, LSR_THRE, Count)) {
      *BufferSize = Sent;
      Device->TxTimeouts++;
      return EFI_TIMEOUT;
    }
    // CTS is read last, right before the burst goes out.
    if (FlowControl && !WaitForClearToSend(Device, Count)) {
      *BufferSize = Sent;
      return EFI_DEVICE_ERROR;
    }
    Count = 0;
    Device->TxTimeouts = 0;
    const UINTN Length = BurstAt(Sent, Requested, Burst);
    SerialWriteRegisterBytes(Device, UART_THR, Bytes + Sent, Length);
    Sent += Length;
    if (HardwareLoopback) {
      // The byte stays in the receiver for Read.
      if (!WaitForLineStatus(Device, LSR_DATA_READY, Count)) {
        *BufferSize = Sent;
        return EFI_TIMEOUT;
      }
      Count = 0;
    }
  }
  if (FlowControl) {
    SetModemControl(Device, MCR_RTS, 0);
    gBS->Stall(1);
  }
  SetModemControl(Device, 0, MCR_DTR | MCR_RTS);
  *BufferSize = Requested;
  return HardwareLoopback ? FinalStatus : EFI_SUCCESS;
}

// An overrun drains the receiver and loses the bytes taken so far.
EFI_STATUS DrainAfterOverrun(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize) {
  for (UINT32 i = 0; i < Device->Mode.ReceiveFifoDepth; i++) SerialReadRegister(Device, UART_RBR);
  Device->OverrunSeen = FALSE;
  *BufferSize = 0;
  return EFI_DEVICE_ERROR;
}

// Takes what the receiver holds right now: LSR before each byte, then RBR, the
// access path chosen once. An overrun, seen before or during the read, ends it
// through DrainAfterOverrun.
EFI_STATUS ReceiveFromUart(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, UINT8* Bytes) {
  const UINTN Requested = *BufferSize;
  if (Device->OverrunSeen) return DrainAfterOverrun(Device, BufferSize);
  const BOOLEAN IoPorts = SerialUsesIoPorts(Device);
  for (UINTN Taken = 0;;) {
    const UINT8 Lsr = SerialReadRegisterOn(Device, IoPorts, UART_LSR);
    if ((Lsr & LSR_OVERRUN) != 0) Device->OverrunSeen = TRUE;
    if (Device->OverrunSeen) return DrainAfterOverrun(Device, BufferSize);
    if ((Lsr & LSR_DATA_READY) == 0) {
      *BufferSize = Taken;
      return EFI_TIMEOUT;
    }
    Bytes[Taken++] = SerialReadRegisterOn(Device, IoPorts, UART_RBR);
    if (Taken == Requested) return EFI_SUCCESS;
  }
}

}  // namespace

VOID SerialDrainTransmitter(SERIAL_PORT_DEVICE* Device) {
  UINT8 Lsr = SerialReadRegister(Device, UART_LSR);
  if ((Lsr & LSR_OVERRUN) != 0) Device->OverrunSeen = TRUE;
  if ((Lsr & LSR_TEMT) != 0) return;
  UINT32 Count = 0;
  WaitForLineStatus(Device, LSR_TEMT, Count);
}

EFI_STATUS EFIAPI SerialWrite(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(This);
  if (*BufferSize == 0) return EFI_SUCCESS;
  if (Buffer == nullptr) return EFI_DEVICE_ERROR;
  if (Device->Unusable) {
    *BufferSize = 0;
    return EFI_DEVICE_ERROR;
  }
  if (Latched(Device)) return RefuseWhileLatched(Device, BufferSize);
  EFI_STATUS FinalStatus = EFI_SUCCESS;
  if (ControlEnabled(Device, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE) && *BufferSize > kHardwareLoopbackLimit) {
    *BufferSize = kHardwareLoopbackLimit;
    FinalStatus = EFI_TIMEOUT;
  }
  // A notification that interrupts a transfer on this port is turned away; the
  // caller that advances by *BufferSize moves past the refused bytes.
  if (Device->Busy) return EFI_TIMEOUT;
  Device->Busy = TRUE;

  const UINT8* Bytes = static_cast<const UINT8*>(Buffer);
  EFI_STATUS Status = ControlEnabled(Device, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE)
                          ? WriteToLoopbackRing(Device, BufferSize, Bytes)
                          : SendToUart(Device, BufferSize, Bytes, FinalStatus);
  Device->Busy = FALSE;
  return Status;
}

EFI_STATUS EFIAPI SerialRead(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  SERIAL_PORT_DEVICE* Device = RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(This);
  if (*BufferSize == 0) return EFI_SUCCESS;
  if (Buffer == nullptr) return EFI_DEVICE_ERROR;
  if (Device->Busy) {
    *BufferSize = 0;
    return EFI_TIMEOUT;
  }
  if (Latched(Device)) return RefuseWhileLatched(Device, BufferSize);
  Device->Busy = TRUE;

  UINT8* Bytes = static_cast<UINT8*>(Buffer);
  EFI_STATUS Status = ControlEnabled(Device, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE)
                          ? ReadFromLoopbackRing(Device, BufferSize, Bytes)
                          : ReceiveFromUart(Device, BufferSize, Bytes);
  Device->Busy = FALSE;
  return Status;
}
