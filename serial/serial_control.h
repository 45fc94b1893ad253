// Reset of a port and its control signals: the Reset, SetControl and GetControl
// members of every port's Serial I/O protocol.
#pragma once

#include "include/uefi/serial_io.h"

EFI_STATUS EFIAPI SerialReset(EFI_SERIAL_IO_PROTOCOL* This);
EFI_STATUS EFIAPI SerialSetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control);
EFI_STATUS EFIAPI SerialGetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control);
