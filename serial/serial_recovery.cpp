// The recovery timer: while a port is latched in an error state (its transmitter
// stalled, or clear-to-send lost), a 1 s periodic check lifts the latch as soon as
// the line is back.
#include "core/globals.h"
#include "serial/serial_recovery.h"
#include "serial/uart_registers.h"

VOID ArmRecoveryTimer(SERIAL_PORT_DEVICE* Device) {
  if (Device->RecoveryTimerArmed) return;
  gBS->SetTimer(Device->RecoveryTimer, TimerPeriodic, SERIAL_RECOVERY_PERIOD);
  Device->RecoveryTimerArmed = TRUE;
}

VOID EFIAPI SerialRecoveryNotify([[maybe_unused]] EFI_EVENT Event, VOID* Context) {
  SERIAL_PORT_DEVICE* Device = static_cast<SERIAL_PORT_DEVICE*>(Context);
  if (Device == nullptr) return;
  if (Device->CtsLost) {
    if ((SerialReadRegister(Device, UART_MSR) & MSR_CTS) == 0) return;
    Device->CtsLost = FALSE;
  } else {
    if ((SerialReadRegister(Device, UART_LSR) & LSR_THRE) == 0) return;
    Device->TxTimeouts = 0;
  }
  gBS->SetTimer(Device->RecoveryTimer, TimerCancel, 0);
  Device->RecoveryTimerArmed = FALSE;
}
