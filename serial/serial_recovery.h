// The recovery timer of a port: while an error latch is set, a periodic check lifts
// it as soon as the line is back.
#pragma once

#include "serial/serial_port_device.h"

// Notification of RecoveryTimer (periodic, TPL_NOTIFY, context = the record).
VOID EFIAPI SerialRecoveryNotify(EFI_EVENT Event, VOID* Context);
// Starts RecoveryTimer unless it is already running.
VOID ArmRecoveryTimer(SERIAL_PORT_DEVICE* Device);

// One second in timer units of 100 ns.
inline constexpr UINT64 SERIAL_RECOVERY_PERIOD = 10000000;
