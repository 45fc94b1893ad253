// Sending and receiving bytes: the polling waits on the transmitter, the receiver
// and clear-to-send, the software loopback ring, and the guard that turns away a
// transfer started while another one runs on the same port.
#include "core/globals.h"
#include "serial/serial_transfer.h"
#include "serial/serial_recovery.h"
#include "serial/uart_registers.h"

namespace {

// A hardware-loopback write sends at most what the receiver can hold.
constexpr UINTN kHardwareLoopbackLimit = 16;
// Rounds of the wait budget a write waits for clear-to-send.
constexpr UINT32 kCtsWaitRounds = 5;
// DTR and RTS, raised after every complete write.
constexpr UINT8 kModemOutputs = MCR_DTR | MCR_RTS;
// The modes that change how a write goes to the UART, or keep it from the UART.
constexpr UINT32 kTransferModes = EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE | EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE |
                                  EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE;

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

// The time the line needs for Count characters at the programmed rate and frame, in
// whole microseconds, rounded up.
UINT32 LineTimeUs(const SERIAL_PORT_DEVICE* Device, UINT32 Count) {
  return (Device->CharTime * Count + (1u << SERIAL_CHAR_TIME_SHIFT) - 1) >> SERIAL_CHAR_TIME_SHIFT;
}

// Waits for LSR to show Bit and returns that LSR, or 0 when the wait gives up. The
// line is first given ExpectedUs, the time it needs for what it was handed; from
// then on LSR is read once per character time (at least 1 us apart), for AllowanceUs
// at most. An overrun seen on the way is latched for the next Read.
UINT8 WaitForLineStatus(SERIAL_PORT_DEVICE* Device, UINT8 Bit, UINT32 ExpectedUs, UINT32 AllowanceUs) {
  UINT32 IntervalUs = Device->CharTime >> SERIAL_CHAR_TIME_SHIFT;
  if (IntervalUs == 0) IntervalUs = 1;
  for (UINT32 StallUs = ExpectedUs;;) {
    if (StallUs != 0) gBS->Stall(StallUs);
    const UINT8 Lsr = SerialReadRegister(Device, UART_LSR);
    if ((Lsr & LSR_OVERRUN) != 0) Device->OverrunSeen = TRUE;
    if ((Lsr & Bit) != 0) return Lsr;
    if (AllowanceUs == 0) return 0;
    // The last look comes when the allowance ends, not an interval after it.
    StallUs = AllowanceUs < IntervalUs ? AllowanceUs : IntervalUs;
    AllowanceUs -= StallUs;
  }
}

// Waits for the far end's CTS, before each burst of a write. FALSE (and CtsLost
// latched) when CTS stays off for all rounds; RTS then stays on.
BOOLEAN WaitForClearToSend(SERIAL_PORT_DEVICE* Device) {
  Device->CtsWaitRounds = 0;
  UINT32 Count = 0;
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

// How many bytes go to the transmitter each time it is empty: as many as it takes
// (FifoDepth, at least one once Start has classified the UART), except in hardware
// loopback, where each byte must come back before the next one goes.
UINTN BurstLength(const SERIAL_PORT_DEVICE* Device, BOOLEAN HardwareLoopback) {
  return HardwareLoopback ? 1 : Device->FifoDepth;
}

// The helpers below serve both writes and are forced inline: built for size, the
// image would call them, and the common write would pay for the calls.

// The first burst of a write of Count bytes: the remainder over whole bursts, or a
// whole one.
[[gnu::always_inline]] inline UINTN FirstBurstLength(UINTN Count, UINTN Burst) {
  if (Count <= Burst) return Count;
  const UINTN Remainder = Count % Burst;
  return Remainder == 0 ? Burst : Remainder;
}

// The first wait's allowance. The last write's last burst may still be leaving; how
// long ago it went is not known, so the first wait looks right away and allows for
// all of it. Every way out of a write records what it leaves leaving (SendBurst,
// TransmitTimedOut), so the record's count is not cleared here.
[[gnu::always_inline]] inline UINT32 FirstWaitAllowanceUs(const SERIAL_PORT_DEVICE* Device) {
  return SERIAL_WAIT_BUDGET + LineTimeUs(Device, Device->BurstLeaving);
}

// THRE comes back when the burst's last byte moves into the shift register: after
// the byte still shifting out, unless the line was idle (Lsr, seen before the burst
// went, shows TEMT), and all but the last of the burst. (A looped-back byte is in
// the receiver a character after that: it is seen at the next look.)
[[gnu::always_inline]] inline UINT32 BurstLeavesUs(const SERIAL_PORT_DEVICE* Device, UINT8 Lsr, UINTN Length) {
  return LineTimeUs(Device, static_cast<UINT32>((Lsr & LSR_TEMT) != 0 ? Length - 1 : Length));
}

// A burst into the transmitter, which has room for it.
[[gnu::always_inline]] inline VOID SendBurst(SERIAL_PORT_DEVICE* Device, const UINT8* Bytes, UINTN Length) {
  Device->TxTimeouts = 0;
  SerialWriteRegisterBytes(Device, UART_THR, Bytes, Length);
  Device->BurstLeaving = static_cast<UINT8>(Length);
}

// DTR and RTS are raised after every complete write; once raised, the record shows
// them on and the register is left alone.
[[gnu::always_inline]] inline VOID RaiseModemOutputs(SERIAL_PORT_DEVICE* Device) {
  if ((Device->ModemControl & kModemOutputs) != kModemOutputs) SerialUpdateModemControl(Device, 0, kModemOutputs);
}

// A transmitter that did not empty in time, or a looped-back byte that did not come
// back: the write ends with the count of the bytes sent so far.
[[gnu::noinline]] EFI_STATUS TransmitTimedOut(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, UINTN Sent) {
  *BufferSize = Sent;
  Device->BurstLeaving = 0;
  return EFI_TIMEOUT;
}

// Sends the bytes in bursts as the transmitter empties. The short remainder goes
// first, so that every later burst fills the FIFO and the write returns with a full
// FIFO still leaving: the caller's next work overlaps the most sending. After each
// burst the line is given the time it needs to send it before LSR is read again, so
// a burst costs about one LSR read at any rate, and each wait's budget counts from
// when the burst should have left. Found empty (THRE), the transmitter still holds
// the burst's last byte in its shift register for a character time: looking once
// per character time refills it before the line idles. A transmitter that never
// empties ends the write early with EFI_TIMEOUT and the count of the bytes sent so
// far (the caller can go on from there; the tenth such write in a row latches the
// port). *BufferSize is at least one, and stays as it is when every byte went.
//
// This is the write of a port without hardware loopback or flow control, the
// common case, kept free of their checks; SendWithModes is the same write with them.
EFI_STATUS SendToUart(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, const UINT8* Bytes) {
  const UINTN Requested = *BufferSize;
  UINTN Length = FirstBurstLength(Requested, BurstLength(Device, FALSE));
  UINT32 ExpectedUs = 0;
  UINT32 AllowanceUs = FirstWaitAllowanceUs(Device);
  for (UINTN Sent = 0;;) {
    const UINT8 Lsr = WaitForLineStatus(Device, LSR_THRE, ExpectedUs, AllowanceUs);
    if (Lsr == 0) {
      Device->TxTimeouts++;
      return TransmitTimedOut(Device, BufferSize, Sent);
    }
    SendBurst(Device, Bytes + Sent, Length);
    Sent += Length;
    if (Sent == Requested) break;
    ExpectedUs = BurstLeavesUs(Device, Lsr, Length);
    AllowanceUs = SERIAL_WAIT_BUDGET;
    Length = BurstLength(Device, FALSE);
  }
  RaiseModemOutputs(Device);
  return EFI_SUCCESS;
}

// SendToUart with hardware loopback or flow control on. With flow control no burst
// starts before CTS is on. In hardware loopback each byte is waited for until it is
// back in the receiver, where it stays for Read (the transmitter is then empty);
// one that does not come back ends the write as a transmitter that does not empty
// does, without counting towards the latch. A write that sends every byte returns
// FinalStatus: EFI_SUCCESS, or EFI_TIMEOUT after a hardware-loopback write was cut
// short.
EFI_STATUS SendWithModes(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, const UINT8* Bytes, EFI_STATUS FinalStatus) {
  const UINT32 Control = Device->Mode.ControlMask;
  const BOOLEAN HardwareLoopback = (Control & EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE) != 0;
  const BOOLEAN FlowControl = (Control & EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE) != 0;
  const UINTN Requested = *BufferSize;
  UINTN Length = FirstBurstLength(Requested, BurstLength(Device, HardwareLoopback));
  UINT32 ExpectedUs = 0;
  UINT32 AllowanceUs = FirstWaitAllowanceUs(Device);
  // Clear-to-send can refuse the write before its first burst.
  Device->BurstLeaving = 0;
  UINT8 Awaited = LSR_THRE;

  if (FlowControl) SerialUpdateModemControl(Device, 0, MCR_RTS);
  for (UINTN Sent = 0;;) {
    const UINT8 Lsr = WaitForLineStatus(Device, Awaited, ExpectedUs, AllowanceUs);
    if (Lsr == 0) {
      if (Awaited == LSR_THRE) Device->TxTimeouts++;
      return TransmitTimedOut(Device, BufferSize, Sent);
    }
    // Only a looped-back write waits again after its last byte.
    if (Sent == Requested) break;
    // CTS is read last, right before the burst goes out.
    if (FlowControl && !WaitForClearToSend(Device)) {
      *BufferSize = Sent;
      return EFI_DEVICE_ERROR;
    }
    SendBurst(Device, Bytes + Sent, Length);
    Sent += Length;
    if (HardwareLoopback) {
      Awaited = LSR_DATA_READY;
    } else if (Sent == Requested) {
      break;
    }
    ExpectedUs = BurstLeavesUs(Device, Lsr, Length);
    AllowanceUs = SERIAL_WAIT_BUDGET;
    Length = BurstLength(Device, HardwareLoopback);
  }
  if (FlowControl) {
    SerialUpdateModemControl(Device, MCR_RTS, 0);
    gBS->Stall(1);
  }
  RaiseModemOutputs(Device);
  return FinalStatus;
}

// A write with a transfer mode on: hardware or software loopback, or hardware flow
// control. Kept out of line, so that the common write carries neither the checks of
// the modes nor the registers they take.
[[gnu::noinline]] EFI_STATUS WriteWithModes(SERIAL_PORT_DEVICE* Device, UINTN* BufferSize, const UINT8* Bytes) {
  EFI_STATUS FinalStatus = EFI_SUCCESS;
  if (ControlEnabled(Device, EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE) && *BufferSize > kHardwareLoopbackLimit) {
    *BufferSize = kHardwareLoopbackLimit;
    FinalStatus = EFI_TIMEOUT;
  }
  // Turned away while another transfer runs, as SerialWrite does, with *BufferSize
  // as clamped.
  if (Device->Busy) return EFI_TIMEOUT;
  Device->Busy = TRUE;
  const EFI_STATUS Status = ControlEnabled(Device, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE)
                                ? WriteToLoopbackRing(Device, BufferSize, Bytes)
                                : SendWithModes(Device, BufferSize, Bytes, FinalStatus);
  Device->Busy = FALSE;
  return Status;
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
  // A full FIFO and the shift register may still be leaving, at the current rate.
  WaitForLineStatus(Device, LSR_TEMT, 0, SERIAL_WAIT_BUDGET + LineTimeUs(Device, Device->FifoDepth + 1));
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
  const UINT8* Bytes = static_cast<const UINT8*>(Buffer);
  if (ControlEnabled(Device, kTransferModes)) return WriteWithModes(Device, BufferSize, Bytes);
  // A notification that interrupts a transfer on this port is turned away; the
  // caller that advances by *BufferSize moves past the refused bytes.
  if (Device->Busy) return EFI_TIMEOUT;
  Device->Busy = TRUE;
  const EFI_STATUS Status = SendToUart(Device, BufferSize, Bytes);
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
